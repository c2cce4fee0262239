// Shared widgets: colour arithmetic, bevels, palette, the fader's input rules,
// the read-only combo, the splash window and dialog-unit conversion.
#include "controls/bitmaps.h"
#include "controls/colour_helpers.h"
#include "controls/dialog_units.h"
#include "controls/display_palette.h"
#include "controls/fader_ctrl.h"
#include "controls/read_only_combo.h"
#include "controls/splash_wnd.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Saves a picture of a widget when KORVEL_SCREENSHOT_DIR is set (for looking at, not asserting).
void SaveShot(QWidget& w, const char* name)
{
    const QByteArray dir = qgetenv("KORVEL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QString::fromUtf8(dir) + "/" + name);
}

// ---- colour helpers -------------------------------------------------------

struct HlsCase {
    const char* what;
    ColorRef rgb;
    int h, l, s;
};

class RgbToHlsTest : public ::testing::TestWithParam<HlsCase> {};

TEST_P(RgbToHlsTest, MatchesWorkedValue)
{
    const HlsCase& c = GetParam();
    const std::uint32_t hls = RgbToHls(c.rgb);
    EXPECT_EQ(HueOf(hls), c.h) << c.what;
    EXPECT_EQ(LightnessOf(hls), c.l) << c.what;
    EXPECT_EQ(SaturationOf(hls), c.s) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedValues, RgbToHlsTest,
    ::testing::Values(HlsCase{"pure red", MakeRgb(255, 0, 0), 0, 128, 255},
                      HlsCase{"mid grey is achromatic with hue 170", MakeRgb(128, 128, 128), 170, 128, 0},
                      HlsCase{"black", MakeRgb(0, 0, 0), 170, 0, 0},
                      HlsCase{"white", MakeRgb(255, 255, 255), 170, 255, 0},
                      HlsCase{"pure green sits a third round", MakeRgb(0, 255, 0), 85, 128, 255},
                      HlsCase{"pure blue two thirds round", MakeRgb(0, 0, 255), 170, 128, 255},
                      // Raw hue -42 wraps to 215, raw -1 wraps to 0.
                      HlsCase{"magenta wraps a negative hue", MakeRgb(255, 0, 255), 215, 128, 255},
                      HlsCase{"red with a trace of blue wraps -1 to 0", MakeRgb(255, 0, 6), 0, 128, 255},
                      // Light colours use 512 - (max + min) as the saturation divisor.
                      HlsCase{"light pink", MakeRgb(255, 200, 200), 0, 228, 246}));

TEST(HlsToRgb, RoundTripsPrimariesAndGreysWithinAByte)
{
    // Pure red at lightness 128 and full saturation is where the integer
    // model reaches 256 for one channel; the result must still be pure red.
    for (ColorRef c : {MakeRgb(255, 0, 0), MakeRgb(0, 255, 0), MakeRgb(0, 0, 255), MakeRgb(128, 128, 128),
                       MakeRgb(255, 255, 255), MakeRgb(0, 0, 0)}) {
        EXPECT_EQ(HlsToRgb(RgbToHls(c)), c) << std::hex << c;
    }
}

TEST(ShadeColor, ScalesLightnessOnly)
{
    // Grey 200 has lightness 200; half of it is grey 100.
    EXPECT_EQ(ShadeColor(64, MakeRgb(200, 200, 200)), MakeRgb(100, 100, 100));
    // 128 keeps the colour; brightening white stays white (limited to 255).
    EXPECT_EQ(ShadeColor(128, MakeRgb(255, 0, 0)), MakeRgb(255, 0, 0));
    EXPECT_EQ(ShadeColor(186, MakeRgb(255, 255, 255)), MakeRgb(255, 255, 255));
    // Darkening keeps the hue: a darker red has no green or blue.
    const ColorRef dark = ShadeColor(64, MakeRgb(255, 0, 0));
    EXPECT_EQ(GreenOf(dark), 0);
    EXPECT_EQ(BlueOf(dark), 0);
    EXPECT_NEAR(RedOf(dark), 128, 1);
}

TEST(DrawBevel, FourRingsAndAFourteenPixelInterior)
{
    const ColorRef face = MakeRgb(0, 128, 255);
    for (bool raised : {true, false}) {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QRect r(0, 0, 20, 20);
        {
            QPainter p(&image);
            DrawBevel(p, r, face, raised);
        }
        EXPECT_EQ(r, QRect(3, 3, 14, 14));
        // Outer ring: dark grey top-left, black bottom-right.
        EXPECT_EQ(image.pixel(0, 0), qRgb(64, 64, 64));
        EXPECT_EQ(image.pixel(19, 19), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(19, 0), qRgb(0, 0, 0));
        // Ring 2 top-left and bottom-right, light and dark swap for sunken.
        const QColor light = ToQColor(ShadeColor(186, face));
        const QColor dark = ToQColor(ShadeColor(86, face));
        EXPECT_EQ(QColor(image.pixel(1, 1)), raised ? light : dark);
        EXPECT_EQ(QColor(image.pixel(18, 18)), raised ? dark : light);
        // Innermost ring (4) lies on the left rectangle's edge.
        EXPECT_EQ(QColor(image.pixel(3, 10)), ToQColor(ShadeColor(raised ? 146 : 114, face)));
        // Interior untouched.
        EXPECT_EQ(image.pixel(10, 10), qRgb(255, 255, 255));
    }
}

TEST(DisplayPalette, ColoursAndMeterScale)
{
    const CDisplayPalette& pal = DisplayPalette();
    EXPECT_EQ(&pal, &DisplayPalette());
    EXPECT_EQ(pal.Colour(0), QColor(255, 0, 0));
    EXPECT_EQ(pal.Colour(14), QColor(0, 0, 0));
    EXPECT_EQ(pal.Brush(10).color(), QColor(255, 255, 255));
    EXPECT_EQ(pal.Brush(15).style(), Qt::NoBrush);
    EXPECT_EQ(pal.Brush(16).color(), QColor(21, 141, 243));
    // Green to yellow to red, in 26 steps.
    EXPECT_EQ(pal.Brush(17).color(), QColor(10, 250, 0));
    EXPECT_EQ(pal.Brush(29).color(), QColor(250, 250, 0));
    EXPECT_EQ(pal.Brush(30).color(), QColor(250, 250, 0));
    EXPECT_EQ(pal.Brush(42).color(), QColor(250, 10, 0));
}

// ---- fader ----------------------------------------------------------------

// A gain fader as the PEQ editor sets it up: 0..450, 150 is 0 dB.
class FaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(120, 240);
        fader = new CFaderCtrl(&host, 1085);
        fader->move(20, 20);
        fader->SetChannelBitmap(MakeFaderChannelBitmap(), true, CFaderCtrl::kSampleColour, 0, 0);
        fader->SetThumbBitmap(MakeFaderThumbBitmap(false), MakeFaderThumbBitmap(true), true, MakeRgb(255, 0, 255));
        fader->SetRange(0, 450);
        fader->SetPos(100);
        fader->SetMargin(23, 0, 0, 0);
        fader->SetDefaultPos(150);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    void Press(Qt::MouseButton button, int y, Qt::MouseButtons held)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(31, y), fader->mapToGlobal(QPointF(31, y)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(fader, &e);
    }
    void Move(int y, Qt::MouseButtons held)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(31, y), fader->mapToGlobal(QPointF(31, y)), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(fader, &e);
    }
    void Release(Qt::MouseButton button, int y)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(31, y), fader->mapToGlobal(QPointF(31, y)), button,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(fader, &e);
    }
    void Wheel(int delta)
    {
        const QPointF at(31, 50);
        QWheelEvent e(at, fader->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(fader, &e);
    }

    QWidget host;
    CFaderCtrl* fader = nullptr;
};

