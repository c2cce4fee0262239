// The unit sheet made larger and worked from the keyboard, through Qt's own
// input path on the shown sheet: the graph takes the room the sheet gains
// while the controls keep their size, and a handle is grabbed where the
// larger graph draws it; Enter or Space on a band's button opens its editor.
#include "app/edit_gesture_filter.h"
#include "comms/serial_link.h"
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "base/unit_type.h"
#include "dsp/response.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/output_page.h"
#include "editing/parametric_control.h"
#include "editing/response_graph_common.h"
#include "editing/state_button.h"
#include "editing/unit_sheet.h"
#include "page_children.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

QWindow* WindowOf(QWidget* w) { return w->window()->windowHandle(); }
QPoint InWindow(QWidget* w, QPoint p) { return w->mapTo(w->window(), p); }
void MoveTo(QWidget* w, QPoint p) { QTest::mouseMove(WindowOf(w), InWindow(w, p)); }
void Press(QWidget* w, QPoint p) { QTest::mousePress(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, p)); }
void Release(QWidget* w, QPoint p) { QTest::mouseRelease(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, p)); }
void Click(QWidget* w, QPoint p) { QTest::mouseClick(WindowOf(w), Qt::LeftButton, Qt::NoModifier, InWindow(w, p)); }

void SaveShot(QWidget& w, const char* name)
{
    const QByteArray dir = qgetenv("KORVEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
}

// The plot's definition for a client area of w x h pixels, written out: 420
// points across all but 44 pixels, 360 units down all but 30, the corner of
// the plot at (36, 6).
struct Mapping {
    double sx, sy;
    explicit Mapping(QSize client) : sx((client.width() - 44) / 420.0), sy((client.height() - 30) / 360.0) {}
    double X(int freqIndex) const { return 36.0 + (freqIndex - 12) * sx; }
    double Y(int gainTenths) const { return 6.0 + (180 - gainTenths) * sy; }
    int FreqAt(double px) const { return static_cast<int>(std::trunc((px - 36.0) / sx)) + 12; }
    int GainAt(double py) const { return static_cast<int>(std::trunc(180.0 - (py - 6.0) / sy)); }
};

class SheetLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.OnNewDocument();
        qApp->installEventFilter(&gestures);
        sheet = CreateUnitSheet(doc, link, display);
        sheet->show();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        page = sheet->Page(0);
        area = Child<CGraphArea>(page, "graphArea");
    }
    void TearDown() override
    {
        sheet.reset();
        qApp->removeEventFilter(&gestures);
    }

    // Page point of graph-area client pixel (gx, gy).
    QPoint PagePoint(double gx, double gy) const
    {
        return area->pos() + area->ClientRect().topLeft() + QPoint(int(std::lround(gx)), int(std::lround(gy)));
    }

    // Runs action; once a modal window opens in it, check sees it and must close it.
    void WhileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& check)
    {
        bool ran = false;
        std::function<void()> poll = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != sheet.get()) {
                ran = true;
                check(modal);
                return;
            }
            QTimer::singleShot(10, poll);
        };
        QTimer::singleShot(10, poll);
        action();
        QTRY_VERIFY(ran);
    }

    CKorvelerDoc doc;
    CEditGestureFilter gestures{doc};
    SerialLink link; // no port: no unit answers
    DisplayOptions display;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;
    CGraphArea* area = nullptr;
};

// ---------------------------------------------------------------------------
// The graph takes the room

struct SheetSize {
    int width;
    int height;
};

void PrintTo(const SheetSize& s, std::ostream* os) { *os << s.width << " x " << s.height; }

class SheetResize : public SheetLayout, public ::testing::WithParamInterface<SheetSize> {};

