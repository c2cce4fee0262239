// The unit sheet and its output page, driven through real mouse, wheel and
// key events: the response graph's handles and scale strips, the page's edit
// boxes and buttons, the response columns a change marks, the meters and the
// temperature display.
#include "comms/serial_link.h"
#include "controls/fader_ctrl.h"
#include "document/korveler_doc.h"
#include "document/param_sink.h"
#include "base/unit_type.h"
#include "dsp/response.h"
#include "dsp/scales.h"
#include "editing/display_options.h"
#include "editing/graph_area.h"
#include "editing/meter_view.h"
#include "editing/output_page.h"
#include "editing/unit_readings.h"
#include "editing/unit_sheet.h"
#include "page_children.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace {

// Saves a grab of w only when KORVEL_SCREENSHOT_DIR is set and not empty, so the tests that call
// it leave no files behind in a plain run; the name is joined to the directory with a '/'.
void SaveShot(QWidget& w, const char* name)
{
    const QByteArray dir = qgetenv("KORVEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
}

// The graph mapping for a client area of w x h pixels, written out from the
// plot's definition: 420 points across all but 44 pixels, 360 units down all
// but 30, the plot's corner at (36, 6).
struct Mapping {
    // sx is pixels per frequency grid point and sy pixels per tenth of a dB. With a 500 x 400
    // client area, sx = 456 / 420 ≈ 1.086 and sy = 370 / 360 ≈ 1.028.
    double sx, sy, ox = 36.0, oy = 6.0;
    explicit Mapping(QSize client) : sx((client.width() - 44) / 420.0), sy((client.height() - 30) / 360.0) {}
    // Frequency index 12 falls on the plot's left edge, so index f lies at grid point f - 12. For
    // example, index 252 is grid point 240, and index 288 is grid point 276.
    double X(int freqIndex) const { return ox + (freqIndex - 12) * sx; }
    // Gain is in tenths of a dB, with +18.0 dB (180) at the top edge oy. In the 400-pixel-high
    // example, Y(0) = 6 + 180 x 1.028 = 191, the same row as the images test's ZeroDbY.
    double Y(int gainTenths) const { return oy + (180 - gainTenths) * sy; }
    // Truncates toward zero, so a pixel maps to the grid point whose span it falls in. This is why
    // the drags land on ceil(X(t)) rather than on X(t): X(t) itself can come out a hair to the
    // left and read as t - 1.
    int FreqAt(double px) const { return static_cast<int>(std::trunc((px - ox) / sx)) + 12; }
    // The inverse of Y, truncated the same way. A pointer 40 pixels below the 0 dB line reads as
    // -trunc(40 / sy) tenths, which is the value the dB strip test expects.
    int GainAt(double py) const { return static_cast<int>(std::trunc(180.0 - (py - oy) / sy)); }
};

// Hands back exactly what a test put into levels or temperatures. An empty optional stands for "no
// reading", as an off-line link would give.
class ScriptedReadings : public IUnitReadings {
public:
    std::optional<LevelReading> levels;
    std::optional<TemperatureReading> temperatures;
    std::optional<LevelReading> ReadLevels() override { return levels; }
    std::optional<TemperatureReading> ReadTemperatures() override { return temperatures; }
};

// A double click as the system delivers it: press, release, double-click press, release.
void DoubleClick(QWidget* w)
{
    const QPointF p = QRectF(w->rect()).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // Only the releases report no held button. The press and the double-click press both carry
        // the left button, which matches what the system sends.
        const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(t, p, w->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers the event at once, so every click has been handled by the time
        // DoubleClick returns.
        QApplication::sendEvent(w, &e);
    }
}

// Counts the parameter groups the document hands out.
class CountingSink : public IParamSink {
public:
    // Only the group is counted; the document and the two ints are ignored. std::map starts each
    // group at zero, so sent[group] reads 0 for groups never sent.
    void SendParamGroup(CKorvelerDoc&, ParamGroup group, int, int) override { ++sent[group]; }
    std::map<ParamGroup, int> sent;
};

// Each test starts from a new document with its default preset and a sheet already open on Output
// 1's page. The link is never opened, so the sheet runs off line unless a test says otherwise.
class EditingSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The document is reset before Open, so the sheet is built from the defaults.
        doc.OnNewDocument();
        Open();
    }
    // The sheet is destroyed here, while the document, link and display options it was created
    // with still exist.
    void TearDown() override { sheet.reset(); }

    // Can be called again after a test changes the document, such as the preset name or the bands
    // in use. The new sheet replaces the old one, and the mapping is rebuilt from the new graph
    // area, because every pixel position the tests use depends on its client size.
    void Open()
    {
        sheet = CreateUnitSheet(doc, link, display);
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        page = sheet->Page(0);
        // emplace replaces any mapping left from an earlier Open.
        map.emplace(Child<CGraphArea>(page, "graphArea")->ClientRect().size());
    }

    // Page coordinates of a point given in graph-area client pixels.
    QPointF PagePoint(double gx, double gy) const
    {
        const CGraphArea* area = Child<CGraphArea>(page, "graphArea");
        // Adds the graph area's position in the page to the client rectangle's offset inside the
        // area. The mouse helpers send their events to the page, so they need page coordinates.
        return QPointF(area->pos()) + QPointF(area->ClientRect().topLeft()) + QPointF(gx, gy);
    }

    void Mouse(QEvent::Type type, double gx, double gy, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Pointer positions are whole pixels.
        const QPointF p = PagePoint(std::round(gx), std::round(gy));
        // The event goes to the page rather than to the graph area, so these tests check the
        // page's own handling of handles and strips.
        QMouseEvent e(type, p, page->mapToGlobal(p), button, buttons, mods);
        QApplication::sendEvent(page, &e);
    }
    void Move(double gx, double gy, Qt::MouseButtons buttons = Qt::NoButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A move carries the buttons still held and the modifiers, which is how the page tells a
        // drag from a hover and sees Shift or Ctrl.
        Mouse(QEvent::MouseMove, gx, gy, Qt::NoButton, buttons, mods);
    }
    void Press(double gx, double gy, Qt::MouseButton button = Qt::LeftButton)
    {
        // A press reports its own button as held, and a release reports none. That is what lets a
        // following move see the button as up.
        Mouse(QEvent::MouseButtonPress, gx, gy, button, button);
    }
    void Release(double gx, double gy, Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonRelease, gx, gy, button, Qt::NoButton);
    }
    void Wheel(double gx, double gy, int delta, Qt::MouseButtons buttons)
    {
        const QPointF p = PagePoint(gx, gy);
        // Unlike the mouse helpers, the position is not rounded. The vertical angle delta is
        // delta, so 120 is one wheel notch up and -120 is one down.
        QWheelEvent e(p, page->mapToGlobal(p), QPoint(), QPoint(0, delta), buttons, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(page, &e);
    }
    // Drags from one graph point to another with the left button.
    void Drag(double fromX, double fromY, double toX, double toY, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The pointer first hovers at the start point with the modifiers, so the page has already
        // chosen the handle and its cursor when the press arrives, as with a real pointer. The
        // drag itself is then a single move and a release.
        Move(fromX, fromY, Qt::NoButton, mods);
        Press(fromX, fromY);
        Move(toX, toY, Qt::LeftButton, mods);
        Release(toX, toY);
    }
    // Puts band b of Output 1 somewhere no other handle is and redraws.
    void PlaceBand(int b, int freq, int gain)
    {
        // Arguments are frequency index, gain in tenths, output 0 and band b.
        doc.SetPeqFreqGain(freq, gain, 0, b);
        // Changing the document alone leaves the page's cached response column and handle
        // rectangles where they were. Marking the band's column Dirty and redrawing moves the
        // handle to where the mouse helpers will look for it.
        page->Response().SetState(ResponseTable::kColumnFirstBand + b, ColumnState::Dirty);
        page->DrawResponse();
    }

    CKorvelerDoc doc;
    SerialLink link;
    DisplayOptions display;
    std::unique_ptr<CUnitSheet> sheet;
    COutputPage* page = nullptr;
    std::optional<Mapping> map;
};