TEST_F(FaderTest, TakesTheChannelSizeAndMapsPositionsOntoTheTravel)
{
    EXPECT_EQ(fader->size(), QSize(41, 197));
    // 197-pixel channel, 19-pixel thumb: 178 pixels of travel for 450 units,
    // thumb centre 9 pixels below the top at position 0.
    EXPECT_EQ(fader->PosToPixel(0), 9);
    EXPECT_EQ(fader->PosToPixel(450), 187);
    EXPECT_EQ(fader->PosToPixel(150), 68); // 9 + 59.33
    EXPECT_EQ(fader->PixelToPos(68), 149); // 59 * 450/178 = 149.2: the grid is coarser than a unit
    EXPECT_EQ(fader->PixelToPos(187), 450);
}

TEST_F(FaderTest, SetPosClampsAndSendsNothing)
{
    QSignalSpy moved(fader, &CFaderCtrl::faderMoved);
    QSignalSpy moving(fader, &CFaderCtrl::faderMoving);
    fader->SetPos(-5);
    EXPECT_EQ(fader->GetPos(), 0);
    fader->SetPos(999);
    EXPECT_EQ(fader->GetPos(), 450);
    EXPECT_EQ(moved.count() + moving.count(), 0);
}

struct KeyCase {
    Qt::Key key;
    int start;
    int expected;
};

