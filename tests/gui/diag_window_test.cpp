// The service tool's window, offscreen: meter pictures pixel by pixel,
// blanking by the fault flags, the status list and its red state, the error
// list, the field texts and colours, Connect with a real click, the port
// list, the stored port and a report save that fails out loud.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>

#include <cmath>

#include "base/unit_type.h"
#include "controls/network_port_entry.h"
#include "core/diag_fake_unit.h"
#include "diag/core/day_log.h"
#include "diag/diag_meters.h"
#include "diag/korvel_diag_app.h"
#include "diag/korvel_diag_dlg.h"
#include "diag/network_port_dlg.h"
#include "support/ser2net_process.h"
#include "support/unitsim_process.h"

namespace {

constexpr QRgb kRed = 0xFFFF4040;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kAzure = 0xFF00A4FF;

bool Covered(QRgb shown, QRgb base)
{
    // Half-transparent black over the base colour halves every channel.
    const auto half = [](int c) { return c / 2; };
    return std::abs(qRed(shown) - half(qRed(base))) <= 2 && std::abs(qGreen(shown) - half(qGreen(base))) <= 2 &&
           std::abs(qBlue(shown) - half(qBlue(base))) <= 2;
}

// ---- meter pictures ----------------------------------------------------------

// 20 x 246: inner 16 x 240, so one dB of the level scale is exactly 5 pixels.
const QSize kMeterSize(20, 246);

TEST(DiagMeters, BackgroundBandsAndGrid)
{
    const QImage level = BuildMeterBackground(MeterKind::Level, kMeterSize);
    EXPECT_EQ(level.pixel(0, 0), 0xFF000000u); // black frame
    EXPECT_EQ(level.pixel(10, 3), kRed);       // 6 dB of red from the top
    EXPECT_EQ(level.pixel(10, 3 + 27), kRed);
    EXPECT_EQ(level.pixel(10, 3 + 31), 0xFFFFFF00u);    // then 6 dB of yellow
    EXPECT_EQ(level.pixel(10, 3 + 61), kGreen);         // then green
    EXPECT_EQ(level.pixel(10, 3 * 5 + 2), 0xFF404040u); // grid every 3 dB at k x step + 2
    EXPECT_EQ(level.pixel(10, 45 * 5 + 2), 0xFF404040u);
    EXPECT_EQ(level.pixel(10, 48 * 5 + 2), kGreen); // no line at the bottom edge

    const QImage temperature = BuildMeterBackground(MeterKind::Temperature, kMeterSize);
    EXPECT_EQ(temperature.pixel(10, 3 + 5), kRed);
    EXPECT_EQ(temperature.pixel(10, 3 + 12 * 5 + 5), 0xFFFFFF00u); // yellow after 5 steps of 12 px
    EXPECT_EQ(temperature.pixel(10, 3 + 12 * 10), kGreen);
    EXPECT_EQ(temperature.pixel(10, 3 + 12 * 17), kAzure); // the base below the bands
}

struct LevelPixelCase {
    float level;
    bool blanked;
    int coveredRows; // rows from the top of the inner rectangle that are covered
};

class DiagLevelMeter : public ::testing::TestWithParam<LevelPixelCase> {};

TEST_P(DiagLevelMeter, CoverReachesTheLevel)
{
    const LevelPixelCase& c = GetParam();
    const QImage background = BuildMeterBackground(MeterKind::Level, kMeterSize);
    const QImage image = DrawLevelMeterImage(background, c.level, c.blanked);
    const QRect inner = MeterInnerRect(kMeterSize);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        const bool covered = y - inner.top() < c.coveredRows;
        const QRgb base = background.pixel(8, y);
        if (covered) {
            ASSERT_TRUE(Covered(image.pixel(8, y), base)) << "row " << y;
        } else {
            ASSERT_EQ(image.pixel(8, y), base) << "row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DiagLevelMeter,
                         ::testing::Values(LevelPixelCase{0.0f, false, 0},     // the whole scale shows
                                           LevelPixelCase{12.0f, false, 60},   // 12 dB down
                                           LevelPixelCase{48.0f, false, 240},  // all covered
                                           LevelPixelCase{115.0f, false, 240}, // below the scale
                                           LevelPixelCase{-4.0f, false, 0},
                                           LevelPixelCase{0.0f, true, 240})); // a fault hides it

// A meter that follows readings by changing only the rows between the old
// and the new edge of its cover ends with the picture drawn afresh for the
// last reading, whichever way the levels moved.
TEST(DiagMeters, MeterFollowingReadingsMatchesAFreshPicture)
{
    const QImage background = BuildMeterBackground(MeterKind::Level, kMeterSize);
    const int H = MeterInnerRect(kMeterSize).height();
    const std::vector<std::pair<float, bool>> readings = {
        {12.0f, false}, {30.0f, false}, {3.0f, false},  {3.0f, false},   {0.0f, false}, {48.0f, false},
        {20.0f, true},  {20.0f, false}, {-4.0f, false}, {115.0f, false}, {0.5f, false}, {7.0f, false}};
    CMeterCtrl meter(0, nullptr);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const auto [level, blanked] = readings[i];
        meter.SetCover(background, LevelCoverRows(H, level, blanked));
        ASSERT_EQ(meter.Image(), DrawLevelMeterImage(background, level, blanked)) << "reading " << i;
    }
    // A picture set whole (the lost unit's blank meter) is not patched:
    // the next reading draws the meter afresh.
    meter.SetImage(DrawBlankMeterImage(background));
    meter.SetCover(background, LevelCoverRows(H, 9.0f, false));
    EXPECT_EQ(meter.Image(), DrawLevelMeterImage(background, 9.0f, false));
    // A background of another size (the window scaled) starts over too.
    const QImage larger = BuildMeterBackground(MeterKind::Level, kMeterSize + QSize(4, 20));
    const int largerH = MeterInnerRect(larger.size()).height();
    meter.SetCover(larger, LevelCoverRows(largerH, 9.0f, false));
    EXPECT_EQ(meter.Image(), DrawLevelMeterImage(larger, 9.0f, false));
}

// What reaches the screen after readings that repaint only the rows that
// changed is the meter's whole picture, not a mix of old and new.
TEST(DiagMeters, ScreenShowsTheMeterAfterPartialRepaints)
{
    QWidget window;
    window.resize(kMeterSize + QSize(40, 40));
    auto* meter = new CMeterCtrl(0, &window);
    meter->setGeometry(QRect(QPoint(10, 10), kMeterSize + QSize(2, 2)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage background = BuildMeterBackground(MeterKind::Level, meter->ClientSize());
    const int H = MeterInnerRect(background.size()).height();
    const QRect onWindow(meter->mapTo(&window, meter->contentsRect().topLeft()), meter->ClientSize());
    for (const float level : {12.0f, 30.0f, 3.0f, 40.0f, 0.0f, 21.0f}) {
        meter->SetCover(background, LevelCoverRows(H, level, false));
        QCoreApplication::processEvents();
        const QImage screen =
            window.screen()
                ->grabWindow(window.winId(), onWindow.x(), onWindow.y(), onWindow.width(), onWindow.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen, meter->Image().convertToFormat(QImage::Format_RGB32)) << "level " << level;
    }
}

TEST(DiagMeters, ModulationCoversFromTheTop)
{
    const QImage background = BuildMeterBackground(MeterKind::Modulation, kMeterSize);
    const QRect inner = MeterInnerRect(kMeterSize);
    // 75 %: a quarter of 240 rows covered.
    const QImage image = DrawModulationMeterImage(background, 75.0f, false);
    EXPECT_TRUE(Covered(image.pixel(8, inner.top() + 59), background.pixel(8, inner.top() + 59)));
    EXPECT_EQ(image.pixel(8, inner.top() + 61), background.pixel(8, inner.top() + 61));
    const QImage blanked = DrawModulationMeterImage(background, 75.0f, true);
    EXPECT_TRUE(Covered(blanked.pixel(8, inner.bottom()), kGreen));
    const QImage over = DrawModulationMeterImage(background, 140.0f, false);
    EXPECT_EQ(over.pixel(8, inner.top()), kRed);
}

TEST(DiagMeters, TemperatureWedgePointsAtTheValue)
{
    const QImage background = BuildMeterBackground(MeterKind::Temperature, kMeterSize);
    const QRect inner = MeterInnerRect(kMeterSize);
    const int W = inner.width();
    // 50 degrees C: the wedge's point is 120 rows above the bottom, at the
    // left edge; at the right edge it is open W rows either side.
    const QImage image = DrawTemperatureMeterImage(background, 50.0f);
    const int tip = inner.top() + inner.height() - 120;
    const int right = inner.right();
    EXPECT_EQ(image.pixel(right, tip), background.pixel(right, tip));
    EXPECT_EQ(image.pixel(right, tip - W + 3), background.pixel(right, tip - W + 3));
    EXPECT_TRUE(Covered(image.pixel(right, tip - W - 3), background.pixel(right, tip - W - 3)));
    EXPECT_TRUE(Covered(image.pixel(right, tip + W + 3), background.pixel(right, tip + W + 3)));
    EXPECT_TRUE(Covered(image.pixel(inner.left() + 1, tip - 4), background.pixel(inner.left() + 1, tip - 4)));
    EXPECT_TRUE(
        Covered(image.pixel(inner.left() + 1, inner.top() + 5), background.pixel(inner.left() + 1, inner.top() + 5)));

    // 0 degrees: the wedge points at the bottom of the scale.
    const QImage cold = DrawTemperatureMeterImage(background, 0.0f);
    EXPECT_EQ(cold.pixel(right, inner.bottom() - 2), kAzure);
    EXPECT_TRUE(Covered(cold.pixel(right, inner.bottom() - W - 3), kAzure));
    EXPECT_TRUE(Covered(cold.pixel(right, inner.top() + 10), kRed));
}

// ---- the window ------------------------------------------------------------

class DiagWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.SetPort(&port);
        ResetDiagnosticLinkValues(link);
        link.SetPortIndex(1);
        unit.baud = 0;
        unit.AttachTo(port);
        dlg = std::make_unique<CKorvelDiagDlg>(link);
        // Ticks are driven by the test, not by the clock.
        dlg->PollTimer().stop();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void TearDown() override { dlg.reset(); }

    QString Text(int id) const { return qobject_cast<QLabel*>(dlg->Control(id))->text(); }
    QListWidget* StatusList() const { return qobject_cast<QListWidget*>(dlg->Control(IDC_STATUS_LIST)); }
    QTreeWidget* ErrorList() const { return qobject_cast<QTreeWidget*>(dlg->Control(IDC_ERROR_LIST)); }
    QStringList StatusLines() const
    {
        QStringList lines;
        for (int i = 0; i < StatusList()->count(); ++i)
            lines << StatusList()->item(i)->text();
        return lines;
    }
    QRgb MeterPixelNearBottom(int id) const
    {
        const QImage& image = dlg->Meter(id)->Image();
        const QRect inner = MeterInnerRect(image.size());
        return image.pixel(inner.left() + inner.width() / 2, inner.bottom() - 1);
    }
    void ClickConnect() { QTest::mouseClick(qobject_cast<QPushButton*>(dlg->Control(IDC_CONNECT)), Qt::LeftButton); }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link{kDiagnosticLink};
    DiagFakeUnit unit;
    std::unique_ptr<CKorvelDiagDlg> dlg;
};

TEST_F(DiagWindow, BeforeAnyConnect)
{
    dlg->PollTick();
    EXPECT_EQ(StatusLines(), QStringList{"No Connection"});
    ASSERT_EQ(ErrorList()->topLevelItemCount(), 1);
    EXPECT_EQ(ErrorList()->topLevelItem(0)->text(0), "No Errors");
    EXPECT_FALSE(ErrorList()->topLevelItem(0)->icon(0).isNull());
    // Levels and modulation start fully covered (100 dB down, 0 %).
    EXPECT_TRUE(Covered(MeterPixelNearBottom(IDC_LEVEL_METER_1), kGreen));
    EXPECT_TRUE(Covered(MeterPixelNearBottom(IDC_LEVEL_METER_2), kGreen));
    EXPECT_TRUE(Covered(MeterPixelNearBottom(IDC_MODULATION_METER), kGreen));
    // The temperature wedge points at the bottom: open at the right, low down.
    const QImage& t = dlg->Meter(IDC_TEMPERATURE_METER)->Image();
    const QRect inner = MeterInnerRect(t.size());
    EXPECT_EQ(t.pixel(inner.right(), inner.bottom() - 1), kAzure);
    EXPECT_TRUE(Covered(t.pixel(inner.right(), inner.top() + 2), kRed));
    EXPECT_EQ(Text(IDC_SOFTWARE_A), "");
    EXPECT_EQ(Text(IDC_SOFTWARE_B), "");
    EXPECT_EQ(Text(IDC_TEMPERATURE_TEXT), QString::fromUtf8("0°C"));
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_TRUE(dlg->grab().save(QStringLiteral("/tmp/diag_before_connect.png")));
}

TEST_F(DiagWindow, PortThatCannotOpenIsToldWithItsReason)
{
    port.SetOpenError(PortError::Busy);
    QString text;
    QString detail;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            detail = box->informativeText();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    ClickConnect();
    EXPECT_EQ(text, QStringLiteral("Cannot Open this COM port !"));
    EXPECT_TRUE(detail.contains(QStringLiteral("in use by another program"))) << detail.toStdString();
    EXPECT_EQ(Text(IDC_SOFTWARE_A), "Unit Not Found");
}

TEST_F(DiagWindow, PortListHoldsSixteenPortsAndTheStoredChoice)
{
    auto* list = qobject_cast<QComboBox*>(dlg->Control(IDC_PORT_LIST));
    ASSERT_EQ(list->count(), 17);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(list->itemText(i).startsWith(QStringLiteral("COM %1").arg(i + 1))) << i;
    EXPECT_EQ(list->itemText(16), QStringLiteral("Network"));
    EXPECT_EQ(list->currentIndex(), 1);
}

TEST_F(DiagWindow, ConnectByClickShowsTheUnitAndUsesTheChosenPort)
{
    auto* list = qobject_cast<QComboBox*>(dlg->Control(IDC_PORT_LIST));
    list->setCurrentIndex(4);
    ClickConnect();
    EXPECT_EQ(link.PortIndex(), 4);
    EXPECT_EQ(port.PortIndex(), 4);
    EXPECT_EQ(Text(IDC_SOFTWARE_A), " KV DSP 1.10");
    EXPECT_EQ(Text(IDC_SOFTWARE_B), " Hardware=2-1. File= 133");
    EXPECT_EQ(Text(IDC_AMPLIFIER_NAME), " Stage Left");

    // Without a unit: "Unit Not Found" and an empty second line.
    unit.baud = 57600;
    ClickConnect();
    EXPECT_EQ(Text(IDC_SOFTWARE_A), "Unit Not Found");
    EXPECT_EQ(Text(IDC_SOFTWARE_B), "");
    EXPECT_FALSE(port.IsOpen());
}

struct FlagCase {
    std::uint8_t low;
    std::uint8_t high;
    QStringList lines;
    bool blanked;
};

class DiagWindowFlags : public DiagWindow, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(DiagWindowFlags, StatusListColourAndBlanking)
{
    const FlagCase& c = GetParam();
    unit.levels = {200, 200}; // full scale on both outputs
    unit.status = {0, 0, 100, c.low, c.high};
    ClickConnect();
    // The levels are drawn before the status is read: the second tick shows
    // them with the flags of the first.
    dlg->PollTick();
    dlg->PollTick();
    EXPECT_EQ(StatusLines(), c.lines);
    const QColor base = StatusList()->palette().color(QPalette::Base);
    if (c.low == 0 && c.high == 0) {
        EXPECT_EQ(base, QColor(255, 255, 128));
    } else {
        EXPECT_EQ(base, QColor(255, 64, 64));
        EXPECT_EQ(StatusList()->palette().color(QPalette::Text), QColor(Qt::white));
    }
    EXPECT_EQ(Covered(MeterPixelNearBottom(IDC_LEVEL_METER_1), kGreen), c.blanked);
    EXPECT_EQ(Covered(MeterPixelNearBottom(IDC_LEVEL_METER_2), kGreen), c.blanked);
    EXPECT_EQ(Covered(MeterPixelNearBottom(IDC_MODULATION_METER), kGreen), c.blanked);
}

INSTANTIATE_TEST_SUITE_P(Flags, DiagWindowFlags,
                         ::testing::Values(FlagCase{0x00, 0x00, {"Amplifier OK"}, false},
                                           FlagCase{0x10, 0x00, {"Temperature Sensor #1 Warning"}, false},
                                           FlagCase{0x01, 0x00, {"Over Modulation Protection On"}, true},
                                           FlagCase{0x00, 0x08, {}, true}, // bit 11: a fault without a line of its own
                                           FlagCase{0x41,
                                                    0x04,
                                                    {"Over Modulation Protection On", "Mains Low Voltage Warning",
                                                     "General Amplifier FAILURE !!"},
                                                    true}));

TEST_F(DiagWindow, FieldTextsAndTheUnitPresetColours)
{
    unit.presets[2] = "Flown Subs";
    unit.settings = {34, 228 - 128, 99, 65, 100, 1, 3};
    unit.temperatures = {44, 57};
    unit.SetOnTimes(3725, 3600, 12, 91);
    ClickConnect();
    dlg->PollTick();
    EXPECT_EQ(Text(IDC_GAIN_TRIM), "-6dB");
    EXPECT_EQ(Text(IDC_CALIBRATION_1), "+0.0dB");
    EXPECT_EQ(Text(IDC_CALIBRATION_2), "-0.1dB");
    EXPECT_EQ(Text(IDC_LEVEL_REF_1), "-3.5dB");
    EXPECT_EQ(Text(IDC_STANDBY), " Standby");
    EXPECT_EQ(Text(IDC_TEMPERATURE_TEXT), QString::fromUtf8("57°C"));
    EXPECT_EQ(Text(IDC_TOTAL_ON_TIME), " 1 : 02 : 05");
    EXPECT_EQ(Text(IDC_CURRENT_ON_TIME), " 0 : 02 : 05");
    EXPECT_EQ(Text(IDC_POWER_CYCLES), " 12 Cycles");
    EXPECT_EQ(Text(IDC_MAX_TEMPERATURE), QString::fromUtf8(" 91°C"));
    EXPECT_EQ(Text(IDC_UNIT_PRESET), " Flown Subs");
    QWidget* preset = dlg->Control(IDC_UNIT_PRESET);
    EXPECT_EQ(preset->palette().color(QPalette::Window), QColor(64, 64, 255));
    EXPECT_EQ(preset->palette().color(QPalette::WindowText), QColor(Qt::white));

    // Trim 40 is no attenuation; preset 0 names nothing, in the plain colours.
    unit.settings = {40, 100, 100, 100, 100, 0, 0};
    for (int i = 0; i < 201; ++i)
        dlg->PollTick();
    EXPECT_EQ(Text(IDC_GAIN_TRIM), "+0dB");
    EXPECT_EQ(Text(IDC_STANDBY), " Normal");
    EXPECT_EQ(Text(IDC_UNIT_PRESET), "");
    EXPECT_EQ(preset->palette().color(QPalette::Window), QColor(255, 255, 128));
}

TEST_F(DiagWindow, ErrorListNewestFirstWithItsColumns)
{
    unit.SetRecord(0, {3, 1200, 1200, 5, 60, 62, 100, 52, 1, 1});
    unit.SetRecord(1, {7, 5400, 3661, 9, 78, 83, 143, 37, 2, 4});
    unit.SetRecord(2, {1, 300, 300, 9, 40, 41, 20, 40, 2, 1});
    ClickConnect();
    QTreeWidget* list = ErrorList();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Error 7");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Error 3");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Error 1");
    const QStringList expected{"Error 7",
                               "4",
                               " 1 : 30 : 00",
                               " 1 : 01 : 01",
                               "9",
                               QString::fromUtf8("78°C"),
                               QString::fromUtf8("83°C"),
                               "100%",
                               "-3dB",
                               "2"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(list->topLevelItem(0)->text(c), expected[c]) << c;
    EXPECT_EQ(list->headerItem()->text(1), "Occurance");
    const int u = (list->width() - 5) / 20;
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(list->columnWidth(c), 2 * u) << c;
}

TEST_F(DiagWindow, ConnectedLookGrabbed)
{
    unit.amplifierName = "Caf\xE9 Nord";
    unit.presets[1] = "Main L";
    unit.levels = {150, 120};
    unit.temperatures = {48, 61};
    unit.settings = {37, 85, 100, 95, 100, 0, 2};
    unit.status = {0, 0, 80, 0x10, 0};
    unit.SetOnTimes(90061, 86400, 12, 88);
    unit.SetRecord(0, {7, 3600, 61, 12, 45, 47, 100, 37, 2, 3});
    unit.SetRecord(1, {3, 90061, 7200, 11, 30, 31, 143, 40, 1, 1});
    ClickConnect();
    dlg->PollTick();
    EXPECT_EQ(Text(IDC_AMPLIFIER_NAME), QString::fromUtf8(" Café Nord"));
    const QImage shot = dlg->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral("/tmp/diag_connected.png")));
    // The level meter of output 1 shows its reading: uncovered green at the bottom.
    EXPECT_EQ(MeterPixelNearBottom(IDC_LEVEL_METER_1), kGreen);
}