// ---------------------------------------------------------------------------
// Sheet

TEST_F(EditingSheet, CaptionPagesAndButtons)
{
    // The caption is built when the sheet is created, so the preset and its name are set first and
    // the sheet is opened again. Preset index 3 is shown as "Preset 4".
    doc.SetCurrentPreset(3);
    doc.SetName(3, "Stage Left");
    Open();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Settings for Preset 4 : Stage Left"));
    ASSERT_EQ(sheet->tabs->count(), 2);
    EXPECT_EQ(sheet->tabs->tabText(0), QStringLiteral("  Output 1  "));
    EXPECT_EQ(sheet->tabs->tabText(1), QStringLiteral("  Output 2  "));
    // The sheet offers no Cancel or Apply button; edits go straight into the document.
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
        EXPECT_NE(b->text(), QStringLiteral("Cancel"));
        EXPECT_NE(b->text(), QStringLiteral("Apply"));
    }
    // On Line sits on the same row as OK, to its left.
    EXPECT_LT(sheet->onLineButton->geometry().right(), sheet->okButton->geometry().left());
    EXPECT_EQ(sheet->onLineButton->geometry().top(), sheet->okButton->geometry().top());
}

TEST_F(EditingSheet, OnLineButtonShowsTheLinkState)
{
    int runs = 0;
    // Replaces what On Line runs, so the click only counts and marks the link on line. The
    // button's look then follows the link state alone.
    sheet->onLineAction = [&](CKorvelerDoc&) {
        ++runs;
        link.SetOnline(true);
    };
    // Off line, the button is yellow shaded by 64. On line, it is full yellow with black text.
    EXPECT_EQ(sheet->onLineButton->CurrentLook().fill, ShadeColor(64, MakeRgb(255, 255, 0)));
    QTest::mouseClick(sheet->onLineButton, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sheet->onLineButton->CurrentLook().fill, MakeRgb(255, 255, 0));
    EXPECT_EQ(sheet->onLineButton->CurrentLook().text, QColor(Qt::black));
    SaveShot(*sheet, "editing_sheet_online.png");
}

TEST_F(EditingSheet, ClosingWithEscapeKeepsEditsAndEndsLiveSending)
{
    // The fixture's own sheet is dropped, so the only modal window is the one OpenUnitSheet shows.
    // OpenUnitSheet does not return until that sheet closes.
    sheet.reset();
    link.SetOnline(true);
    // A zero-time single shot runs once the modal sheet's event loop is going. The ASSERTs inside
    // the lambda can only leave the lambda.
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        auto* s = qobject_cast<CUnitSheet*>(modal);
        ASSERT_NE(s, nullptr);
        // The gain box holds the focus and the gain is changed through the document just before
        // Escape. Closing then has to keep that edit, and it turns the link off line.
        Child<QLineEdit>(s->Page(0), "gainEdit", 0)->setFocus();
        s->document->SetGain(200, 0);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    OpenUnitSheet(doc, link, display);
    EXPECT_FALSE(link.Online());
    EXPECT_EQ(doc.GetGain(0), 200);
}

// ---------------------------------------------------------------------------
// Images

class OneBand : public IGraphBands {
public:
    // Reports the same band values for every index and no ranges, and ignores stores. The
    // controller then has one fixed band to place.
    BandValues v;
    BandValues Band(int) const override { return v; }
    BandRanges Ranges(int) const override { return {}; }
    void StoreFreqGain(int, int, int) override {}
    void StoreWidth(int, int) override {}
};

TEST(EditingImages, GraphScalesGridAndHandleCentre)
{
    CGraphImages images;
    // A 400-pixel-high, 500-pixel-wide canvas. That gives scaleX = (500 - 44) / 420 and scaleY =
    // (400 - 30) / 360, and a 0 dB line at 6 + 180 x 370 / 360 = 191.
    images.BuildGraphBackground(400, 500);
    const GraphGeometry& g = images.geometry;
    EXPECT_FLOAT_EQ(g.scaleX, 456.0f / 420.0f);
    EXPECT_FLOAT_EQ(g.scaleY, 370.0f / 360.0f);
    EXPECT_NEAR(g.ZeroDbY(), 191.0, 0.01);
    // The dB strip is 36 pixels wide, the same as the plot's left offset.
    EXPECT_EQ(images.DbScaleStrip.size(), QSize(36, 400));
    EXPECT_EQ(images.GraphCanvas.size(), QSize(500, 400));
    EXPECT_EQ(images.GraphBackground.format(), QImage::Format_ARGB32_Premultiplied);
    // Black ground, a dark green level line every 3 dB, a bright frame and decade lines.
    EXPECT_EQ(images.GraphBackground.pixel(20, 100), qRgb(0, 0, 0));
    // 30 units is 3 dB above the 0 dB line, where one of the dark green level lines runs.
    const int u30 = static_cast<int>(g.UnitY(30));
    EXPECT_EQ(images.GraphBackground.pixel(static_cast<int>(g.PointX(20)), u30), qRgb(0, 127, 0));
    // The decade line is drawn half a grid step to the right of point 120.
    const int decade = static_cast<int>(g.PointX(120) + 0.5f * g.scaleX);
    EXPECT_EQ(images.GraphBackground.pixel(decade, static_cast<int>(g.UnitY(100))), qRgb(0, 255, 0));
    // The dB labels are yellow on a transparent strip.
    EXPECT_EQ(qAlpha(images.DbScaleStrip.pixel(2, 200)), 0);
    bool yellow = false;
    // Searches only the top 17 rows, where the first label is drawn, for an opaque yellow pixel.
    for (int y = 0; y < 17 && !yellow; ++y)
        for (int x = 0; x < 36 && !yellow; ++x) {
            const QRgb c = images.DbScaleStrip.pixel(x, y);
            yellow = qAlpha(c) > 128 && qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
        }
    EXPECT_TRUE(yellow);
    // Each label is whole: nothing of it reaches the strip's last column, so
    // no letter is cut at the edge ("+18dB" read "+18dE").
    for (int y = 0; y < images.DbScaleStrip.height(); ++y)
        EXPECT_EQ(qAlpha(images.DbScaleStrip.pixel(35, y)), 0) << "row " << y;

    // A band at 1 kHz and 0 dB sits on grid point 240 and the 0 dB line.
    CGraphController controller;
    controller.SetGeometry(g);
    OneBand band;
    // Frequency index 252 with zero gain. The handle lands on grid point 252 - 12 = 240.
    band.v = BandValues{252, 0, 65, 0};
    // One band, so only handleRect[0] is set.
    controller.UpdateHandles(band, 1);
    const HandleRect& r = controller.handleRect[0];
    EXPECT_FLOAT_EQ(r.x + r.width / 2, g.PointX(240));
    EXPECT_FLOAT_EQ(r.y + r.height / 2, g.ZeroDbY());
}

