// The output page's meters and temperature fed by a simulated unit: the real
// QSerialPort adapter and the program's serial link against korvel-unitsim on
// a pseudo-terminal, the unit sheet on screen and the active page's timer
// running. Each case is one simulated unit serving fixed level and
// temperature bytes; the expected values are worked out by hand from the
// unit's raw bytes (0.75 dB a step, the limiter threshold at 126 - level) and
// from the warning scale's colours.
#include "comms/texts/telling_link.h"
#include "comms/unit_link.h"
#include "comms/unit_param_sink.h"
#include "editing/display_options.h"
#include "editing/meter_view.h"
#include "editing/output_page.h"
#include "editing/unit_sheet.h"
#include "page_children.h"
#include "support/simulated_unit_test.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using nlohmann::json;

struct LiveCase {
    const char* name;
    int raw[2];     // level bytes the unit reports (eighth bit in the flag byte)
    int limiter[2]; // limiter level of each output: threshold -N dB
    int meter[2];   // dB below the threshold
    int celsius[2]; // the unit's two temperature bytes; the page shows the larger
    const char* value;
    const char* status;
    QColor background;
    QColor text;
};

// Meter values worked out by hand: x = round(raw x 0.75), limit = 126 - level,
// 0 when x > limit else limit - x.
const LiveCase kCases[] = {
    // 160 -> 120 against 123: lit up to 3 dB below the top. 40 -> 30, 96 below.
    {"Raw160Limiter3", {160, 40}, {3, 0}, {3, 96}, {45, 41}, " 45°C", "Normal", QColor(0, 255, 0), Qt::black},
    // 255 -> 191, above any threshold: the whole bar lit. 128 -> 96 against 120.
    {"Raw255Limiter0", {255, 128}, {0, 6}, {0, 24}, {52, 59}, " 59°C", "Normal", QColor(190, 250, 0), Qt::black},
    // Silence: 126 dB below, drawn as a fully dark bar. 200 -> 150, at full.
    {"Raw0Limiter0", {0, 200}, {0, 0}, {126, 0}, {60, 60}, " 60°C", "Limiting", QColor(210, 250, 0), Qt::black},
    // Exactly at the threshold on both outputs (126 of 126, 123 of 123).
    {"AtThreshold", {168, 164}, {0, 3}, {0, 0}, {66, 30}, " 66°C", "Hard Limiting", QColor(250, 190, 0), Qt::white},
    // 100 -> 75 against 116; 127 -> 95 against 126 (the top bit clear).
    {"Raw100Limiter10", {100, 127}, {10, 0}, {41, 31}, {75, 74}, " 75°C", "Shutdown!", QColor(255, 0, 0), Qt::white},
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

bool Near(int a, int b) { return std::abs(a - b) <= 1; }

// True when pixel p is the background pixel b under 50 % black.
bool Shaded(QRgb p, QRgb b)
{
    return Near(qRed(p), qRed(b) / 2) && Near(qGreen(p), qGreen(b) / 2) && Near(qBlue(p), qBlue(b) / 2);
}

class EditingLive : public SimulatedUnitTest {
protected:
    void TearDown() override
    {
        sheet.reset();
        link.SetOnline(false);
        link.ClosePort();
    }

    // Starts a unit serving the given scenario and connects the program's
    // link to it, as the "On Line" button does.
    std::unique_ptr<UnitSimProcess> StartUnit(const json& scenario)
    {
        const std::string path = dir.filePath(QStringLiteral("scenario.json")).toStdString();
        std::ofstream(path) << scenario.dump();
        auto sim = std::make_unique<UnitSimProcess>(std::vector<std::string>{"--scenario", path}, false);
        if (!sim->Started())
            return sim;
        link.ClosePort(); // a previous case's unit is gone
        Attach(*sim);
        ConnectUnit(link);
        return sim;
    }

    void OpenSheet()
    {
        sheet = CreateUnitSheet(doc, link, display);
        for (int i = 0; i < 2; ++i)
            QObject::connect(Child<QTimer>(sheet->Page(i), "meterTimer"), &QTimer::timeout, sheet.get(),
                             [this, i] { ++ticks[i]; });
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
    }

    // Lets the timers run until done() holds; bounded by the first tick's
    // 500 ms plus a few link time-outs.
    bool WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
            QTest::qWait(20);
        return done();
    }

    // Queries of one kind ("QueryLevels", "QueryTemperatures") the unit received so far.
    static int Queries(const UnitSimProcess& sim, const char* what = "QueryLevels")
    {
        const auto q = sim.Received("query");
        return static_cast<int>(
            std::count_if(q.begin(), q.end(), [what](const json& j) { return j.value("what", "") == what; }));
    }

    // Closes the sheet (stopping the timer) and lets the unit finish its log.
    void CloseSheet()
    {
        sheet->reject();
        QTest::qWait(50);
    }

    QTemporaryDir dir;
    DisplayOptions display;
    std::unique_ptr<CUnitSheet> sheet;
    int ticks[2] = {0, 0};
};