// A fault that comes and goes stays in the list, marked, until Acknowledge.
TEST_F(DiagWindow, GoneFaultStaysLatchedUntilAcknowledged)
{
    unit.status = {0, 0, 100, 0x02, 0};
    ClickConnect();
    dlg->PollTick();
    EXPECT_EQ(StatusLines(), QStringList{"DC Protection On"});
    unit.status = {0, 0, 100, 0, 0};
    for (int i = 0; i < 25; ++i)
        dlg->PollTick();
    EXPECT_EQ(StatusLines(), (QStringList{"Amplifier OK", "DC Protection On (latched)"}));
    EXPECT_EQ(StatusList()->palette().color(QPalette::Base), QColor(255, 64, 64));
    EXPECT_TRUE(dlg->grab().save(QStringLiteral("/tmp/diag_latched.png")));
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg->Control(IDC_ACKNOWLEDGE)), Qt::LeftButton);
    EXPECT_EQ(StatusLines(), QStringList{"Amplifier OK"});
    EXPECT_EQ(StatusList()->palette().color(QPalette::Base), QColor(255, 255, 128));
    EXPECT_EQ(dlg->LatchedFlags(), 0);
}

// The trend of the last 24 hours comes from the day logs of the unit whose
// folder carries the amplifier's name; the session's from the polls.
TEST_F(DiagWindow, TrendFromTheSessionAndTheDayLogs)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    DayLog log(logs.filePath(QStringLiteral("stage_left")).toStdString(), 30);
    WatchReading r;
    int written = 0;
    for (std::int64_t t = now - 23 * 3600; t <= now; t += 600, ++written) {
        const double phase = static_cast<double>(t - now) / 3600.0;
        r.temperatures = {static_cast<float>(60 + 15 * std::sin(phase)), static_cast<float>(55 + 8 * std::cos(phase))};
        r.modulation = static_cast<float>(40 + 30 * std::sin(phase * 2));
        log.Append(t, ReadingLine(t, r, 0));
    }
    QDir().mkpath(logs.filePath(QStringLiteral("another_unit")));
    unit.amplifierName = "Stage Left";
    unit.temperatures = {47, 52};
    dlg->SetLogFolder(logs.path());
    ClickConnect();
    dlg->PollTick();
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg->Control(IDC_TREND)), Qt::LeftButton);
    CTrendPlotWnd* trend = dlg->TrendWindow();
    ASSERT_NE(trend, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trend));
    const auto series = [trend] {
        QList<QLineSeries*> out;
        for (QAbstractSeries* s : trend->Chart()->series())
            out << qobject_cast<QLineSeries*>(s);
        return out;
    };
    EXPECT_EQ(trend->SourceList()->currentText(), QStringLiteral("Last 24 hours: stage_left"));
    ASSERT_EQ(series().size(), 3);
    EXPECT_EQ(series()[0]->count(), written);
    EXPECT_TRUE(trend->grab().save(QStringLiteral("/tmp/diag_trend_24h.png")));
    // Back to this session: one poll so far, at the unit's temperatures.
    trend->SourceList()->setFocus();
    QTest::keyClick(trend->SourceList(), Qt::Key_Home);
    EXPECT_EQ(trend->SourceList()->currentIndex(), 0);
    ASSERT_EQ(series().size(), 3);
    ASSERT_EQ(series()[0]->count(), 1);
    EXPECT_EQ(series()[0]->at(0).y(), 47);
    EXPECT_EQ(series()[1]->at(0).y(), 52);
    // Status readings (every 21 ticks) sooner than the history's spacing
    // leave the plot as it is: it is not built again three times a second,
    // only for a point the history kept (on a machine slow enough for the
    // spacing to pass since the first poll).
    bool rebuilt = false;
    QObject::connect(series()[0], &QObject::destroyed, [&rebuilt] { rebuilt = true; });
    for (int i = 0; i < 45; ++i)
        dlg->PollTick();
    ASSERT_EQ(series().size(), 3);
    EXPECT_EQ(rebuilt, series()[0]->count() > 1);
}