TEST_P(SheetResize, GraphGrowsControlsKeepTheirSizeAndTheHandlesFollow)
{
    const QSize designedSheet = sheet->size();
    const QSize designedGraph = area->ClientRect().size();
    CStateButton* freq0 = Child<CStateButton>(page, "freqButton", 0);
    CStateButton* mute0 = Child<CStateButton>(page, "muteButton", 0);
    const QSize buttonSize = freq0->size();
    const QRect freqPlace = freq0->geometry();
    const QSize muteSize = mute0->size();

    const SheetSize s = GetParam();
    sheet->resize(s.width, s.height);
    QTRY_COMPARE(sheet->size(),
                 QSize(std::max(s.width, designedSheet.width()), std::max(s.height, designedSheet.height())));
    QApplication::processEvents();

    // Every pixel the sheet gains goes to the graph.
    const QSize gained = sheet->size() - designedSheet;
    EXPECT_EQ(area->ClientRect().size(), designedGraph + gained);
    EXPECT_EQ(freq0->size(), buttonSize);
    EXPECT_EQ(freq0->geometry(), freqPlace) << "the controls above the graph stay where they are";
    EXPECT_EQ(mute0->size(), muteSize);
    EXPECT_GT(mute0->geometry().left(), area->geometry().right()) << "the output strips stay right of the graph";
    EXPECT_LE(mute0->geometry().bottom(), area->geometry().bottom() + 1);
    EXPECT_GE(mute0->geometry().bottom(), area->geometry().bottom() - 3 * muteSize.height())
        << "mute stands at the foot of the strip";

    // The picture is made for the new size: the canvas fills the client area
    // and band 3's handle lies where the plot's mapping puts 1 kHz at +6 dB.
    doc.SetPeqFreqGain(252, 60, 0, 2);
    page->ShowDocumentValues();
    sheet->grab();
    const Mapping map(area->ClientRect().size());
    const HandleRect& h = page->Graph().handleRect[2];
    EXPECT_NEAR(h.x + h.width / 2, map.X(252), 0.01);
    EXPECT_NEAR(h.y + h.height / 2, map.Y(60), 0.01);

    // The user grabs the handle where it is drawn and drops it a good way
    // off: the band takes the values under the pointer on the larger plot.
    const QPoint from = PagePoint(map.X(252), map.Y(60));
    const QPoint to = PagePoint(map.X(300) + 0.4 * map.sx, map.Y(-45) + 0.4 * map.sy);
    MoveTo(page, from);
    Press(page, from);
    for (int i = 1; i <= 8; ++i)
        MoveTo(page, from + (to - from) * i / 8);
    Release(page, to);
    const QPoint toGraph = to - area->pos() - area->ClientRect().topLeft();
    EXPECT_EQ(doc.GetPeqFreq(0, 2), map.FreqAt(toGraph.x()));
    EXPECT_EQ(doc.GetPeqGain(0, 2), map.GainAt(toGraph.y()));
    EXPECT_EQ(doc.History().Size(), 2u) << "the placing and the drag";
    const std::string shot = "editing_layout_" + std::to_string(s.width) + "x" + std::to_string(s.height) + ".png";
    SaveShot(*sheet, shot.c_str());
}