json Scenario(const int raw[2], const int celsius[2])
{
    return json{{"unitType", "1"}, {"levels", {raw[0], raw[1]}}, {"temperatures", {celsius[0], celsius[1]}}};
}

class LiveReadings : public EditingLive, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveReadings, MetersAndTemperatureFromTheUnit)
{
    const LiveCase& c = GetParam();
    for (int i = 0; i < 2; ++i)
        doc.SetLimiterLevel(c.limiter[i], i);
    const auto sim = StartUnit(Scenario(c.raw, c.celsius));
    ASSERT_TRUE(sim->Started()) << sim->Error();
    ASSERT_TRUE(link.Online()) << (prompt.Messages().empty() ? "" : prompt.Messages().front().text);

    OpenSheet();
    COutputPage* page = sheet->Page(0);
    COutputPage* other = sheet->Page(1);
    // Before the first tick: no reading yet.
    EXPECT_EQ(Child<QLabel>(page, "tempValue")->text().toStdString(), "---°C");
    EXPECT_EQ(Child<QLabel>(page, "tempStatus")->text().toStdString(), "xxxx");
    EXPECT_EQ(Child<QLabel>(page, "tempStatus")->palette().color(QPalette::Window), QColor(192, 192, 192));

    ASSERT_TRUE(WaitFor([&] { return page->Temperature() != -10 && Queries(*sim) >= 3; }))
        << "no readings from the unit";

    EXPECT_EQ(page->MeterValue(0), c.meter[0]);
    EXPECT_EQ(page->MeterValue(1), c.meter[1]);
    EXPECT_EQ(Child<QLabel>(page, "tempValue")->text().toStdString(), c.value);
    EXPECT_EQ(Child<QLabel>(page, "tempStatus")->text().toStdString(), c.status);
    for (QLabel* l : {Child<QLabel>(page, "tempValue"), Child<QLabel>(page, "tempStatus")}) {
        EXPECT_EQ(l->palette().color(QPalette::Window), c.background);
        EXPECT_EQ(l->palette().color(QPalette::WindowText), c.text);
        // The label really paints that background.
        EXPECT_EQ(QColor(l->grab().toImage().pixel(1, 1)), c.background) << l->text().toStdString();
    }