TEST_F(DiagWindow, FailedSaveIsToldAndNeverPassesForDone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            // A picture of the box for a person to look at.
            box->grab().save(QStringLiteral("/tmp/diag_save_failed.png"));
            box->accept();
        }
    });
    const QString missing = dir.filePath(QStringLiteral("missing/KorvelErr_0000.txt"));
    EXPECT_FALSE(dlg->SaveReportTo(missing));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to save the report"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\nNo such folder."))) << "the reason is told: " << shown.toStdString();

    const QString good = dir.filePath(QStringLiteral("KorvelErr_0000.txt"));
    EXPECT_TRUE(dlg->SaveReportTo(good));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("Time Stamp = "));
    EXPECT_TRUE(bytes.contains("\r\nNo Connection\r\n"));
    EXPECT_TRUE(bytes.endsWith("============================= EOF =============================\r\n"));
}

TEST_F(DiagWindow, SaveToFileButtonProposesTheNameAndConfirmsANewFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("unit7"));
    QString proposed;
    QString question;
    // The file dialog comes up first, then the question about the new file.
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!files)
            return;
        proposed = files->selectedFiles().value(0);
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        files->selectFile(target);
        static_cast<QDialog*>(files)->accept(); // public in the base, as OK calls it
    });
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg->Control(IDC_SAVE_TO_FILE)), Qt::LeftButton);
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("KorvelErr_0000.txt"))) << proposed.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Do you want to create it?"))) << question.toStdString();
    // The default extension is added.
    QFile file(target + QStringLiteral(".txt"));
    ASSERT_TRUE(file.exists());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("EOF =============================\r\n"));
}