TEST(EditingImages, MeterBackgroundZonesAndTicks)
{
    SerialLink link;
    CUnitSheet sheet(QStringLiteral("x"), link);
    // The bar is 198 - 6 = 192 pixels high inside a 3-pixel frame at top and bottom. Over 48 dB
    // that is 4 pixels per dB.
    sheet.images.BuildMeterBackground(198, 14); // 48 dB over 192 pixels: 4 per dB
    EXPECT_FLOAT_EQ(sheet.images.meterPixelsPerDb, 4.0f);
    const QImage& m = sheet.images.MeterBackground;
    EXPECT_EQ(m.pixel(0, 50), qRgb(0, 0, 0));               // frame
    // The red zone covers rows 3 to 26, that is 6 dB x 4. Yellow follows from row 28 and green
    // from row 53, each checked one row or two past its edge.
    EXPECT_EQ(m.pixel(5, 4), qRgb(255, 64, 64));            // top 6 dB
    EXPECT_EQ(m.pixel(5, 3 + 24 + 1), qRgb(255, 255, 0));   // next 6 dB
    EXPECT_EQ(m.pixel(5, 3 + 48 + 2), qRgb(0, 255, 0));     // the rest of the bar
    // The 15 dB tick is at row 2 + 15 x 4 = 62.
    EXPECT_EQ(m.pixel(5, 2 + 3 * 4 * 5), qRgb(64, 64, 64)); // the tick at 15 dB
    EXPECT_EQ(m.pixel(5, 197), qRgb(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Graph: handles

struct DragTarget {
    int freq;
    int gain;
};
class HandleDrag : public EditingSheet, public ::testing::WithParamInterface<DragTarget> {};

TEST_P(HandleDrag, StoresTheFrequencyAndGainUnderThePointer)
{
    // Band 3 is moved to index 180 at 0 dB, away from the seven other bands that still sit
    // together at index 252.
    const DragTarget t = GetParam();
    PlaceBand(3, 180, 0);
    // Land the pointer inside the target's pixel, so the values under it are known exactly.
    const double px = std::ceil(map->X(t.freq));
    const double py = std::round(map->Y(t.gain));
    Drag(map->X(180), map->Y(0), px, py);
    // A band is selected as stage band + 3, so band 3 is stage 6.
    EXPECT_EQ(page->Graph().selectedStage, 3 + 3);
    EXPECT_EQ(doc.GetPeqFreq(0, 3), map->FreqAt(px));
    EXPECT_EQ(doc.GetPeqFreq(0, 3), t.freq);
    EXPECT_EQ(doc.GetPeqGain(0, 3), map->GainAt(py));
    // One pixel row spans about 1 / sy tenths; the extra 1 allows for truncation in GainAt.
    EXPECT_NEAR(doc.GetPeqGain(0, 3), t.gain, 1.0 / map->sy + 1.0);
    // The handle now sits under the pointer.
    const HandleRect& r = page->Graph().handleRect[3];
    EXPECT_TRUE(r.Contains(static_cast<float>(px), static_cast<float>(py)));
    // The band's row shows the stored values.
    EXPECT_EQ(Child<CStateButton>(page, "freqButton", 3)->text().toStdString(), FormatFrequency(doc.GetPeqFreq(0, 3)));
    EXPECT_EQ(Child<CStateButton>(page, "gainButton", 3)->text().toStdString(), FormatPeqGain(doc.GetPeqGain(0, 3), 0));
}

// The targets reach both sides of 0 dB and both ends of the frequency grid away from the start at
// index 180.
INSTANTIATE_TEST_SUITE_P(Targets, HandleDrag,
                         ::testing::Values(DragTarget{300, 60}, DragTarget{120, -120}, DragTarget{400, 140},
                                           DragTarget{60, -170}));

TEST_F(EditingSheet, DragIsClampedToTheTypesRange)
{
    PlaceBand(0, 300, 0);
    // Far above the plot (+15 dB is the PEQ's top) and left of 48 (its lowest frequency).
    Drag(map->X(300), map->Y(0), map->X(30), 1);
    EXPECT_EQ(doc.GetPeqFreq(0, 0), 48);
    EXPECT_EQ(doc.GetPeqGain(0, 0), 150);
    // A notch has no gain: only its frequency follows.
    doc.SetPeqType(7, 0, 1);
    PlaceBand(1, 200, 0);
    // ceil again lands the pointer inside index 250's column.
    Drag(map->X(200), map->Y(0), std::ceil(map->X(250)), map->Y(80));
    EXPECT_EQ(doc.GetPeqFreq(0, 1), 250);
    EXPECT_EQ(doc.GetPeqGain(0, 1), 0);
}

struct ModifierCase {
    Qt::KeyboardModifiers mods;
    bool freqMoves;
    bool gainMoves;
    Qt::CursorShape hoverCursor;
};
class ModifierDrag : public EditingSheet, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(ModifierDrag, ShiftKeepsTheFrequencyCtrlKeepsTheGain)
{
    const ModifierCase c = GetParam();
    // The two bands go to indices 220 and 270, away from each other and from the stack at 252.
    // Both start at 0 dB, so any change in frequency or gain shows which axes moved.
    for (int b : {2, 7}) { // a square and a circle handle alike
        PlaceBand(b, 200 + 10 * b, 0);
        Move(map->X(200 + 10 * b), map->Y(0), Qt::NoButton, c.mods);
        EXPECT_EQ(page->cursor().shape(), c.hoverCursor) << "band " << b;
        Press(map->X(200 + 10 * b), map->Y(0));
        // Holding the handle keeps the same restriction, and its cursor.
        EXPECT_EQ(page->cursor().shape(), c.hoverCursor) << "band " << b;
        Move(std::ceil(map->X(330)), std::round(map->Y(90)), Qt::LeftButton, c.mods);
        EXPECT_EQ(page->cursor().shape(), c.hoverCursor) << "band " << b;
        Release(std::ceil(map->X(330)), std::round(map->Y(90)));
        EXPECT_EQ(doc.GetPeqFreq(0, b) != 200 + 10 * b, c.freqMoves) << "band " << b;
        EXPECT_EQ(doc.GetPeqGain(0, b) != 0, c.gainMoves) << "band " << b;
    }
}

// Shift and Ctrl held together behave as Ctrl alone: only the frequency moves.
INSTANTIATE_TEST_SUITE_P(Modifiers, ModifierDrag,
                         ::testing::Values(ModifierCase{Qt::NoModifier, true, true, Qt::SizeAllCursor},
                                           ModifierCase{Qt::ShiftModifier, false, true, Qt::SizeVerCursor},
                                           ModifierCase{Qt::ControlModifier, true, false, Qt::SizeHorCursor},
                                           ModifierCase{Qt::ShiftModifier | Qt::ControlModifier, true, false,
                                                        Qt::SizeHorCursor}));

// All eight default handles sit at index 252, 0 dB, so which band the press picks shows how
// overlaps are resolved.
TEST_F(EditingSheet, OverlappingHandlesGiveTheLowestBand)
{
    // A new preset has all eight bands at 1 kHz and 0 dB: one spot, eight handles.
    Move(map->X(252), map->Y(0));
    // Hover code 1 is a handle under the pointer. Holding it gives 65, that is 64 more, and
    // releasing goes back to 1.
    EXPECT_EQ(page->Graph().hoverCode, 1);
    EXPECT_EQ(page->cursor().shape(), Qt::SizeAllCursor);
    Press(map->X(252), map->Y(0));
    // Stage 3 is band 0, the lowest of the overlapping bands.
    EXPECT_EQ(page->Graph().selectedStage, 3);
    EXPECT_EQ(page->Graph().hoverCode, 65);
    Release(map->X(252), map->Y(0));
    EXPECT_EQ(page->Graph().hoverCode, 1);
    // A button released outside the page ends the drag at the next move.
    Press(map->X(252), map->Y(0));
    // The move reports no button held, as when the button came up outside the page. The drag ends
    // there, and the band keeps its frequency, 252.
    Move(map->X(260), map->Y(20), Qt::NoButton);
    EXPECT_EQ(page->Graph().hoverCode, 0);
    EXPECT_EQ(doc.GetPeqFreq(0, 0), 252);
}

TEST_F(EditingSheet, HiddenBandCannotBeGrabbedButStillCounts)
{
    // Frequency index 288 is grid point 276, where the sum is read. 60 tenths is 6 dB.
    PlaceBand(0, 288, 60); // +6 dB at 2 kHz (grid point 276)
    const float shown = page->Response().SumOutputResponse(276);
    // Hides band 0's handle: it can no longer be hovered or grabbed, and the band keeps its
    // values.
    QTest::mouseClick(Child<QToolButton>(page, "showToggle", 0), Qt::LeftButton);
    EXPECT_EQ(page->Graph().bandVisible[0], 0);
    Move(map->X(288), map->Y(60));
    EXPECT_EQ(page->Graph().hoverCode, 0);
    Press(map->X(288), map->Y(60));
    Move(map->X(200), map->Y(-50), Qt::LeftButton);
    Release(map->X(200), map->Y(-50));
    EXPECT_EQ(page->Graph().selectedStage, 0);
    EXPECT_EQ(doc.GetPeqFreq(0, 0), 288);
    EXPECT_EQ(doc.GetPeqGain(0, 0), 60);
    // A hidden band still counts in the output's summed response.
    EXPECT_FLOAT_EQ(page->Response().SumOutputResponse(276), shown);
    // Flat, by contrast, takes the band's 6 dB out of the total.
    QTest::mouseClick(Child<QCheckBox>(page, "flatBox", 0), Qt::LeftButton);
    // Flat, unlike hide, takes the band's 6 dB out of the sum at its centre.
    EXPECT_NEAR(page->Response().SumOutputResponse(276), shown - 6.0f, 0.01f);
}

// ---------------------------------------------------------------------------
// Graph: scale strips, width

TEST_F(EditingSheet, DbStripMovesOnlyTheGainOfTheSelectedBand)
{
    // No band selected: the strip is not live.
    Move(10, map->Y(0));
    // x = 10 lies in the dB strip left of the plot. With no band selected the strip does not
    // respond.
    EXPECT_EQ(page->Graph().hoverCode, 0);
    // A click on row 2's frequency button selects band 2, which is stage 5.
    QTest::mouseClick(Child<CStateButton>(page, "freqButton", 2), Qt::LeftButton);
    ASSERT_EQ(page->Graph().selectedStage, 5);
    Move(10, map->Y(0));
    // 32 is the dB strip's hover code; holding it gives 96.
    EXPECT_EQ(page->Graph().hoverCode, 32);
    EXPECT_EQ(page->cursor().shape(), Qt::SizeVerCursor);
    Press(10, map->Y(0));
    EXPECT_EQ(page->Graph().hoverCode, 96);
    // The pointer moves 15 pixels right and 40 down. Only the gain follows, by trunc(40 / sy)
    // tenths down, and the frequency stays at 252.
    Move(25, map->Y(0) + 40, Qt::LeftButton);
    EXPECT_EQ(doc.GetPeqGain(0, 2), -static_cast<int>(std::trunc(40 / map->sy)));
    EXPECT_EQ(doc.GetPeqFreq(0, 2), 252);
    Release(25, map->Y(0) + 40);
    EXPECT_EQ(page->Graph().hoverCode, 32);
}

TEST_F(EditingSheet, FrequencyStripMovesOnlyTheFrequency)
{
    // Selects band 1 through its gain button.
    QTest::mouseClick(Child<CStateButton>(page, "gainButton", 1), Qt::LeftButton);
    // oy + 360 x sy is the plot's bottom edge; 6 pixels below it lies the frequency strip, which
    // has hover code 33.
    const double y = map->oy + 360 * map->sy + 6;
    const double x = map->X(100);
    Move(x, y);
    EXPECT_EQ(page->Graph().hoverCode, 33);
    EXPECT_EQ(page->cursor().shape(), Qt::SizeHorCursor);
    Press(x, y);
    // The pointer moves 30 pixels right and 100 up. Only the frequency follows, by trunc(30 / sx)
    // grid points, and the gain stays at 0.
    Move(x + 30, y - 100, Qt::LeftButton);
    EXPECT_EQ(doc.GetPeqFreq(0, 1), 252 + static_cast<int>(std::trunc(30 / map->sx)));
    EXPECT_EQ(doc.GetPeqGain(0, 1), 0);
    Release(x + 30, y - 100);
}

TEST_F(EditingSheet, RightDragOnFrequencyStripSetsTheWidth)
{
    // Selects band 4 through its type button.
    QTest::mouseClick(Child<CStateButton>(page, "typeButton", 4), Qt::LeftButton);
    const double y = map->oy + 360 * map->sy + 6;
    const double x = map->X(100);
    Move(x, y);
    Press(x, y, Qt::RightButton);
    // A right press on the frequency strip gives code 98, and a release goes back to 33.
    EXPECT_EQ(page->Graph().hoverCode, 98);
    // 40 grid points to the right: ten width steps.
    Move(x + std::ceil(40 * map->sx), y, Qt::RightButton);
    // The default width index is 65. Four grid points make one width step, so 40 points give 75.
    EXPECT_EQ(doc.GetPeqWidth(0, 4), 75);
    EXPECT_EQ(Child<CStateButton>(page, "widthButton", 4)->text().toStdString(), FormatWidth(75, 0, display.showQ));
    Move(x, y, Qt::RightButton);
    // Returning to the start point gives 65 again, so the width follows the distance from the
    // press, not the sum of the moves.
    EXPECT_EQ(doc.GetPeqWidth(0, 4), 65);
    // Far right stops at the PEQ's widest index.
    Move(x + 300 * map->sx, y, Qt::RightButton);
    EXPECT_EQ(doc.GetPeqWidth(0, 4), 100);
    Release(x + 300 * map->sx, y, Qt::RightButton);
    EXPECT_EQ(page->Graph().hoverCode, 33);
    EXPECT_EQ(doc.GetPeqFreq(0, 4), 252);
}

TEST_F(EditingSheet, WheelChangesTheWidthOnlyWhileAHandleIsHeld)
{
    PlaceBand(5, 320, 30);
    Move(map->X(320), map->Y(30));
    // With no button held, the wheel leaves the width at its default of 65.
    Wheel(map->X(320), map->Y(30), 120, Qt::NoButton);
    EXPECT_EQ(doc.GetPeqWidth(0, 5), 65);
    Press(map->X(320), map->Y(30));
    Wheel(map->X(320), map->Y(30), 120, Qt::LeftButton);
    Wheel(map->X(320), map->Y(30), 120, Qt::LeftButton);
    // While the handle is held, each notch up lowers the width index by one, so two notches give
    // 63. A notch down raises it again.
    EXPECT_EQ(doc.GetPeqWidth(0, 5), 63);
    Wheel(map->X(320), map->Y(30), -120, Qt::LeftButton);
    EXPECT_EQ(doc.GetPeqWidth(0, 5), 64);
    Release(map->X(320), map->Y(30));
    // The wheel changes neither frequency nor gain.
    EXPECT_EQ(doc.GetPeqFreq(0, 5), 320);
    EXPECT_EQ(doc.GetPeqGain(0, 5), 30);
}

TEST_F(EditingSheet, GrabbingABandScrollsItsRowIntoView)
{
    // Band 7 is the eighth band, below the five rows shown at first.
    PlaceBand(7, 380, -60);
    Move(map->X(380), map->Y(-60));
    Press(map->X(380), map->Y(-60));
    // Grabbing it scrolls the rows to the last position, 3, which shows bands 4 to 8. Band 8 then
    // sits on row 4 and is lit.
    EXPECT_EQ(page->FirstBand(), 3);
    EXPECT_EQ(Child<QScrollBar>(page, "bandScroll")->value(), 3);
    EXPECT_EQ(Child<QLabel>(page, "rowNumber", 4)->text(), QStringLiteral("8"));
    EXPECT_EQ(Child<CStateButton>(page, "freqButton", 4)->CurrentLook().fill, MakeRgb(255, 255, 255));
    Release(map->X(380), map->Y(-60));
    SaveShot(*sheet, "editing_sheet_band8_selected.png");
}

// ---------------------------------------------------------------------------
// Response columns recomputed by a change

class ColumnWatch {
public:
    // Fills every column with a marker no real stage produces and marks it Valid.
    explicit ColumnWatch(ResponseTable& table) : t(table)
    {
        // Recomputes every column that is not Inactive with made-up stage values (frequency 300 +
        // c among them), then keeps each column's cell at grid point 300 as a marker. A later
        // change that recomputes the column will almost surely overwrite it.
        for (int c = 0; c < 24; ++c) {
            before[c] = t.State(c);
            if (before[c] == ColumnState::Inactive)
                continue;
            // Per the comment above, this also leaves the column Valid. A column the page
            // recomputes later can then only mean the page marked it first.
            t.ComputeStageResponse(c, 0, 300 + c, 30, 123, 0, false);
            marker[c] = t.Cell(c, 300);
        }
    }
    std::vector<int> Recomputed() const
    {
        // Lists the columns whose marker cell changed, in ascending order. Columns that were
        // Inactive when the watch began are never listed.
        std::vector<int> out;
        for (int c = 0; c < 24; ++c) {
            if (before[c] != ColumnState::Inactive && t.Cell(c, 300) != marker[c])
                out.push_back(c);
        }
        return out;
    }

private:
    ResponseTable& t;
    ColumnState before[24];
    float marker[24] = {};
};

TEST_F(EditingSheet, ChangesRecomputeOnlyTheColumnsTheyAffect)
{
    ResponseTable& t = page->Response();
    // Output 1's page: its stages and Output 2's crossover take part.
    for (int c = 0; c <= 9; ++c)
        EXPECT_EQ(t.State(c), ColumnState::Valid) << c;
    // Columns 10 to 15 and 16 are unused on this page, and 17 is Output 2's crossover.
    EXPECT_EQ(t.State(16), ColumnState::Inactive);
    EXPECT_EQ(t.State(17), ColumnState::Valid);
    EXPECT_EQ(t.State(10), ColumnState::Inactive);

    {
        ColumnWatch w(page->Response());
        // Flat on row 1 touches band 1 only: column 3. Bands start at column 2, so band b is
        // column b + 2.
        QTest::mouseClick(Child<QCheckBox>(page, "flatBox", 1), Qt::LeftButton);
        EXPECT_EQ(w.Recomputed(), (std::vector<int>{3}));
    }
    {
        ColumnWatch w(page->Response());
        // Band 6 is moved away from the stack first, so the drag below grabs it and not band 0.
        // This watch's result is not checked.
        PlaceBand(6, 330, 0); // separate the band first
    }
    {
        ColumnWatch w(page->Response());
        Drag(map->X(330), map->Y(0), map->X(340), map->Y(50));
        // Dragging band 6 recomputes only its own column, 8.
        EXPECT_EQ(w.Recomputed(), (std::vector<int>{8}));
    }
    {
        ColumnWatch w(page->Response());
        // Showing or hiding a band recomputes nothing.
        QTest::mouseClick(Child<QToolButton>(page, "showToggle", 2), Qt::LeftButton);
        // A delay step is included too: neither it nor hiding a band changes any column.
        QTest::keyClick(Child<QSlider>(page, "delayTrack"), Qt::Key_PageDown);
        EXPECT_TRUE(w.Recomputed().empty());
    }
    {
        // Output 2's page keeps a cache of its own: its stages and Output 1's crossover.
        sheet->SetActivePage(1);
        const ResponseTable& other = sheet->Page(1)->Response();
        for (int c = 0; c <= 9; ++c)
            EXPECT_EQ(other.State(c), ColumnState::Valid) << c;
        EXPECT_EQ(other.State(16), ColumnState::Valid);
        EXPECT_EQ(other.State(17), ColumnState::Inactive);
    }
}

// Runs work on the next modal dialog once it is up, then closes it.
void OnNextModal(std::function<void(QDialog*)> work)
{
    // The zero-time single shot runs on the next pass of the event loop. Until a modal QDialog
    // other than the sheet is up, it schedules itself again, so it waits through the clicks that
    // open the dialog.
    QTimer::singleShot(0, [work] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || qobject_cast<CUnitSheet*>(dlg)) {
            OnNextModal(work);
            return;
        }
        work(dlg);
        // The dialog is accepted only after work has changed the document, so the page sees the
        // change as the editor's result.
        dlg->accept();
    });
}

TEST_F(EditingSheet, EditorsMarkTheColumnsTheyMayHaveChanged)
{
    {
        // The editor's result is a high-pass frequency of 120, set straight in the document while
        // the dialog is open.
        OnNextModal([this](QDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Set Highpass Filter"));
            doc.SetHighPassFreq(120, 0);
        });
        ColumnWatch w(page->Response());
        // The click returns only after the dialog has closed, so the checks below see the page
        // after the edit.
        QTest::mouseClick(Child<CStateButton>(page, "highPassButton"), Qt::LeftButton);
        EXPECT_EQ(page->Graph().selectedStage, 1);
        // The high-pass edit marks columns 0 and 1 and selects stage 1.
        EXPECT_EQ(w.Recomputed(), (std::vector<int>{0, 1}));
        EXPECT_EQ(Child<CStateButton>(page, "highPassButton")->text().toStdString(),
                  FormatFrequency(120) + "  " + FormatSlope(6));
        // The attack list follows the new high-pass frequency: 120 gives index 12.
        EXPECT_EQ(Child<QComboBox>(page, "attackList")->currentIndex(), 12);
    }
    {
        OnNextModal([this](QDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("PEQ 3 filter settings"));
            doc.SetPeqGain(-45, 0, 2);
        });
        ColumnWatch w(page->Response());
        // The double click opens band 2's editor, titled with the band number as shown, "PEQ 3".
        DoubleClick(Child<CStateButton>(page, "freqButton", 2));
        EXPECT_EQ(page->Graph().selectedStage, 5);
        // Every band column and the other output's crossover: all but the crossover of this output.
        EXPECT_EQ(w.Recomputed(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 17}));
        EXPECT_EQ(Child<CStateButton>(page, "gainButton", 2)->text().toStdString(), FormatPeqGain(-45, 0));
    }
}

