// The service window's poll as the link thread runs it, on the scripted
// port's virtual clock: when a unit counts as lost (not after one or two
// slow replies), how it is searched for again and found, what a failed
// search leaves of what the unit said of itself, which readings are drawn
// again, and the report of a unit that stopped answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/diag_fake_unit.h"
#include "diag/core/diag_poller.h"
#include "diag/core/diag_report.h"

namespace {

constexpr std::time_t kEpoch = 1765800000; // a December evening in 2025

class DiagPollerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.SetPort(&port);
        ResetDiagnosticLinkValues(link);
        unit.baud = 0;
        unit.AttachTo(port);
    }
    // A tick at the poll's pace: the next one starts kPollPeriodMs after
    // this one started.
    DiagUpdate TickOnSchedule()
    {
        const std::int64_t start = clock.NowMs();
        DiagUpdate u = poller.Tick();
        clock.SleepMs(static_cast<int>(std::max<std::int64_t>(0, start + kPollPeriodMs - clock.NowMs())));
        return u;
    }
    // The unit unplugged: it hears nothing at any speed the link tries.
    void Unplug() { unit.baud = 1200; }
    void PlugBack() { unit.baud = 0; }

    VirtualClock clock;
    FakePort port{clock};
    SerialLink link{kDiagnosticLink};
    DiagFakeUnit unit;
    CDiagPoller poller{link, clock, [this] { return kEpoch + clock.NowMs() / 1000; }};
};

TEST_F(DiagPollerTest, LostAfterThreeSilentExchangesNotAfterTwo)
{
    ASSERT_TRUE(poller.Connect(0).connectDone);
    ASSERT_EQ(poller.State(), DiagLinkState::Live);
    poller.Tick(); // reads everything

    // Two replies missing, then the unit answers: a slow unit, not a lost one.
    Unplug();
    EXPECT_EQ(poller.Tick().state, DiagLinkState::Live);
    EXPECT_EQ(poller.Tick().state, DiagLinkState::Live);
    PlugBack();
    EXPECT_EQ(poller.Tick().state, DiagLinkState::Live);

    Unplug();
    poller.Tick();
    poller.Tick();
    const DiagUpdate lost = poller.Tick();
    EXPECT_EQ(lost.state, DiagLinkState::Lost);
    EXPECT_TRUE(lost.stateChanged);
    EXPECT_TRUE(lost.Worth());
    // The last answer came before the unit was found silent: three replies
    // waited for, each a second and more.
    EXPECT_GT(lost.valuesAt, kEpoch);
    EXPECT_GE(lost.lostAt, lost.valuesAt + 3);
}

TEST_F(DiagPollerTest, LostUnitIsSearchedForEverySecondAndFoundWithItsTexts)
{
    poller.Connect(0);
    poller.Tick();
    Unplug();
    while (poller.State() != DiagLinkState::Lost)
        poller.Tick();

    // No search before its time: nothing goes on the line.
    const std::size_t written = port.Writes().size();
    const DiagUpdate quiet = poller.Tick();
    EXPECT_EQ(port.Writes().size(), written);
    EXPECT_FALSE(quiet.Worth());

    // A search that finds nothing keeps what the unit said of itself (the
    // report still needs it) rather than "Unit Not Found".
    clock.SleepMs(CDiagPoller::kRetryPeriodMs);
    const DiagUpdate missed = poller.Tick();
    EXPECT_GT(port.Writes().size(), written) << "the search went on the line";
    EXPECT_EQ(missed.state, DiagLinkState::Lost);
    EXPECT_EQ(poller.Session().Snapshot().softwareDataA, " KV DSP 1.10");
    EXPECT_FALSE(missed.redraw.softwareTexts);

    // Plugged back: found at the next search, its texts and error log read
    // again, and the tick after that reads everything.
    PlugBack();
    unit.amplifierName = "Stage Right";
    clock.SleepMs(CDiagPoller::kRetryPeriodMs);
    const DiagUpdate found = poller.Tick();
    EXPECT_EQ(found.state, DiagLinkState::Live);
    EXPECT_TRUE(found.stateChanged);
    EXPECT_TRUE(found.redraw.softwareTexts && found.redraw.unitTexts && found.redraw.errorList);
    EXPECT_EQ(found.snapshot.amplifierName, " Stage Right");
    const int temperatures = unit.Asked(kQueryTemperatures);
    const DiagUpdate next = poller.Tick();
    EXPECT_EQ(unit.Asked(kQueryTemperatures), temperatures + 1);
    EXPECT_TRUE(next.redraw.statusList) << "the status list replaces the lost line";
    EXPECT_TRUE(next.redraw.levels) << "the blanked meters are drawn again";
}

TEST_F(DiagPollerTest, LevelsThatDidNotChangeAreNotDrawnAgain)
{
    unit.levels = {150, 120};
    poller.Connect(0);
    EXPECT_TRUE(TickOnSchedule().redraw.levels);
    const DiagUpdate same = TickOnSchedule();
    EXPECT_FALSE(same.redraw.levels);
    EXPECT_FALSE(same.Worth()) << "a tick that changed nothing is not sent to the window";
    unit.levels = {160, 120}; // output 1 at the top of its scale now
    EXPECT_TRUE(TickOnSchedule().redraw.levels);
}