// The device behind each port reads in full in the open list, while the
// closed box keeps its laid-out size and shows the port's name.
using DiagPortList = ::testing::Test;

TEST_F(DiagPortList, OpenListShowsEachDeviceInFull)
{
    const QByteArray device = "/tmp/korvel-demo-settings/simulated-unit-on-a-pty";
    qputenv("KORVEL_SERIAL_PORTS", device);
    SerialLink link{kDiagnosticLink};
    link.SetPortIndex(0);
    CKorvelDiagDlg dlg(link);
    dlg.PollTimer().stop();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* list = qobject_cast<QComboBox*>(dlg.Control(IDC_PORT_LIST));
    const QString label = QStringLiteral("COM 1 \u2014 ") + QString::fromLatin1(device);
    ASSERT_EQ(list->itemText(0), label);
    EXPECT_EQ(list->toolTip(), QString::fromLatin1(device));
    const int closedWidth = list->width();
    EXPECT_LT(closedWidth, list->fontMetrics().horizontalAdvance(label)) << "the box keeps its laid-out width";

    QTest::mouseClick(list, Qt::LeftButton);
    QWidget* popup = list->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Every entry's text fits the open list's rows.
    const int rowWidth = list->view()->viewport()->width();
    EXPECT_GE(rowWidth, list->fontMetrics().horizontalAdvance(label)) << rowWidth;
    const QByteArray shots = qgetenv("KORVEL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        popup->grab().save(QString::fromUtf8(shots) + QStringLiteral("/diag_port_list_open.png"));
        list->hidePopup();
        dlg.grab().save(QString::fromUtf8(shots) + QStringLiteral("/diag_port_list_closed.png"));
    }
    list->hidePopup();
    EXPECT_EQ(list->width(), closedWidth);
    qunsetenv("KORVEL_SERIAL_PORTS");
}