TEST_F(FaderTest, KeysStepAndAlwaysReportTheMove)
{
    const KeyCase cases[] = {
        {Qt::Key_PageUp, 100, 90},
        {Qt::Key_PageDown, 100, 110},
        {Qt::Key_Home, 100, 150},
        {Qt::Key_End, 400, 150},
        {Qt::Key_Up, 100, 99},
        {Qt::Key_Left, 100, 99},
        {Qt::Key_Down, 100, 101},
        {Qt::Key_Right, 100, 101},
        // At the ends the position stays but the move is still reported.
        {Qt::Key_PageUp, 5, 0},
        {Qt::Key_Up, 0, 0},
        {Qt::Key_PageDown, 450, 450},
        {Qt::Key_Down, 450, 450},
    };
    fader->setFocus();
    for (const KeyCase& c : cases) {
        fader->SetPos(c.start);
        QSignalSpy moved(fader, &CFaderCtrl::faderMoved);
        QTest::keyClick(fader, c.key);
        EXPECT_EQ(fader->GetPos(), c.expected) << "key " << c.key << " from " << c.start;
        ASSERT_EQ(moved.count(), 1) << "key " << c.key;
        EXPECT_EQ(moved.at(0).at(0).toInt(), 1085);
        EXPECT_EQ(moved.at(0).at(1).toInt(), c.expected);
    }
}

TEST_F(FaderTest, WheelNotchUpMovesTowardsTheTopEvenWhenDisabled)
{
    QSignalSpy moved(fader, &CFaderCtrl::faderMoved);
    Wheel(120);
    EXPECT_EQ(fader->GetPos(), 99);
    Wheel(-240);
    EXPECT_EQ(fader->GetPos(), 101);
    fader->Enable(false);
    Wheel(120);
    EXPECT_EQ(fader->GetPos(), 100);
    fader->SetPos(0);
    Wheel(120);
    EXPECT_EQ(fader->GetPos(), 0);
    ASSERT_EQ(moved.count(), 4);
    EXPECT_EQ(moved.last().at(1).toInt(), 0);
}

TEST_F(FaderTest, DisabledFaderIgnoresKeysAndButtonsAndHidesTheThumb)
{
    fader->setFocus();
    fader->Enable(false);
    QSignalSpy moved(fader, &CFaderCtrl::faderMoved);
    QTest::keyClick(fader, Qt::Key_PageDown);
    Press(Qt::LeftButton, 180, Qt::LeftButton);
    Move(185, Qt::LeftButton);
    Release(Qt::LeftButton, 185);
    EXPECT_EQ(fader->GetPos(), 100);
    EXPECT_EQ(moved.count(), 0);
    // No thumb drawn: the thumb's index line is absent at the thumb's place.
    const QImage shot = fader->grab().toImage();
    const int y = fader->PosToPixel(100);
    EXPECT_NE(shot.pixelColor(31, y), QColor(0, 0, 0));
    fader->Enable(true);
    const QImage withThumb = fader->grab().toImage();
    EXPECT_NE(withThumb.pixelColor(31, y), shot.pixelColor(31, y));
}