    // The meters as drawn: the top of the bar is the red zone, shaded for as
    // many dB as the output lies below its threshold.
    const float ppd = sheet->images.meterPixelsPerDb;
    const int barBottom = 3 + static_cast<int>(sheet->images.meterHeight) - 1;
    for (int i = 0; i < 2; ++i) {
        const QImage img = Child<CMeterView>(page, "meter", i)->Shown();
        const QImage& bg = sheet->images.MeterBackground;
        ASSERT_FALSE(img.isNull());
        const int x = img.width() / 2;
        const QRgb red = qRgb(255, 64, 64);
        EXPECT_EQ(bg.pixel(x, 4), red);
        const int v = c.meter[i] > 100 ? 100 : c.meter[i];
        const int shadedRows = static_cast<int>(std::min(v * ppd, sheet->images.meterHeight));
        if (v == 0) {
            EXPECT_EQ(img.pixel(x, 4), red) << "output " << i + 1 << " lit to the top";
        } else {
            EXPECT_TRUE(Shaded(img.pixel(x, 4), red)) << "output " << i + 1 << " shaded at the top";
            const int below = 3 + shadedRows + 1;
            if (below < barBottom) {
                EXPECT_EQ(img.pixel(x, below), bg.pixel(x, below)) << "output " << i + 1 << " lit below the shade";
            }
        }
        if (shadedRows >= static_cast<int>(sheet->images.meterHeight)) {
            EXPECT_EQ(bg.pixel(x, barBottom), qRgb(0, 255, 0));
            EXPECT_TRUE(Shaded(img.pixel(x, barBottom), qRgb(0, 255, 0))) << "output " << i + 1 << " fully dark";
        }
    }