using DiagApp = ::testing::Test;

TEST_F(DiagApp, StoredPortIsReadAndWrittenBack)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("diag.ini"));
    {
        CKorvelDiagApp app(ini);
        app.InitInstance();
        EXPECT_EQ(app.Link().PortIndex(), 1); // nothing stored yet
        EXPECT_EQ(app.Link().ConnectionType(), 1);
        EXPECT_EQ(app.Link().BaudIndex(), 0);
        app.Link().SetPortIndex(7);
        app.ExitInstance();
    }
    QSettings stored(ini, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Remote/COM No")).toInt(), 7);
    CKorvelDiagApp again(ini);
    again.InitInstance();
    EXPECT_EQ(again.Link().PortIndex(), 7);
}

// The "Network" entry of the port list, through the program as it runs:
// picked, its dialog filled in, Connect reaches the unit behind ser2net, and
// the next run starts on it with the same server and margin.
TEST_F(DiagApp, NetworkEntryConnectsThroughASerialServerAndIsKept)
{
    UnitSimProcess sim({"--unit-baud", "38400"});
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Ser2NetProcess server(sim.Device(), Ser2NetProcess::Accepter::Raw, 38400);
    ASSERT_TRUE(server.Started()) << server.Error();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("diag.ini"));
    const auto onModal = [](std::function<void(QWidget*)> body) {
        QTimer::singleShot(0, [body = std::move(body)] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            body(modal);
        });
    };
    QString found;
    onModal([&](QWidget* window) {
        auto* dlg = qobject_cast<CKorvelDiagDlg*>(window);
        ASSERT_NE(dlg, nullptr);
        dlg->PollTimer().stop();
        auto* list = qobject_cast<QComboBox*>(dlg->Control(IDC_PORT_LIST));
        onModal([&](QWidget* modal) {
            auto* net = qobject_cast<CNetworkPortDlg*>(modal);
            ASSERT_NE(net, nullptr);
            CNetworkPortEntry* entry = net->Entry();
            QTest::mouseClick(entry->HostEdit(), Qt::LeftButton);
            QTest::keyClicks(entry->HostEdit(), "127.0.0.1");
            QTest::mouseClick(entry->TcpPortBox(), Qt::LeftButton);
            QTest::keyClick(entry->TcpPortBox(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(entry->TcpPortBox(), QString::number(server.Port()));
            entry->ProtocolList()->setFocus();
            QTest::keyClick(entry->ProtocolList(), Qt::Key_Down); // Raw TCP
            QTest::mouseClick(entry->ReplyMarginBox(), Qt::LeftButton);
            QTest::keyClick(entry->ReplyMarginBox(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(entry->ReplyMarginBox(), "120");
            const QByteArray shots = qgetenv("KORVEL_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                net->grab().save(QString::fromUtf8(shots) + QStringLiteral("/diag_network_port.png"));
            QTest::mouseClick(net->OkButton(), Qt::LeftButton);
        });
        // The last entry of the list, picked from the keyboard.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        EXPECT_EQ(list->currentIndex(), 16);
        EXPECT_EQ(list->currentData().toString(), QString::fromStdString(server.Url("socket")));
        auto* connectButton = qobject_cast<QPushButton*>(dlg->Control(IDC_CONNECT));
        QTest::mouseClick(connectButton, Qt::LeftButton);
        // The connect runs on the window's link thread; the button comes back with its result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return connectButton->isEnabled(); }, 20000));
        found = qobject_cast<QLabel*>(dlg->Control(IDC_SOFTWARE_A))->text();
        const QByteArray shots = qgetenv("KORVEL_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            dlg->grab().save(QString::fromUtf8(shots) + QStringLiteral("/diag_network_connected.png"));
        dlg->reject();
    });
    {
        CKorvelDiagApp app(ini);
        app.InitInstance();
        app.Run();
        EXPECT_EQ(app.Link().ReplyMarginMs(), 120);
        app.ExitInstance();
    }
    EXPECT_NE(found, QStringLiteral("Unit Not Found"));
    EXPECT_FALSE(found.isEmpty());
    EXPECT_FALSE(sim.Received("identify").empty());
    QSettings stored(ini, QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("Options/Network Port")).toString().toStdString(), server.Url("socket"));
    EXPECT_EQ(stored.value(QStringLiteral("Options/Use Network Port")).toInt(), 1);
    EXPECT_EQ(stored.value(QStringLiteral("Options/Reply Margin")).toInt(), 120);

    // The next run: the list starts on "Network", the link on the server.
    int shown = -1;
    onModal([&](QWidget* window) {
        auto* dlg = qobject_cast<CKorvelDiagDlg*>(window);
        ASSERT_NE(dlg, nullptr);
        dlg->PollTimer().stop();
        shown = qobject_cast<QComboBox*>(dlg->Control(IDC_PORT_LIST))->currentIndex();
        dlg->reject();
    });
    CKorvelDiagApp again(ini);
    again.InitInstance();
    EXPECT_EQ(again.Link().ReplyMarginMs(), 120);
    again.Run();
    EXPECT_EQ(shown, 16);
}

} // namespace