// ---------------------------------------------------------------------------
// Page controls

struct GainCase {
    // typed is what goes into the box. stored is the document's gain in tenths below +15 dB (150
    // is 0 dB), clamped to 30 to 450. shown is the box's text afterwards.
    const char* typed;
    int stored;
    const char* shown;
};
class GainEdit : public EditingSheet, public ::testing::WithParamInterface<GainCase> {};

TEST_P(GainEdit, TypedGainIsClampedAndEnterMovesToTheFader)
{
    const GainCase c = GetParam();
    // The same typing is checked on both outputs' gain boxes.
    for (int i = 0; i < 2; ++i) {
        QLineEdit* edit = Child<QLineEdit>(page, "gainEdit", i);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        // Return applies the value, moves the focus to that output's fader, and does not close the
        // sheet.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(Child<CFaderCtrl>(page, "fader", i)->hasFocus());
        EXPECT_TRUE(sheet->isVisible()); // Enter did not close the sheet
        EXPECT_EQ(doc.GetGain(i), c.stored);
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        // The fader's position is stored - 30. For example, 0 dB (150) sits at 120, and -3.2 dB
        // (182) at 152.
        EXPECT_EQ(Child<CFaderCtrl>(page, "fader", i)->GetPos(), c.stored - 30);
    }
}