TEST_F(FaderTest, FirstClickOnlyFocusesThenClicksBesideTheThumbStep)
{
    QWidget other(&host);
    other.setFocusPolicy(Qt::StrongFocus);
    other.setGeometry(80, 20, 20, 20);
    other.show();
    other.setFocus();
    ASSERT_FALSE(fader->hasFocus());
    QSignalSpy moving(fader, &CFaderCtrl::faderMoving);
    QSignalSpy moved(fader, &CFaderCtrl::faderMoved);
    const int below = fader->PosToPixel(100) + 40;

    Press(Qt::LeftButton, below, Qt::LeftButton);
    Release(Qt::LeftButton, below);
    EXPECT_TRUE(fader->hasFocus());
    EXPECT_EQ(fader->GetPos(), 100);
    EXPECT_EQ(moving.count(), 0);

    Press(Qt::LeftButton, below, Qt::LeftButton);
    EXPECT_EQ(fader->GetPos(), 110);
    EXPECT_EQ(moving.count(), 1);
    // Holding the button and moving keeps stepping by 10.
    Move(below + 1, Qt::LeftButton);
    EXPECT_EQ(fader->GetPos(), 120);
    Release(Qt::LeftButton, below + 1);
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last().at(1).toInt(), 120);

    // Above the thumb with the right button: fine steps of 1 upwards.
    const int above = fader->PosToPixel(120) - 40;
    Press(Qt::RightButton, above, Qt::RightButton);
    EXPECT_EQ(fader->GetPos(), 119);
    Move(above - 1, Qt::RightButton);
    EXPECT_EQ(fader->GetPos(), 118);
    Release(Qt::RightButton, above - 1);
}

TEST_F(FaderTest, DoubleClickBesideTheThumbStepsLikeAClick)
{
    fader->setFocus();
    const int below = fader->PosToPixel(100) + 40;
    // What the window system delivers for a double click: press, release,
    // double-click, release. Both button-downs act.
    Press(Qt::LeftButton, below, Qt::LeftButton);
    Release(Qt::LeftButton, below);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(31, below), fader->mapToGlobal(QPointF(31, below)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fader, &dbl);
    Release(Qt::LeftButton, below);
    EXPECT_EQ(fader->GetPos(), 120);
}

TEST_F(FaderTest, DraggingTheThumbFollowsThePointerWithinTheTravel)
{
    fader->setFocus();
    QSignalSpy moving(fader, &CFaderCtrl::faderMoving);
    QSignalSpy moved(fader, &CFaderCtrl::faderMoved);
    const int grab = fader->PosToPixel(100) + 2; // on the thumb, 2 pixels below centre
    Press(Qt::LeftButton, grab, Qt::LeftButton);
    EXPECT_EQ(fader->GetPos(), 100); // grabbing does not move it
    Move(grab + 30, Qt::LeftButton);
    EXPECT_EQ(fader->GetPos(), fader->PixelToPos(fader->PosToPixel(100) + 30));
    EXPECT_EQ(moving.count(), 1);
    Move(grab + 500, Qt::LeftButton); // far below: stops at the end of the travel
    EXPECT_EQ(fader->GetPos(), 450);
    Move(grab - 500, Qt::LeftButton);
    EXPECT_EQ(fader->GetPos(), 0);
    Release(Qt::LeftButton, grab - 500);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(1).toInt(), 0);
}

TEST_F(FaderTest, FocusSwapsTheThumbImage)
{
    fader->SetPos(150);
    QWidget other(&host);
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.setFocus();
    const int y = fader->PosToPixel(150);
    const QColor idle = fader->grab().toImage().pixelColor(31, y);
    fader->setFocus();
    const QColor active = fader->grab().toImage().pixelColor(31, y);
    EXPECT_EQ(idle, QColor(0, 0, 0));
    EXPECT_EQ(active, QColor(220, 0, 0));
    SaveShot(host, "fader.png");
}

// ---- read-only combo ------------------------------------------------------