// Readings at the poll's pace are drawn every other tick, and the meter
// then shows the loudest reading since it was last drawn: a peak read
// between two drawings still shows.
TEST_F(DiagPollerTest, LevelMetersDrawnEveryOtherTickWithTheLoudestReading)
{
    unit.levels = {120, 120};
    poller.Connect(0);
    const DiagUpdate first = TickOnSchedule();
    ASSERT_TRUE(first.redraw.levels);
    const std::array<float, 2> quiet = first.meterLevels;

    unit.levels = {150, 120}; // a peak on output 1 ...
    const DiagUpdate peak = TickOnSchedule();
    EXPECT_FALSE(peak.redraw.levels) << "read one tick after the last drawing";
    EXPECT_FALSE(peak.Worth());
    const float peakLevel = poller.Session().Snapshot().levelMeter[0];
    ASSERT_LT(peakLevel, quiet[0]) << "louder: fewer dB below the top";

    unit.levels = {120, 130}; // ... gone at the next reading; output 2 a little up
    const DiagUpdate drawn = TickOnSchedule();
    ASSERT_TRUE(drawn.redraw.levels);
    EXPECT_EQ(drawn.meterLevels[0], peakLevel) << "the peak between two drawings";
    EXPECT_EQ(drawn.meterLevels[1], poller.Session().Snapshot().levelMeter[1]);
    EXPECT_EQ(drawn.snapshot.levelMeter[0], quiet[0]) << "the unit data keeps the reading itself";

    // The quieter level follows at the next drawing, two ticks on.
    EXPECT_FALSE(TickOnSchedule().redraw.levels);
    const DiagUpdate after = TickOnSchedule();
    ASSERT_TRUE(after.redraw.levels);
    EXPECT_EQ(after.meterLevels[0], quiet[0]);

    // A change of blanking is not held back.
    TickOnSchedule();
    TickOnSchedule();
    unit.status = {0, 0, 100, 0x01, 0};
    std::optional<DiagUpdate> blanked;
    for (int i = 0; i < 25 && !blanked; ++i) {
        const bool statusDue = poller.Session().FastCounter() > 20;
        DiagUpdate u = TickOnSchedule();
        if (statusDue)
            blanked = std::move(u);
    }
    ASSERT_TRUE(blanked.has_value());
    EXPECT_TRUE(blanked->redraw.levels) << "the status that blanks the meters is read after the levels";
}

// On its own schedule the poll writes each tick's levels query at the end
// of the tick before and reads the reply when it wakes: the unit is asked
// once a tick as before, and the meters show a reading one tick older.
TEST_F(DiagPollerTest, ReadAheadAsksOnceATickAndNeverShowsAStaleReading)
{
    poller.SetReadAhead(true);
    unit.levels = {120, 120};
    poller.Connect(0);
    TickOnSchedule(); // reads everything, then asks the next tick's levels
    const float quiet = poller.Session().Snapshot().levelMeter[0];
    const int asked = unit.Asked(kQueryLevels);

    unit.levels = {150, 120};
    TickOnSchedule();
    EXPECT_EQ(unit.Asked(kQueryLevels), asked + 1);
    EXPECT_EQ(poller.Session().Snapshot().levelMeter[0], quiet) << "answered before the change";
    TickOnSchedule();
    EXPECT_EQ(unit.Asked(kQueryLevels), asked + 2);
    const float loud = poller.Session().Snapshot().levelMeter[0];
    EXPECT_LT(loud, quiet) << "louder: fewer dB below the top";

    // A tick long after the last: the reply waiting is too old to show, and
    // the unit is asked afresh.
    clock.SleepMs(CDiagPoller::kAheadLimitMs + 1);
    unit.levels = {120, 120};
    TickOnSchedule();
    EXPECT_EQ(poller.Session().Snapshot().levelMeter[0], quiet);
    EXPECT_EQ(unit.Asked(kQueryLevels), asked + 4) << "asked afresh, and ahead for the next tick";

    // A silent unit is found lost after three silent exchanges, as without;
    // the first tick after it fell silent still reads the reply it gave.
    Unplug();
    int ticks = 0;
    while (poller.State() == DiagLinkState::Live && ticks < 10) {
        TickOnSchedule();
        ++ticks;
    }
    EXPECT_EQ(poller.State(), DiagLinkState::Lost);
    EXPECT_EQ(ticks, 4);
}

// ---- the report of a silent unit -------------------------------------------

struct SilentReportCase {
    std::uint16_t flags;
    const char* statusBlock;
};

class DiagSilentReport : public ::testing::TestWithParam<SilentReportCase> {};

TEST_P(DiagSilentReport, SaysHowOldItsValuesAreAndThatTheUnitIsSilent)
{
    UnitSnapshot s;
    s.amplifierName = " Stage Left";
    s.statusFlags = GetParam().flags;
    const ReportSilence silence{" 15-12-25   21:14:05", " 15-12-25   21:14:08"};
    const std::string report = BuildDiagReport(s, true, " 15-12-25   21:20:00", &silence);
    EXPECT_EQ(report.substr(0, report.find("=====")),
              "Time Stamp =  15-12-25   21:14:05\r\n"
              "Unit Not Answering since 15-12-25   21:14:08: values as read at the time stamp, report saved "
              "15-12-25   21:20:00\r\n");
    EXPECT_NE(report.find(GetParam().statusBlock), std::string::npos) << report;
    EXPECT_EQ(report.find("Amplifier Status = OK"), std::string::npos);
    EXPECT_NE(report.find("Amplifier Name=  Stage Left\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Flags, DiagSilentReport,
                         ::testing::Values(SilentReportCase{0, "=\r\nUnit Not Answering\r\n="},
                                           SilentReportCase{0x0002,
                                                            "=\r\nAmplifier Errors:\r\n    DC Protection On\r\n"}));

} // namespace