// -3.25 dB becomes 150 + 32 = 182, the half tenth dropped. +20, -40 and 1e308 clamp to the ends.
// Text that is not a number leaves the default 0 dB.
INSTANTIATE_TEST_SUITE_P(Typed, GainEdit,
                         ::testing::Values(GainCase{"-3.25", 182, " -3.2dB"}, GainCase{"20", 30, "+12.0dB"},
                                           GainCase{"+20", 30, "+12.0dB"}, GainCase{"-40", 450, "-30.0dB"},
                                           GainCase{"abc", 150, " +0.0dB"}, GainCase{"1e308", 30, "+12.0dB"}));

TEST_F(EditingSheet, FaderMovesTheOutputGain)
{
    CFaderCtrl* fader1 = Child<CFaderCtrl>(page, "fader", 1);
    fader1->setFocus();
    QTest::keyClick(fader1, Qt::Key_End); // default position 120: 0 dB
    EXPECT_EQ(doc.GetGain(1), 150);
    QTest::keyClick(fader1, Qt::Key_PageDown);
    // Page Down moves the fader 10 positions, that is 1 dB quieter: 150 goes to 160, shown as -1.0
    // dB.
    EXPECT_EQ(doc.GetGain(1), 160);
    EXPECT_EQ(Child<QLineEdit>(page, "gainEdit", 1)->text().toStdString(), " -1.0dB");
}