TEST(ReadOnlyCombo, DisabledKeepsNormalTextColoursAndCannotOpen)
{
    QWidget host;
    auto* combo = new CReadOnlyCombo(&host);
    combo->addItems({"PEQ", "Low Shelf", "High Shelf"});
    combo->setCurrentIndex(1);
    combo->setGeometry(10, 10, 150, 24);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    combo->setEnabled(false);
    const QPalette pal = combo->palette();
    EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::ButtonText), pal.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::Text), pal.color(QPalette::Active, QPalette::Text));
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_FALSE(combo->view()->isVisible());
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->setEnabled(true);
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
}

// ---- splash ---------------------------------------------------------------

TEST(SplashWnd, ShowsCentredForFiveSecondsAndClosesOnAClick)
{
    QPointer<CSplashWnd> splash = new CSplashWnd(kSplashBitmapId, 5000);
    ASSERT_TRUE(splash->Create());
    EXPECT_EQ(splash->size(), QSize(520, 320));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->geometry().center(),
              QRect(screen.topLeft() + QPoint((screen.width() - 520) / 2, (screen.height() - 320) / 2), QSize(520, 320))
                  .center());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->IsTimerActive());
    EXPECT_EQ(splash->DurationMs(), 5000);
    SaveShot(*splash, "splash.png");

    // A click on another window leaves it.
    QWidget mainWindow;
    mainWindow.resize(200, 100);
    mainWindow.show();
    QTest::mouseClick(&mainWindow, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(splash.isNull());

    QTest::mouseClick(splash.data(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

TEST(SplashWnd, ItsTimerClosesIt)
{
    // A zero display time: the timer fires on the next pass of the event loop.
    QPointer<CSplashWnd> splash = new CSplashWnd(kSplashBitmapId, 0);
    ASSERT_TRUE(splash->Create());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

TEST(SplashWnd, AKeyClosesItAndAnUnknownPictureShowsNothing)
{
    QPointer<CSplashWnd> splash = new CSplashWnd(kSplashBitmapId, 5000);
    ASSERT_TRUE(splash->Create());
    QTest::keyClick(splash.data(), Qt::Key_Space);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());

    auto* missing = new CSplashWnd(9999, 5000);
    EXPECT_FALSE(missing->Create());
    EXPECT_FALSE(missing->isVisible());
    delete missing;
}

// ---- dialog units ---------------------------------------------------------

TEST(DialogUnits, ConvertsEachFieldWithARoundingMulDiv)
{
    // Base units 6 x 13, those of "MS Shell Dlg" 8 at 96 dpi.
    const DialogBaseUnits units{6, 13};
    // "Done" at 243,103 (50x14): 364.5 -> 365, 167.4 -> 167, 75, 22.75 -> 23.
    EXPECT_EQ(DluRectToPixels(243, 103, 50, 14, units), QRect(365, 167, 75, 23));
    // The crossover dialog's etched frame, 7,7 (296x121).
    EXPECT_EQ(DluRectToPixels(7, 7, 296, 121, units), QRect(11, 11, 444, 197));
    EXPECT_EQ(MulDivRound(-3, 1, 2), -2); // halves round away from zero
    EXPECT_EQ(MulDivRound(5, 1, 0), -1);
}

TEST(DialogUnits, BaseUnitsFollowTheFontAndPlaceChildren)
{
    QWidget dialog;
    CDialogLayout layout(&dialog);
    const DialogBaseUnits units = layout.Units();
    // The 52-letter average of a sans-serif dialog font: a few pixels wide,
    // and a character cell taller than it is wide.
    EXPECT_GE(units.x, 4);
    EXPECT_LE(units.x, 10);
    EXPECT_GT(units.y, units.x);
    QFont big = dialog.font();
    big.setPixelSize(dialog.font().pixelSize() * 2);
    EXPECT_GT(BaseUnitsOfFont(big).x, units.x);

    auto* child = layout.Place(new QWidget(&dialog), 77, 32, 45, 15);
    EXPECT_EQ(child->geometry(), DluRectToPixels(77, 32, 45, 15, units));
    layout.SetClientSize(310, 135);
    EXPECT_EQ(dialog.size(), DluSizeToPixels(310, 135, units));
}

} // namespace
