// The response graph's optional views through the real input path: each
// switched from the output page's context menu (a right click on the graph,
// the entry picked with the keyboard), its curve drawn and following a
// handle drag, the choice kept in the settings file and back after a
// restart; and the printed report's realised curves.
#include "app/korveler_app.h"
#include "app/korveler_view.h"
#include "app/report_dc.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "page_children.h"
#include "support/recording_prompt.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

QWindow* WindowOf(QWidget* w) { return w->window()->windowHandle(); }
QPoint InWindow(QWidget* w, QPoint p) { return w->mapTo(w->window(), p); }

// Pixel classes of the views' curves (editing/response_graph_views.cpp draws them
// one pixel wide and antialiased, so a pixel holds some of the colour over
// the black plot or the red total).
bool Whitish(QRgb c) { return qRed(c) > 150 && qGreen(c) > 150 && qBlue(c) > 150; }
bool Magenta(QRgb c) { return qRed(c) > 120 && qBlue(c) > 120 && qGreen(c) < qBlue(c) - 60; }
bool Blue(QRgb c) { return qBlue(c) > 110 && qBlue(c) - qGreen(c) > 50 && qBlue(c) - qRed(c) > 80; }
bool SomeBlue(QRgb c) { return qBlue(c) > 100 && qGreen(c) < qBlue(c); }
bool Red(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

struct ViewCase {
    const char* entry;
    bool GraphViews::*view;
    const char* key;
    bool (*pixel)(QRgb);
};
const ViewCase kViewCases[] = {
    {"Show Realised Response", &GraphViews::realised, "Options/Realised Response", Whitish},
    {"Show Phase", &GraphViews::phase, "Options/Phase", Magenta},
    {"Show Sum of Outputs", &GraphViews::sum, "Options/Sum of Outputs", Blue},
};

class GraphViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        StartApp();
    }
    void TearDown() override { CloseApp(); }
    // The views of the program run under test.
    GraphViews& Views() { return app->Preferences().display.views; }

    QString IniPath() const { return dir.filePath(QStringLiteral("korveler.ini")); }

    // A program run on the test's settings file, with the unit sheet of its
    // document shown.
    void StartApp()
    {
        KorvelerAppOptions options;
        options.settingsFile = IniPath();
        options.prompt = &prompt;
        options.showSplash = false;
        options.showWindow = false;
        app = std::make_unique<CKorvelerApp>(options);
        ASSERT_TRUE(app->InitInstance({}));
        CKorvelerDoc& doc = app->Doc();
        // Band 3 on its own at about 100 Hz, as a file would hold it.
        doc.channel[0][0].peq[2].freq = 150;
        sheet = CreateUnitSheet(doc, app->Link(), app->Preferences().display);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        page = sheet->Page(0);
        page->ShowDocumentValues();
        area = Child<CGraphArea>(page, "graphArea");
    }
    void CloseApp()
    {
        sheet.reset();
        if (app) {
            app->ExitInstance();
            app->Doc().SetModifiedFlag(false);
        }
        app.reset();
    }

    // A point of the graph in page coordinates from grid point x and unit y.
    QPoint GraphPoint(float point, float unit) const
    {
        const GraphGeometry g = Geometry();
        return area->pos() + area->ClientRect().topLeft() + QPoint(int(g.PointX(point)), int(g.UnitY(unit)));
    }
    GraphGeometry Geometry() const
    {
        const QSize client = area->ClientRect().size();
        return GraphGeometry::ForClientSize(client.width(), client.height());
    }
    QPoint Handle(int b) const
    {
        const HandleRect& h = page->Graph().handleRect[b];
        return area->pos() + area->ClientRect().topLeft() + QPoint(int(h.x + h.width / 2), int(h.y + h.height / 2));
    }

    // Right-clicks on an empty part of the graph; inMenu runs while the menu
    // is open and must close it.
    void ContextMenu(const std::function<void(QMenu*)>& inMenu)
    {
        bool ran = false;
        QTimer::singleShot(50, [&] {
            ran = true;
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no context menu";
                return;
            }
            inMenu(menu);
        });
        QTest::mouseClick(WindowOf(page), Qt::RightButton, Qt::NoModifier, InWindow(page, GraphPoint(400, 40)));
        QTRY_VERIFY(ran);
    }
    static QAction* Entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Picks the entry with the keyboard: down the menu to it, then Return.
    void PickEntry(const QString& text)
    {
        ContextMenu([&](QMenu* menu) {
            QAction* target = Entry(menu, text);
            if (!target) {
                ADD_FAILURE() << "no menu entry " << text.toStdString();
                menu->close();
                return;
            }
            for (int i = 0; i < menu->actions().size() && menu->activeAction() != target; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            ASSERT_EQ(menu->activeAction(), target);
            QTest::keyClick(menu, Qt::Key_Return);
        });
    }

    void DragHandle(int b, QPoint by)
    {
        const QPoint from = Handle(b);
        QTest::mouseMove(WindowOf(page), InWindow(page, from));
        QTest::mousePress(WindowOf(page), Qt::LeftButton, Qt::NoModifier, InWindow(page, from));
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(WindowOf(page), InWindow(page, from + by * i / 10));
        QTest::mouseRelease(WindowOf(page), Qt::LeftButton, Qt::NoModifier, InWindow(page, from + by));
    }

    // The graph's client area as shown.
    QImage Shown() const
    {
        QApplication::processEvents();
        return area->grab(area->ClientRect()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Pixels of a class inside the plot, handles left out (their palette has
    // white and magenta).
    int CountInPlot(const QImage& image, bool (*pixel)(QRgb)) const
    {
        const GraphGeometry g = Geometry();
        int n = 0;
        for (int y = int(g.UnitY(0)) + 1; y < int(g.UnitY(kGraphUnits)); ++y)
            for (int x = int(g.PointX(0)) + 1; x < int(g.PointX(kGraphPoints)); ++x)
                if (pixel(image.pixel(x, y)) && !OnHandle(x, y) && !OnLegend(x, y))
                    ++n;
        return n;
    }
    // The legend names the curves with samples in their colours.
    bool OnLegend(int x, int y) const { return sheet->images.graph.legendRect.contains(x, y); }
    bool OnHandle(int x, int y) const
    {
        for (int b = 0; b < kGraphMaxBands; ++b) {
            const HandleRect& h = page->Graph().handleRect[b];
            if (x >= h.x - 2 && x <= h.x + h.width + 2 && y >= h.y - 2 && y <= h.y + h.height + 2)
                return true;
        }
        return false;
    }
    // Middle row of the pixels of a class in column x, if any.
    static std::optional<double> RowIn(const QImage& image, int x, bool (*pixel)(QRgb), int fromY, int toY)
    {
        int first = -1, last = -1;
        for (int y = fromY; y < toY; ++y)
            if (pixel(image.pixel(x, y))) {
                if (first < 0)
                    first = y;
                last = y;
            }
        if (first < 0)
            return std::nullopt;
        return (first + last) / 2.0;
    }

    QTemporaryDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<CKorvelerApp> app;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;
    CGraphArea* area = nullptr;
};

TEST_F(GraphViewsTest, EachViewIsSwitchedFromTheMenuKeptAndFollowsADrag)
{
    // Off by default: the menu shows the three entries unticked below a
    // separator, and the graph has none of their curves.
    ContextMenu([](QMenu* menu) {
        const QList<QAction*> actions = menu->actions();
        ASSERT_GE(actions.size(), 5);
        EXPECT_TRUE(actions[actions.size() - 4]->isSeparator());
        for (const ViewCase& c : kViewCases) {
            QAction* a = Entry(menu, QString::fromLatin1(c.entry));
            ASSERT_NE(a, nullptr) << c.entry;
            EXPECT_TRUE(a->isCheckable());
            EXPECT_FALSE(a->isChecked()) << c.entry;
        }
        menu->close();
    });
    const QImage plain = Shown();
    for (const ViewCase& c : kViewCases)
        EXPECT_EQ(CountInPlot(plain, c.pixel), 0) << c.entry;

    for (const ViewCase& c : kViewCases) {
        SCOPED_TRACE(c.entry);
        PickEntry(QString::fromLatin1(c.entry));
        EXPECT_TRUE(Views().*c.view);
        // Kept at once, not only when the program ends.
        EXPECT_EQ(QSettings(IniPath(), QSettings::IniFormat).value(QString::fromLatin1(c.key)).toInt(), 1);
        const QImage before = Shown();
        EXPECT_GT(CountInPlot(before, c.pixel), 50);

        // A drag of band 3 up by 60 pixels: the curve follows it.
        const int gainBefore = app->Doc().GetPeqGain(0, 2);
        DragHandle(2, QPoint(0, -60));
        ASSERT_GT(app->Doc().GetPeqGain(0, 2), gainBefore) << "the drag did not reach band 3";
        const QImage after = Shown();
        EXPECT_GT(CountInPlot(after, c.pixel), 50);
        EXPECT_NE(after, before);
        after.save(
            QStringLiteral("/tmp/graph_views_%1.png").arg(QString::fromLatin1(c.key).section('/', 1).remove(' ')));
        ContextMenu([&](QMenu* menu) {
            EXPECT_TRUE(Entry(menu, QString::fromLatin1(c.entry))->isChecked());
            menu->close();
        });
    }
    sheet->grab().save(QStringLiteral("/tmp/graph_views_all.png"));

    // Off again, one by one, through the same entries.
    for (const ViewCase& c : kViewCases)
        PickEntry(QString::fromLatin1(c.entry));
    EXPECT_FALSE(Views().Any());
    EXPECT_EQ(QSettings(IniPath(), QSettings::IniFormat).value(QStringLiteral("Options/Phase")).toInt(), 0);
    const QImage off = Shown();
    for (const ViewCase& c : kViewCases)
        EXPECT_EQ(CountInPlot(off, c.pixel), 0) << c.entry;
}

TEST_F(GraphViewsTest, ViewsComeBackAfterARestart)
{
    PickEntry(QStringLiteral("Show Phase"));
    PickEntry(QStringLiteral("Show Sum of Outputs"));
    CloseApp();
    // A new program run: nothing carried over in memory.
    StartApp();
    EXPECT_TRUE(Views().phase);
    EXPECT_TRUE(Views().sum);
    EXPECT_FALSE(Views().realised);
    ContextMenu([](QMenu* menu) {
        EXPECT_TRUE(Entry(menu, QStringLiteral("Show Phase"))->isChecked());
        EXPECT_TRUE(Entry(menu, QStringLiteral("Show Sum of Outputs"))->isChecked());
        EXPECT_FALSE(Entry(menu, QStringLiteral("Show Realised Response"))->isChecked());
        menu->close();
    });
    const QImage shown = Shown();
    EXPECT_GT(CountInPlot(shown, Magenta), 50);
    EXPECT_GT(CountInPlot(shown, Blue), 50);
    EXPECT_EQ(CountInPlot(shown, Whitish), 0);
}

// A drag step puts back only the parts of the canvas the step before drew
// over; the canvas must come out as a whole new drawing would, with no
// trace of an earlier position, with the views off and with all three on.
TEST_F(GraphViewsTest, EveryDragStepLooksAsAWholeDrawingWould)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all views" : "no views");
        if (all)
            for (const ViewCase& c : kViewCases)
                PickEntry(QString::fromLatin1(c.entry));
        // Band 3 up, to the left and down again, and the stage deselected:
        // shade, curves and handle move over each other.
        DragHandle(2, QPoint(-40, -80));
        DragHandle(2, QPoint(90, 120));
        const QImage stepped = sheet->images.graph.GraphCanvas.copy();
        sheet->images.graph.Release();
        page->DrawResponse();
        EXPECT_TRUE(sheet->images.graph.GraphCanvas == stepped);
    }
}

// Two coincident drivers fed the same signal add up to twice the pressure,
// +6.02 dB over either; with one of them inverted they cancel, and with one
// muted the sum is the other alone.
TEST_F(GraphViewsTest, SumOfOutputsIsTheAcousticSumOfTheTwo)
{
    CKorvelerDoc& doc = app->Doc();
    for (int ch = 0; ch < 2; ++ch) {
        doc.SetHighPassFreq(doc.GetHighPassFreq(0), ch);
        doc.SetHighPassType(doc.GetHighPassType(0), ch);
        doc.SetLowPassFreq(doc.GetLowPassFreq(0), ch);
        doc.SetLowPassType(doc.GetLowPassType(0), ch);
    }
    page->ShowDocumentValues();
    PickEntry(QStringLiteral("Show Sum of Outputs"));
    const GraphGeometry g = Geometry();
    const int top = int(g.UnitY(0)) + 1, bottom = int(g.UnitY(kGraphUnits));
    // Columns in the pass band (200..700 Hz), away from band 3's handle.
    const int columns[] = {int(g.PointX(170)), int(g.PointX(200)), int(g.PointX(225))};

    const QImage same = Shown();
    for (int x : columns) {
        const std::optional<double> red = RowIn(same, x, Red, top, bottom);
        const std::optional<double> sum = RowIn(same, x, Blue, top, bottom);
        ASSERT_TRUE(red && sum) << "column " << x;
        // 10 grid units per dB.
        EXPECT_NEAR((*red - *sum) / (10.0 * g.scaleY), 20.0 * std::log10(2.0), 0.3) << "column " << x;
    }

    doc.SetMute(1, 1);
    page->ShowDocumentValues();
    const QImage muted = Shown();
    for (int x : columns) {
        // The red total as before; drawn over it, the sum shows as its blue part.
        const std::optional<double> red = RowIn(same, x, Red, top, bottom);
        const std::optional<double> sum = RowIn(muted, x, SomeBlue, top, bottom);
        ASSERT_TRUE(red && sum) << "column " << x;
        EXPECT_NEAR(*sum, *red, 1.5) << "column " << x;
    }

    doc.SetMute(0, 1);
    doc.SetInvert(1, 1);
    page->ShowDocumentValues();
    const QImage inverted = Shown();
    for (int x : columns)
        EXPECT_FALSE(RowIn(inverted, x, Blue, top, bottom)) << "column " << x << ": the two cancel";
    inverted.save(QStringLiteral("/tmp/graph_views_sum_inverted.png"));
}

// The printed report adds each output's realised total, dashed and darker,
// only while the realised view is on.
TEST_F(GraphViewsTest, ReportDrawsTheRealisedTotalsWhenTheViewIsOn)
{
    auto render = [&] {
        CKorvelerView view(app->Doc(), app->Preferences().display);
        QImage image(1000, 1000, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        CReportDC dc(painter, 0.1, QPointF(0, 0));
        view.DrawPrintGraph(dc, 200, -100, -4500);
        painter.end();
        return image;
    };
    auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    const QImage off = render();
    EXPECT_EQ(differing(render(), off), 0) << "the same drawing twice";
    PickEntry(QStringLiteral("Show Realised Response"));
    const QImage on = render();
    on.save(QStringLiteral("/tmp/graph_views_report.png"));
    // Two dashed curves of some 5000 units each at 0.1 pixel per unit.
    EXPECT_GT(differing(on, off), 300);
    PickEntry(QStringLiteral("Show Realised Response"));
    EXPECT_EQ(differing(render(), off), 0) << "off again: the report as it always was";
}

} // namespace
