// Geometry of the settings report in its own units (thousandths of an inch,
// y upwards): block heights on screen and on paper, the graph's minimum width.
#include "app/korveler_view.h"
#include "app/report_dc.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "editing/display_options.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct BlockCase {
    const char* name;
    bool printing;
    int next; // y where the next block starts, from a block at y = -540
};

class ReportBlockTest : public ::testing::Test, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ReportBlockTest, NextBlockStartsHalfARowBelowTheNinthRow)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const DisplayOptions display;
    CKorvelerView view(doc, display);
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    CReportDC dc(painter, 0.1, QPointF(0, 0));
    EXPECT_EQ(view.DrawReportBlock(dc, 200, -540, 0, GetParam().printing), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportBlockTest,
                         // Screen rows are 180 units (9 rows, then 90); paper rows 125 (then 62).
                         ::testing::Values(BlockCase{"Screen", false, -540 - 9 * 180 - 90},
                                           BlockCase{"Paper", true, -540 - 9 * 125 - 62}),
                         [](const auto& info) { return std::string(info.param.name); });

using ReportView = ::testing::Test;

TEST_F(ReportView, GraphKeepsAtLeastTheTableWidthAndReturnsItsBottom)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const DisplayOptions display;
    CKorvelerView view(doc, display);
    view.resize(100, 100); // far narrower than the tables
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // 0.1 pixel per unit: the frame from x = 200 spans at least 6210 units, to pixel 641.
    CReportDC dc(painter, 0.1, QPointF(0, 0));
    EXPECT_EQ(view.DrawPrintGraph(dc, 200, -100, -4500), -4600);
    painter.end();
    const int row = 250; // y = -2500 units, inside the frame
    EXPECT_NE(image.pixelColor(640, row), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(700, row), QColor(Qt::white));
}

TEST_F(ReportView, ScrollHeightCoversTheNotes)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    const DisplayOptions display;
    CKorvelerView view(doc, display);
    QImage image(800, 1600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const int shortNotes = view.Draw(painter, 0.1, QPointF(0, 0), false);
    doc.SetNotes(0, std::string(200, 'x') + " " + std::string(39, 'y'));
    const int longNotes = view.Draw(painter, 0.1, QPointF(0, 0), false);
    EXPECT_GT(longNotes, shortNotes);
    EXPECT_EQ(view.ScrollSizeUnits(), QSize(7000, longNotes));
}

} // namespace