// otherDelay is Output 2's delay, and startDelay is Output 1's before the edit. stored is Output
// 1's delay afterwards, which is also the track position.
struct DelayCase {
    int otherDelay;
    int startDelay;
    const char* typed; // nullptr: press Page Down on the track bar instead
    int stored;
};
class DelayEdit : public EditingSheet, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayEdit, TypedOrSteppedDelayKeepsThePairLimit)
{
    const DelayCase c = GetParam();
    doc.SetDelay(c.otherDelay, 1);
    doc.SetDelay(c.startDelay, 0);
    // The delays were set in the document directly, so the page's controls are refreshed before
    // editing.
    page->RefreshControls();
    QLineEdit* edit = Child<QLineEdit>(page, "delayEdit");
    QSlider* track = Child<QSlider>(page, "delayTrack");
    if (c.typed) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        // Enter applies the typed delay and moves the focus to the track bar.
        QTest::keyClick(edit, Qt::Key_Enter);
        EXPECT_TRUE(track->hasFocus());
    } else {
        track->setFocus();
        QTest::keyClick(track, Qt::Key_PageDown);
    }
    EXPECT_EQ(doc.GetDelay(0), c.stored);
    EXPECT_EQ(track->value(), c.stored);
    EXPECT_EQ(edit->text().toStdString(), FormatDelay(c.stored));
}

// Typing 1 alone stores 96. With the other output at 2000 it stores 38, so the two together stay
// at 2038. Stepping from 2030 ends at the same 2038. -5 stops at 0, and text that is not a number
// keeps 500.
INSTANTIATE_TEST_SUITE_P(Cases, DelayEdit,
                         ::testing::Values(DelayCase{2000, 0, "1", 38}, DelayCase{0, 0, "-5", 0},
                                           DelayCase{0, 2030, nullptr, 2038}, DelayCase{0, 0, "1", 96},
                                           DelayCase{0, 500, "x", 500}));

TEST_F(EditingSheet, MuteAndPolarityToggleOncePerClick)
{
    CStateButton* muteButton1 = Child<CStateButton>(page, "muteButton", 1);
    CStateButton* polarityButton0 = Child<CStateButton>(page, "polarityButton", 0);
    // Mute on Output 2 lights its own button full red. Output 1's mute stays red shaded by 64.
    QTest::mouseClick(muteButton1, Qt::LeftButton);
    EXPECT_EQ(doc.GetMute(1), 1);
    EXPECT_EQ(doc.GetInvert(1), 0);
    EXPECT_EQ(muteButton1->CurrentLook().fill, MakeRgb(255, 0, 0));
    EXPECT_EQ(Child<CStateButton>(page, "muteButton", 0)->CurrentLook().fill, ShadeColor(64, MakeRgb(255, 0, 0)));
    QTest::mouseClick(polarityButton0, Qt::LeftButton);
    EXPECT_EQ(doc.GetInvert(0), 1);
    EXPECT_EQ(polarityButton0->CurrentLook().fill, MakeRgb(255, 225, 87));
    EXPECT_EQ(polarityButton0->text(), QStringLiteral("Ø 180°"));
    // A double click is two clicks: the state ends as it began, after two sends.
    CountingSink sink;
    doc.SetParamSink(&sink);
    // Two double clicks are four clicks, each toggling and each sending the Gain group. That makes
    // four sends, with mute and polarity back where they were.
    DoubleClick(muteButton1);
    DoubleClick(Child<CStateButton>(page, "polarityButton", 1));
    doc.SetParamSink(nullptr);
    EXPECT_EQ(doc.GetMute(1), 1);
    EXPECT_EQ(doc.GetInvert(1), 0);
    EXPECT_EQ(sink.sent[ParamGroup::Gain], 4);
    SaveShot(*sheet, "editing_sheet_mute_polarity.png");
}