// A sheet that opens larger than its least size (a window manager's
// choice, a remembered size) gives the room to its graph all the same.
TEST_F(SheetLayout, SheetOpenedLargeGivesTheRoomToTheGraph)
{
    auto large = CreateUnitSheet(doc, link, display);
    large->resize(1600, 1000);
    large->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(large.get()));
    QApplication::processEvents();
    ASSERT_EQ(large->size(), QSize(1600, 1000));
    const CGraphArea* largeArea = Child<CGraphArea>(large->Page(0), "graphArea");
    EXPECT_EQ(largeArea->ClientRect().size(), area->ClientRect().size() + (large->size() - sheet->size()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SheetResize,
                         ::testing::Values(SheetSize{0, 0}, SheetSize{1280, 800}, SheetSize{1920, 1080},
                                           SheetSize{3840, 2160}),
                         [](const ::testing::TestParamInfo<SheetSize>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// ---------------------------------------------------------------------------
// The crossover's corners

// Counts the parameter groups the document hands to the unit link.
class CountingSink : public IParamSink {
public:
    void SendParamGroup(CKorvelerDoc&, ParamGroup group, int, int) override { ++sent[group]; }
    std::map<ParamGroup, int> sent;
};

struct CornerDrag {
    int stage;    // 0 high-pass, 1 low-pass
    int byPoints; // grid points to the right (negative: left)
    const char* name;
};

void PrintTo(const CornerDrag& c, std::ostream* os) { *os << c.name; }

class CornerDrags : public SheetLayout, public ::testing::WithParamInterface<CornerDrag> {};

TEST_P(CornerDrags, CornerFollowsThePointerAndOneUndoTakesItBack)
{
    const CornerDrag c = GetParam();
    CountingSink sink;
    doc.SetParamSink(&sink);
    const auto freq = [&] { return c.stage == 0 ? doc.GetHighPassFreq(0) : doc.GetLowPassFreq(0); };
    CStateButton* button = Child<CStateButton>(page, c.stage == 0 ? "highPassButton" : "lowPassButton");
    const int before = freq();
    const QString textBefore = button->text();
    sheet->resize(1600, 1000); // a larger graph: the corner is where it is drawn
    QApplication::processEvents();
    sheet->grab();
    const Mapping map(area->ClientRect().size());

    // The corner sits at the stage's frequency, on its curve (a 24 dB
    // Linkwitz-Riley stage is 6 dB down there).
    ASSERT_TRUE(page->Graph().cornerShown[c.stage]);
    const HandleRect& r = page->Graph().cornerRect[c.stage];
    const QPointF centre(r.x + r.width / 2, r.y + r.height / 2);
    EXPECT_NEAR(centre.x(), map.X(before), 0.01);
    EXPECT_NEAR(centre.y(), map.Y(-60), 1.0 * map.sy + 0.01);

    const QPoint from = PagePoint(centre.x(), centre.y());
    const QPoint to = PagePoint(map.X(before + c.byPoints) + 0.4 * map.sx, centre.y() + 40);
    MoveTo(page, from);
    Press(page, from);
    for (int i = 1; i <= 12; ++i)
        MoveTo(page, from + (to - from) * i / 12);
    Release(page, to);
    const QPoint toGraph = to - area->pos() - area->ClientRect().topLeft();
    EXPECT_EQ(freq(), map.FreqAt(toGraph.x())) << "the frequency under the pointer";
    EXPECT_EQ(page->Graph().selectedStage, c.stage + 1) << "the stage is selected and shaded";
    EXPECT_NE(button->text(), textBefore) << "the stage's button shows the new frequency";
    EXPECT_EQ(doc.GetPeqGain(0, 0), 0) << "no band moved";
    EXPECT_GT(sink.sent[c.stage == 0 ? ParamGroup::HighPass : ParamGroup::LowPass], 1) << "sent as it moved";
    EXPECT_EQ(doc.History().Size(), 1u) << "one drag, one step";

    QTest::keyClick(sheet.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(freq(), before);
    EXPECT_EQ(button->text(), textBefore);
    EXPECT_FALSE(doc.IsModified());
    doc.SetParamSink(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stages, CornerDrags,
                         ::testing::Values(CornerDrag{0, 30, "HighPassUp"}, CornerDrag{1, -45, "LowPassDown"}),
                         [](const ::testing::TestParamInfo<CornerDrag>& info) { return std::string(info.param.name); });

// The legend names what is drawn: the total, the other output's crossover
// and the selected stage; a large sheet with it, for the eye.
TEST_F(SheetLayout, LegendNamesTheCurvesShown)
{
    sheet->resize(1920, 1080);
    QApplication::processEvents();
    Click(Child<CStateButton>(page, "gainButton", 2), Child<CStateButton>(page, "gainButton", 2)->rect().center());
    doc.SetPeqFreqGain(330, -60, 0, 2);
    page->ShowDocumentValues();
    sheet->grab();
    const std::vector<LegendEntry> entries =
        GraphLegendEntries(page->Response(), GraphDrawInput{page->Graph().selectedStage, 8, 0});
    std::vector<QString> names;
    for (const LegendEntry& e : entries)
        names.push_back(e.text);
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Output 1"), QStringLiteral("Output 2 crossover"),
                                           QStringLiteral("PEQ 3")}));
    const QRect legend = sheet->images.graph.legendRect;
    ASSERT_FALSE(legend.isEmpty());
    const QRect plot(QPoint(36, 6), QPoint(area->ClientRect().width() - 8, area->ClientRect().height() - 24));
    EXPECT_TRUE(plot.contains(legend)) << "inside the plot, top right";
    EXPECT_GT(legend.left(), plot.center().x());
    EXPECT_LT(legend.bottom(), plot.center().y());
    SaveShot(*sheet, "editing_layout_legend_1920x1080.png");
}

// ---------------------------------------------------------------------------
// Keys on the band rows

struct BandKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int row;
    const char* name;
};

void PrintTo(const BandKey& k, std::ostream* os) { *os << k.name << " on row " << k.row; }

class BandKeys : public SheetLayout, public ::testing::WithParamInterface<BandKey> {};

TEST_P(BandKeys, EnterOrSpaceOnABandOpensItsEditor)
{
    const BandKey k = GetParam();
    // A click on the row's frequency gives it the focus; Tab goes on to its width.
    Click(Child<CStateButton>(page, "freqButton", k.row),
          Child<CStateButton>(page, "freqButton", k.row)->rect().center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    CStateButton* width = Child<CStateButton>(page, "widthButton", k.row);
    ASSERT_TRUE(width->hasFocus());

    int editedBand = -1;
    WhileModal([&] { QTest::keyClick(width, k.key, k.modifiers); },
               [&](QWidget* modal) {
                   auto* editor = qobject_cast<CParametricControl*>(modal);
                   ASSERT_NE(editor, nullptr) << "not the PEQ editor";
                   editedBand = editor->band;
                   editor->close();
               });
    EXPECT_EQ(editedBand, k.row);
    EXPECT_EQ(page->Graph().selectedStage, k.row + 3);
    EXPECT_TRUE(sheet->isVisible()) << "Enter did not close the sheet";
    // The key opened the editor once: nothing else is waiting.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), sheet.get());
}

INSTANTIATE_TEST_SUITE_P(Keys, BandKeys,
                         ::testing::Values(BandKey{Qt::Key_Return, Qt::NoModifier, 0, "Return"},
                                           BandKey{Qt::Key_Enter, Qt::KeypadModifier, 2, "KeypadEnter"},
                                           BandKey{Qt::Key_Space, Qt::NoModifier, 4, "Space"}),
                         [](const ::testing::TestParamInfo<BandKey>& info) { return std::string(info.param.name); });

} // namespace