    // Only the active page polls: the inactive page never ticked and still
    // shows nothing, and every levels query the unit heard came from a tick
    // of the active page.
    sheet->grab().save(QStringLiteral("/tmp/editing_live_%1.png").arg(QString::fromUtf8(c.name)));
    CloseSheet();
    EXPECT_EQ(ticks[1], 0);
    EXPECT_FALSE(Child<QTimer>(other, "meterTimer")->isActive());
    EXPECT_EQ(other->Temperature(), -10);
    EXPECT_EQ(other->MeterValue(0), 60);
    EXPECT_EQ(Queries(*sim), ticks[0]);
    // The temperature on the first tick, then on every 201st.
    EXPECT_EQ(Queries(*sim, "QueryTemperatures"), 1 + (ticks[0] - 1) / 201);
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveReadings, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

// Every unit the protocol allows goes On Line after the speed search, takes
// live edits and fills the meters: units that sum their replies as the write
// frames do, that put 0 or any byte in their last byte, or that fill bytes 3
// to 6 of their query replies with anything, at the line's pace or not.
struct UnitKindCase {
    const char* name;
    std::vector<std::string> args;
};

class LiveEveryUnit : public EditingLive, public ::testing::WithParamInterface<UnitKindCase> {
protected:
    void TearDown() override
    {
        doc.SetParamSink(nullptr);
        EditingLive::TearDown();
    }
};

TEST_P(LiveEveryUnit, OnLineEditsAndMeters)
{
    const std::string path = dir.filePath(QStringLiteral("scenario.json")).toStdString();
    // Worked out as in kCases: 160 -> 120 against 123 is 3 dB below the
    // top, 40 -> 30 against 126 is 96 below.
    const int raw[2] = {160, 40};
    const int celsius[2] = {45, 41};
    doc.SetLimiterLevel(3, 0);
    doc.SetLimiterLevel(0, 1);
    std::ofstream(path) << Scenario(raw, celsius).dump();
    std::vector<std::string> args{"--scenario", path, "--unit-baud", "38400"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    UnitSimProcess sim(args);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    Attach(sim);
    link.SetBaudIndex(2); // 9600: found at 38400 after 115200
    CUnitParamSink sink(link);
    doc.SetParamSink(&sink);

    OpenSheet();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    QTest::mouseClick(sheet->onLineButton, Qt::LeftButton);
    ASSERT_TRUE(link.Online()) << (prompt.Messages().empty() ? "" : prompt.Messages().front().text);
    EXPECT_EQ(link.BaudIndex(), 4);
    EXPECT_EQ(sim.Received("write").size(), 29u) << "the preset went to the unit";

    // A live edit typed into the delay box reaches the unit when the box
    // loses the focus.
    const std::string liveBefore = sim.State()["live"].dump();
    COutputPage* page = sheet->Page(0);
    auto* delay = Child<QLineEdit>(page, "delayEdit");
    QTest::mouseClick(delay, Qt::LeftButton);
    QTest::keyClick(delay, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(delay, "5");
    QTest::keyClick(delay, Qt::Key_Tab);
    EXPECT_EQ(sim.Received("write").size(), 30u);
    EXPECT_NE(sim.State()["live"].dump(), liveBefore);

    // The meters and the temperature read from the unit.
    ASSERT_TRUE(WaitFor([&] { return page->Temperature() != -10 && Queries(sim) >= 3; }))
        << "no readings from the unit";
    EXPECT_EQ(page->Temperature(), 45);
    EXPECT_EQ(page->MeterValue(0), 3);
    EXPECT_EQ(page->MeterValue(1), 96);
    CloseSheet();
    // Every query was answered at its first asking: as many exchanges as ticks.
    EXPECT_EQ(Queries(sim), ticks[0]);
    EXPECT_TRUE(prompt.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LiveEveryUnit,
    ::testing::Values(UnitKindCase{"Plain", {}}, UnitKindCase{"WriteRule", {"--reply-sums", "write"}},
                      UnitKindCase{"ZeroPaced", {"--reply-sums", "zero", "--pace"}},
                      UnitKindCase{"Random", {"--reply-sums", "random"}},
                      UnitKindCase{"LooseZeroPaced", {"--loose-replies", "--reply-sums", "zero", "--pace"}},
                      UnitKindCase{"LooseWrite", {"--loose-replies", "--reply-sums", "write"}}),
    [](const ::testing::TestParamInfo<UnitKindCase>& info) { return std::string(info.param.name); });

// A click on the other tab moves the polling there: the page left behind
// keeps what it last read while the unit's readings change, the new page
// reads for itself from its first tick.
TEST_F(EditingLive, SwitchingPagesMovesThePolling)
{
    doc.SetLimiterLevel(3, 0);
    // Levels alternate between two pairs, one per query.
    json scenario{{"unitType", "1"}, {"levels", {{160, 40}, {0, 200}}}, {"temperatures", {45, 41}}};
    const auto sim = StartUnit(scenario);
    ASSERT_TRUE(sim->Started()) << sim->Error();
    ASSERT_TRUE(link.Online());
    OpenSheet();
    COutputPage* first = sheet->Page(0);
    COutputPage* second = sheet->Page(1);
    ASSERT_TRUE(WaitFor([&] { return first->Temperature() == 45 && Queries(*sim) >= 4; }));

    QTabBar* bar = sheet->tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    ASSERT_EQ(sheet->ActivePage(), second);
    EXPECT_FALSE(Child<QTimer>(first, "meterTimer")->isActive());
    const int frozenTicks = ticks[0];
    const int frozen[2] = {first->MeterValue(0), first->MeterValue(1)};
    // Either pair of the sequence: 160 -> 120 and 40 -> 30 against 123 and
    // 126; 0 against 123, and 200 -> 150 above 126.
    EXPECT_TRUE((frozen[0] == 3 && frozen[1] == 96) || (frozen[0] == 123 && frozen[1] == 0))
        << frozen[0] << ", " << frozen[1];

    ASSERT_TRUE(WaitFor([&] { return second->Temperature() == 45 && ticks[1] >= 4; }));
    EXPECT_EQ(Child<QLabel>(second, "tempStatus")->text().toStdString(), "Normal");
    EXPECT_TRUE((second->MeterValue(0) == 3 && second->MeterValue(1) == 96) ||
                (second->MeterValue(0) == 123 && second->MeterValue(1) == 0))
        << second->MeterValue(0) << ", " << second->MeterValue(1);
    CloseSheet();
    EXPECT_EQ(ticks[0], frozenTicks);
    EXPECT_EQ(first->MeterValue(0), frozen[0]);
    EXPECT_EQ(first->MeterValue(1), frozen[1]);
    EXPECT_EQ(Queries(*sim), ticks[0] + ticks[1]);
}

} // namespace