TEST_F(EditingSheet, BandRowsScrollAndTheHighlightFollowsTheBand)
{
    QScrollBar* bandScroll = Child<QScrollBar>(page, "bandScroll");
    EXPECT_TRUE(bandScroll->isVisible());
    // Eight bands in five rows give scroll positions 0 to 3.
    EXPECT_EQ(bandScroll->maximum(), 3);
    bandScroll->setValue(1);
    // At scroll position 1, row 2 shows band index 3.
    QTest::mouseClick(Child<CStateButton>(page, "gainButton", 2), Qt::LeftButton);
    EXPECT_EQ(page->Graph().selectedStage, 6); // band index 3, shown as band 4
    const ColorRef dim = ShadeColor(127, MakeRgb(255, 255, 255));
    for (int r = 0; r < 5; ++r) {
        const bool lit = r == 2;
        const ColorRef fill = Child<CStateButton>(page, "freqButton", r)->CurrentLook().fill;
        EXPECT_EQ(fill, lit ? MakeRgb(255, 255, 255) : dim) << r;
        // Only the lit row's type button gets a text colour of its own.
        EXPECT_EQ(Child<CStateButton>(page, "typeButton", r)->CurrentLook().text.isValid(), lit) << r;
    }
    EXPECT_EQ(Child<CStateButton>(page, "highPassButton")->CurrentLook().fill, dim);
    // Three Page Downs from 1 end at 3, the last position. Band index 3 then moves to row 0, and
    // the highlight goes with it.
    QTest::keyClick(bandScroll, Qt::Key_PageDown);
    QTest::keyClick(bandScroll, Qt::Key_PageDown);
    QTest::keyClick(bandScroll, Qt::Key_PageDown);
    EXPECT_EQ(page->FirstBand(), 3);
    EXPECT_EQ(Child<QLabel>(page, "rowNumber", 0)->text(), QStringLiteral("4"));
    EXPECT_EQ(Child<QLabel>(page, "rowNumber", 4)->text(), QStringLiteral("8"));
    EXPECT_EQ(Child<CStateButton>(page, "freqButton", 0)->CurrentLook().fill, MakeRgb(255, 255, 255));
    EXPECT_EQ(Child<CStateButton>(page, "freqButton", 2)->CurrentLook().fill, dim);
    SaveShot(*sheet, "editing_sheet_band4_selected.png");
}

TEST_F(EditingSheet, FewBandsHideTheScrollBar)
{
    // With five bands in use, every band fits in the rows. The sheet is reopened because the rows
    // are laid out when it is built.
    doc.SetPeqBandsInUse(5);
    Open();
    EXPECT_FALSE(Child<QScrollBar>(page, "bandScroll")->isVisible());
    EXPECT_EQ(Child<QLabel>(page, "rowNumber", 4)->text(), QStringLiteral("5"));
}

TEST_F(EditingSheet, LimiterListsFollowTheDocument)
{
    QComboBox* levelList = Child<QComboBox>(page, "levelList");
    QComboBox* attackList = Child<QComboBox>(page, "attackList");
    // Levels 0 to -20 dB, one per entry.
    EXPECT_EQ(levelList->count(), 21);
    EXPECT_EQ(levelList->itemText(0), QStringLiteral(" +0dB"));
    EXPECT_EQ(levelList->itemText(20), QStringLiteral(" -20dB"));
    EXPECT_EQ(Child<QComboBox>(page, "releaseList")->currentText(), QStringLiteral("Atk x16"));
    EXPECT_FALSE(attackList->isEnabled());
    // The selected index is stored as the limiter level: index 3 is level 3.
    levelList->setCurrentIndex(3);
    EXPECT_EQ(doc.GetLimiterLevel(0), 3);
    doc.SetHighPassFreq(100, 0);
    page->RefreshControls();
    // The attack index is refreshed from the high-pass frequency: 100 gives 14 and 110 gives 12.
    EXPECT_EQ(attackList->currentIndex(), 14);
    doc.SetHighPassFreq(110, 0);
    page->RefreshControls();
    EXPECT_EQ(attackList->currentIndex(), 12);
}

TEST_F(EditingSheet, ContextMenuCopiesAndPastesTheChannel)
{
    sheet->SetActivePage(1);
    COutputPage* page2 = sheet->Page(1);
    {
        // BuildContextMenu's menu is owned here and deleted at the end of the block.
        std::unique_ptr<QMenu> menu(page2->BuildContextMenu());
        // Copy and paste, then below a separator the graph's three views, and
        // below another the measurement's three entries.
        ASSERT_EQ(menu->actions().size(), 10);
        EXPECT_TRUE(menu->actions()[2]->isSeparator());
        EXPECT_TRUE(menu->actions()[6]->isSeparator());
        EXPECT_EQ(menu->actions()[7]->text(), QStringLiteral("Import Measurement..."));
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy Channel 2"));
        EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Paste Preset"));
        // Nothing has been copied yet, so paste is disabled and named for a preset.
        EXPECT_FALSE(menu->actions()[1]->isEnabled());
    }
    doc.SetGain(300, 0);
    {
        std::unique_ptr<QMenu> menu(page->BuildContextMenu());
        // Copies Output 1 after its gain was set to 300.
        menu->actions()[0]->trigger();
    }
    std::unique_ptr<QMenu> menu(page2->BuildContextMenu());
    // After a channel copy, paste names the target channel and is enabled.
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Paste to Channel 2"));
    ASSERT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    // Pasting brings Output 1's settings into Output 2, including the gain of 300. The high-pass
    // button is updated from the pasted values.
    EXPECT_EQ(doc.GetGain(1), 300);
    EXPECT_EQ(doc.GetHighPassFreq(1), 85);
    EXPECT_EQ(Child<CStateButton>(page2, "highPassButton")->text().toStdString(),
              FormatFrequency(85) + "  " + FormatSlope(6));
}

// ---------------------------------------------------------------------------
// Meters and temperature

QRgb MeterPixel(COutputPage* page, int i, int y)
{
    const QImage& img = Child<CMeterView>(page, "meter", i)->Shown();
    // Reads the middle column of the meter image as shown, at row y.
    return img.pixel(img.width() / 2, y);
}

struct LevelCase {
    int raw;
    int limiterLevel;
    int meterValue;
};
class Meters : public EditingSheet, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(Meters, LevelBelowTheLimiterThresholdShadesTheBarFromTheTop)
{
    const LevelCase c = GetParam();
    ScriptedReadings readings;
    // Output 1 reports c.raw and Output 2 reports 0. Output 2's limiter is at level 0, so its
    // reading is 126 dB below, silence.
    readings.levels = LevelReading{{c.raw, 0}};
    page->SetReadings(&readings);
    // The limiter levels are set before the tick, which reads them when it works out the meter
    // value. For example, raw 100 gives round(75) against 126 - 10 = 116, that is 41.
    doc.SetLimiterLevel(c.limiterLevel, 0);
    doc.SetLimiterLevel(0, 1);
    page->PollTick();
    EXPECT_EQ(page->MeterValue(0), c.meterValue);
    EXPECT_EQ(page->MeterValue(1), 126);

    const QImage& img = Child<CMeterView>(page, "meter", 0)->Shown();
    ASSERT_FALSE(img.isNull());
    // Pixels per dB over the bar: the image height less the 6 frame rows, spread over 48 dB.
    const double ppd = (img.height() - 6) / 48.0;
    // Values above 100 count as 100, and the shade never runs past the bar. So 126 darkens the
    // whole bar.
    const int shaded = static_cast<int>(std::min(std::min(c.meterValue, 100) * ppd, img.height() - 6.0));
    const QRgb top = MeterPixel(page, 0, 4);
    // The shade starts at row 3. The top row checked, 4, is under it only when more than a couple
    // of rows are shaded.
    if (shaded > 2) {
        EXPECT_LT(qRed(top), 140); // red zone under half-transparent black
        EXPECT_LT(qRed(MeterPixel(page, 0, 3 + shaded - 1)), 140);
    } else {
        EXPECT_EQ(qRed(top), 255);
    }
    // The row just below the shade must still be lit: red or green above 250, in whichever zone it
    // falls.
    if (shaded < img.height() - 6) {
        const QRgb lit = MeterPixel(page, 0, 3 + shaded + 1);
        EXPECT_GT(std::max({qRed(lit), qGreen(lit)}), 250);
    }
    // Output 2 at raw 0: shaded to the bottom.
    EXPECT_LT(qGreen(MeterPixel(page, 1, img.height() - 5)), 140);
}

INSTANTIATE_TEST_SUITE_P(Cases, Meters,
                         ::testing::Values(LevelCase{160, 3, 3}, LevelCase{255, 0, 0}, LevelCase{0, 0, 126},
                                           LevelCase{168, 0, 0}, LevelCase{100, 10, 41}));

struct TemperatureCase {
    int celsius;
    const char* value;
    const char* status;
    QColor background;
    QColor text;
};
class Temperature : public EditingSheet, public ::testing::WithParamInterface<TemperatureCase> {};

TEST_P(Temperature, TextAndWarningColours)
{
    const TemperatureCase c = GetParam();
    ScriptedReadings readings;
    // The two sensors report c - 3 and c. The page shows the larger one.
    readings.temperatures = TemperatureReading{{c.celsius - 3, c.celsius}};
    page->SetReadings(&readings);
    page->PollTick(); // the first tick asks for the temperature at once
    EXPECT_EQ(Child<QLabel>(page, "tempValue")->text().toStdString(), c.value);
    EXPECT_EQ(Child<QLabel>(page, "tempStatus")->text().toStdString(), c.status);
    for (QLabel* l : {Child<QLabel>(page, "tempValue"), Child<QLabel>(page, "tempStatus")}) {
        EXPECT_EQ(l->palette().color(QPalette::Window), c.background);
        EXPECT_EQ(l->palette().color(QPalette::WindowText), c.text);
    }
}

// The rows step through the warning scale at its borders. 59 is the last Normal, 60 Limiting, 66
// to 74 Hard Limiting, and 75 Shutdown!. From 66 on, the text turns white.
INSTANTIATE_TEST_SUITE_P(Cases, Temperature,
                         ::testing::Values(TemperatureCase{45, " 45°C", "Normal", QColor(0, 255, 0), Qt::black},
                                           TemperatureCase{51, " 51°C", "Normal", QColor(30, 250, 0), Qt::black},
                                           TemperatureCase{59, " 59°C", "Normal", QColor(190, 250, 0), Qt::black},
                                           TemperatureCase{60, " 60°C", "Limiting", QColor(210, 250, 0), Qt::black},
                                           TemperatureCase{66, " 66°C", "Hard Limiting", QColor(250, 190, 0),
                                                           Qt::white},
                                           TemperatureCase{74, " 74°C", "Hard Limiting", QColor(250, 30, 0), Qt::white},
                                           TemperatureCase{75, " 75°C", "Shutdown!", QColor(255, 0, 0), Qt::white}));

TEST_F(EditingSheet, OfflineTicksChangeNothing)
{
    // No unit on line: the link reports nothing and the displays stay as they were.
    EXPECT_EQ(Child<QLabel>(page, "tempValue")->text().toStdString(), "---°C");
    EXPECT_EQ(Child<QLabel>(page, "tempStatus")->text().toStdString(), "xxxx");
    EXPECT_EQ(Child<QLabel>(page, "tempValue")->palette().color(QPalette::Window), QColor(192, 192, 192));
    page->PollTick();
    // 60 and -10 are the page's values before any reading. The off-line tick leaves them, and the
    // labels, as they were.
    EXPECT_EQ(page->MeterValue(0), 60);
    EXPECT_EQ(page->Temperature(), -10);
    // The tick still counts toward the next temperature query.
    EXPECT_EQ(page->PollSchedule().TicksSinceTemperature(), 1);
    EXPECT_EQ(Child<QLabel>(page, "tempStatus")->text().toStdString(), "xxxx");
    // The first tick drew the meters and switched the timer to its fast period.
    EXPECT_FALSE(Child<CMeterView>(page, "meter", 0)->Shown().isNull());
    // After its first tick the timer runs every 15 ms. A page that has not ticked yet still has
    // the 500 ms first period.
    EXPECT_EQ(Child<QTimer>(page, "meterTimer")->interval(), 15);
    EXPECT_TRUE(Child<QTimer>(page, "meterTimer")->isActive());
    // Only the active page's timer runs: switching pages stops the first and starts the second.
    sheet->SetActivePage(1);
    EXPECT_FALSE(Child<QTimer>(page, "meterTimer")->isActive());
    EXPECT_TRUE(Child<QTimer>(sheet->Page(1), "meterTimer")->isActive());
    EXPECT_EQ(Child<QTimer>(sheet->Page(1), "meterTimer")->interval(), 500);
}

TEST_F(EditingSheet, Screenshots)
{
    ScriptedReadings readings;
    // One scripted source feeds both pages: Output 1 at raw 160 and Output 2 at raw 40. The
    // sensors read 58 and 61.
    readings.levels = LevelReading{{160, 40}};
    readings.temperatures = TemperatureReading{{58, 61}};
    page->SetReadings(&readings);
    doc.SetLimiterLevel(3, 0);
    PlaceBand(0, 150, 80);
    PlaceBand(1, 330, -90);
    // The type is set before band 2 is placed, so the redraw in PlaceBand shows it.
    doc.SetPeqType(1, 0, 2);
    PlaceBand(2, 90, 40);
    // Selects band 1, so its row and handle are drawn highlighted.
    QTest::mouseClick(Child<CStateButton>(page, "freqButton", 1), Qt::LeftButton);
    page->PollTick();
    SaveShot(*sheet, "editing_sheet_output1.png");
    sheet->SetActivePage(1);
    // Page 2 gets the readings once it is active, and ticks at once, so its meters and temperature
    // are filled before the shot.
    sheet->Page(1)->SetReadings(&readings);
    sheet->Page(1)->PollTick();
    SaveShot(*sheet, "editing_sheet_output2.png");
}

} // namespace
