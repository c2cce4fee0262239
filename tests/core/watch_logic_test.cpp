// The unattended watch's judgement: alarms raised once and cleared once with
// a gap between the two thresholds, faults that come and go, a unit lost and
// found, new error-log entries, latches kept until acknowledged; the
// Prometheus text, the day logs with their retention on a fake clock and a
// full disk told once; and the monitoring-plugin line with its exit status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "diag/core/check_line.h"
#include "diag/core/day_log.h"
#include "diag/core/prom_text.h"
#include "diag/core/trend.h"
#include "diag/core/watch_events.h"

namespace fs = std::filesystem;

namespace {

// One poll of a script: temperatures and flags, or the unit silent.
struct Poll {
    // Sensor 1 and sensor 2 temperatures in °C, in the order Play puts them into
    // WatchReading::temperatures; flags becomes the status word, and lost makes Play call OnLost
    // so the other fields are ignored.
    float t1;
    float t2;
    std::uint16_t flags = 0;
    bool lost = false;
};
constexpr Poll kLost{0, 0, 0, true};

// The what text only describes the case: the generated test names use the index, because gtest
// names cannot hold spaces.
struct EventCase {
    const char* what;
    std::vector<Poll> polls;
    std::vector<std::string> expected; // "event:detail"
};

// Feeds every poll through the same watch in order, so alarm, fault and lost state carries from
// one poll to the next. Each event returned becomes "name:detail", and the events of all polls are
// joined in order.
std::vector<std::string> Play(UnitWatch& watch, const std::vector<Poll>& polls)
{
    std::vector<std::string> out;
    for (const Poll& p : polls) {
        // A fresh reading for each poll, so every field but temperatures and flags keeps its
        // default each time.
        WatchReading r;
        r.temperatures = {p.t1, p.t2};
        r.statusFlags = p.flags;
        for (const WatchEvent& e : p.lost ? watch.OnLost() : watch.OnReading(r))
            out.push_back(std::string(WatchEventName(e.kind)) + ":" + e.detail);
    }
    return out;
}

class WatchEvents : public testing::TestWithParam<EventCase> {};

TEST_P(WatchEvents, EachOnceAtItsThreshold)
{
    // The ramp case shows the first two: 75 and 75.2 raise temperature_high (74.9 does not), and
    // only a fall to 70 clears it (70.5 does not), so readings in between say nothing. The third
    // value is not reached by these cases.
    UnitWatch watch(WatchThresholds{75, 70, 85});
    EXPECT_EQ(Play(watch, GetParam().polls), GetParam().expected);
}

// The temperature after these prefixes shows as a whole number in these cases: 75.2 is reported as
// "75 °C".
const std::string kHigh1 = "temperature_high:sensor 1 at ";
const std::string kNormal1 = "temperature_normal:sensor 1 at ";

INSTANTIATE_TEST_SUITE_P(
    Script, WatchEvents,
    testing::Values(EventCase{"a ramp up and down wanders between the thresholds without a word",
                              {{60, 40},
                               {72, 40},
                               {75, 40},
                               {78, 40},
                               {74, 40},
                               {71, 40},
                               {76, 40},
                               {70.5f, 40},
                               {70, 40},
                               {74, 40},
                               {69, 40},
                               {75.2f, 40}},
                              {kHigh1 + "75 \u00B0C", kNormal1 + "70 \u00B0C", kHigh1 + "75 \u00B0C"}},
                    EventCase{"a unit hot from the first poll is reported hot",
                              {{80, 81}, {80, 81}},
                              {kHigh1 + "80 \u00B0C", "temperature_high:sensor 2 at 81 \u00B0C"}},
                    EventCase{"just below the warning is nothing", {{74.9f, 74}, {74.9f, 20}}, {}},
                    EventCase{"a fault that comes and goes",
                              {{40, 40, 0}, {40, 40, 0x0002}, {40, 40, 0x0002}, {40, 40, 0}, {40, 40, 0}},
                              {"fault_set:DC Protection On", "fault_cleared:DC Protection On"}},
                    EventCase{"two faults at once in bit order, bits above 10 ignored",
                              {{40, 40, 0x8401}, {40, 40, 0x8000}},
                              {"fault_set:Over Modulation Protection On", "fault_set:General Amplifier FAILURE !!",
                               "fault_cleared:Over Modulation Protection On",
                               "fault_cleared:General Amplifier FAILURE !!"}},
                    EventCase{"a unit that vanishes and comes back",
                              {{40, 40}, kLost, kLost, kLost, {40, 40}, {40, 40}},
                              {"unit_lost:no answer", "unit_found:answering again"}},
                    EventCase{"a unit missing from the start is lost once, then found",
                              {kLost, kLost, {40, 40}},
                              {"unit_lost:no answer", "unit_found:answering again"}},
                    EventCase{"an alarm survives the unit being away",
                              {{80, 40, 0x0001}, kLost, {80, 40, 0x0001}, {60, 40, 0}},
                              {kHigh1 + "80 \u00B0C", "fault_set:Over Modulation Protection On", "unit_lost:no answer",
                               "unit_found:answering again", kNormal1 + "60 \u00B0C",
                               "fault_cleared:Over Modulation Protection On"}}),
    [](const testing::TestParamInfo<EventCase>& info) { return "case" + std::to_string(info.index); });

TEST(WatchLatches, FlagStaysLatchedUntilAcknowledged)
{
    UnitWatch watch;
    // Bit 4 is set in one poll and gone in the next, yet the latch still holds it.
    Play(watch, {{40, 40, 0x0010}, {40, 40, 0}});
    EXPECT_EQ(watch.LatchedFlags(), 0x0010);
    watch.Acknowledge();
    EXPECT_EQ(watch.LatchedFlags(), 0);
    // A flag still set when acknowledged stays latched; it is still there.
    Play(watch, {{40, 40, 0x0200}});
    // The poll just before set 0x0200 and it is still set, so acknowledging leaves it latched.
    watch.Acknowledge();
    EXPECT_EQ(watch.LatchedFlags(), 0x0200);
    // New thresholds keep the alarm state: nothing is said twice.
    Play(watch, {{90, 40, 0x0200}});
    // Here 90 has already raised the alarm. Under the new values 92 is below the 95 warning but
    // above the 90 clear level, so no new event; at 90 it clears.
    watch.SetThresholds({95, 90, 99});
    EXPECT_TRUE(Play(watch, {{92, 40, 0x0200}}).empty());
    EXPECT_EQ(Play(watch, {{90, 40, 0x0200}}), std::vector<std::string>{kNormal1 + "90 \u00B0C"});
}

ErrorRecord Record(std::uint16_t code, std::uint16_t cycles, std::uint8_t occurrences)
{
    ErrorRecord r;
    r.code = code;
    // Deriving the time from the code gives every code its own time stamp.
    r.systemTime = 100u * code;
    r.powerCycles = cycles;
    r.occurrences = occurrences;
    return r;
}

TEST(WatchErrorLog, OnlyEntriesNewSinceTheFirstRead)
{
    UnitWatch watch;
    WatchReading r;
    // An entry present at the first reading is taken as the starting point, not as news.
    r.errorLog[0] = Record(3, 5, 1);
    EXPECT_TRUE(watch.OnReading(r).empty()) << "the log at the start is history";
    r.errorLog[1] = Record(7, 9, 1);
    std::vector<WatchEvent> e = watch.OnReading(r);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, WatchEventKind::ErrorLogNew);
    EXPECT_EQ(e[0].detail, "Error 7, 1 occurrence(s), power cycle 9");
    EXPECT_TRUE(watch.OnReading(r).empty());
    r.errorLog[1].occurrences = 2; // the same error again
    // A higher count for the same code counts as a new entry, so one event.
    EXPECT_EQ(watch.OnReading(r).size(), 1u);
    // The single event here is unit_lost.
    EXPECT_EQ(watch.OnLost().size(), 1u);
    r.errorLog[2] = Record(1, 10, 1); // logged while the watch could not see it
    // The baseline survives the loss: unit_found comes first, then the entry logged while the unit
    // was away.
    e = watch.OnReading(r);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, WatchEventKind::UnitFound);
    EXPECT_EQ(e[1].kind, WatchEventKind::ErrorLogNew);
}

// ---- Prometheus text --------------------------------------------------------

// Every sample line of a text: metric name with labels -> value.
std::map<std::string, std::string> Samples(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    // Comment lines are skipped. Key and value are split at the last space, so label values that
    // contain spaces stay in the key.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out[line.substr(0, line.rfind(' '))] = line.substr(line.rfind(' ') + 1);
    return out;
}

TEST(PromText, UnitUpCarriesEveryReading)
{
    PromUnitState s;
    // The quotes in the name must be escaped as \" inside the label value, as u below spells out.
    s.name = "Rack 3 \"Left\"";
    s.up = true;
    WatchReading r;
    r.temperatures = {41, 47.5f};
    r.levels = {12, 100};
    r.modulation = 69.93007f;
    // 0x0402 sets bits 1 and 10, so DC Protection On reads 1 and bit 0 reads 0.
    r.statusFlags = 0x0402;
    r.powerCycles = 42;
    r.errorLog[4] = Record(2, 1, 1);
    s.reading = r;
    // 0x0403 adds bit 0, so the latched series for bit 0 reads 1 while its current flag reads 0.
    s.latchedFlags = 0x0403;
    s.lastSuccess = 1797000000;
    const std::string text = PromText(s);
    const auto m = Samples(text);
    const std::string u = "unit=\"Rack 3 \\\"Left\\\"\"";
    EXPECT_EQ(m.at("korvel_up{" + u + "}"), "1");
    EXPECT_EQ(m.at("korvel_temperature_celsius{" + u + ",sensor=\"2\"}"), "47.5");
    EXPECT_EQ(m.at("korvel_output_level{" + u + ",output=\"1\"}"), "12");
    // 69.93007 is kept as written, with no extra digits.
    EXPECT_EQ(m.at("korvel_modulation_percent{" + u + "}"), "69.93007"); // a float's digits, no more
    EXPECT_EQ(m.at("korvel_status_flag{" + u + ",bit=\"1\",name=\"DC Protection On\"}"), "1");
    EXPECT_EQ(m.at("korvel_status_flag{" + u + ",bit=\"0\",name=\"Over Modulation Protection On\"}"), "0");
    EXPECT_EQ(m.at("korvel_status_flag_latched{" + u + ",bit=\"0\",name=\"Over Modulation Protection On\"}"), "1");
    EXPECT_EQ(m.at("korvel_error_log_entries{" + u + "}"), "1");
    EXPECT_EQ(m.at("korvel_power_cycles{" + u + "}"), "42");
    EXPECT_EQ(m.at("korvel_last_success_timestamp_seconds{" + u + "}"), "1797000000");
    // 1 up + 2 + 2 + 1 + 11 flags + 1 + 1 + 11 latched + 1 time.
    EXPECT_EQ(m.size(), 31u);
    // Each metric once with its help and type, ahead of its samples.
    std::set<std::string> typed;
    // A TYPE line names its metric between "# TYPE " and the next space. Each name may be inserted
    // only once, and a sample passes only if its name, up to '{', was typed earlier.
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# TYPE ", 0) == 0) {
            EXPECT_TRUE(typed.insert(line.substr(7, line.find(' ', 7) - 7)).second) << line;
        } else if (line[0] != '#') {
            EXPECT_TRUE(typed.count(line.substr(0, line.find('{')))) << line;
        }
    }
}

TEST(PromText, UnitDownKeepsOnlyWhatIsStillTrue)
{
    PromUnitState s;
    s.name = "Sub\nWest\\1";
    s.up = false;
    s.reading = WatchReading{}; // stale: not written
    s.latchedFlags = 0x0001;
    const auto m = Samples(PromText(s));
    // With the unit down only korvel_up and the latched flags remain. The stale reading's
    // temperatures and the last-success time are left out.
    const std::string u = "unit=\"Sub\\nWest\\\\1\"";
    EXPECT_EQ(m.at("korvel_up{" + u + "}"), "0");
    EXPECT_EQ(m.count("korvel_temperature_celsius{" + u + ",sensor=\"1\"}"), 0u);
    EXPECT_EQ(m.count("korvel_last_success_timestamp_seconds{" + u + "}"), 0u);
    EXPECT_EQ(m.at("korvel_status_flag_latched{" + u + ",bit=\"0\",name=\"Over Modulation Protection On\"}"), "1");
}

TEST(PromText, FileSafeNamesStayApart)
{
    // The rules the expected list shows: lower case, every other byte becomes '_', each two-byte é
    // turns into two underscores, an empty name becomes "unit", and a second "rack_3_left" gets
    // "_2". "Rack 3 Left!" keeps its trailing '_' and so clashes with nothing.
    EXPECT_EQ(FileSafeNames({"Rack 3 Left", "rack_3_left", "Rack 3 Left!", "", "\xC3\xA9t\xC3\xA9", "FOH-2"}),
              (std::vector<std::string>{"rack_3_left", "rack_3_left_2", "rack_3_left_", "unit", "__t__", "foh_2"}));
    // The prefix and the .prom suffix are added around the already safe name.
    EXPECT_EQ(PromFileName("foh_2"), "korvel_foh_2.prom");
}

// ---- day logs ------------------------------------------------------------------

// 2026-12-15T19:49:39Z, from the calendar: 20802 days after 1970-01-01.
constexpr std::int64_t kDec15 = 20802LL * 86400 + 19 * 3600 + 49 * 60 + 39;
// Seconds per day, used to step the fake clock a whole day at a time.
constexpr std::int64_t kDay = 86400;

TEST(DayLogTimes, UtcDaysAndIsoTimes)
{
    EXPECT_EQ(IsoTimeUtc(kDec15), "2026-12-15T19:49:39Z");
    EXPECT_EQ(IsoTimeUtc(0), "1970-01-01T00:00:00Z");
    // One second before midnight of the 15th still belongs to the 14th.
    EXPECT_EQ(DayName(kDec15 - (19 * 3600 + 49 * 60 + 39) - 1), "2026-12-14");
    EXPECT_EQ(IsoTimeUtc(951782400), "2000-02-29T00:00:00Z"); // a leap day
    // The day number matches kDec15 / kDay, which is 20802.
    EXPECT_EQ(DayOfLogName("2026-12-15.jsonl"), 20802);
    // Rejected in turn: the wrong extension, an impossible date, a non-log name, an unpadded month
    // and a non-digit year.
    for (const char* foreign :
         {"2026-12-15.json", "2026-02-30.jsonl", "notes.txt", "2026-1-15.jsonl", "x026-12-15.jsonl"})
        EXPECT_FALSE(DayOfLogName(foreign).has_value()) << foreign;
}

TEST(DayLogLines, ReadingsAndEventsAreJson)
{
    WatchReading r;
    r.temperatures = {41, 47};
    r.modulation = 12.5f;
    r.statusFlags = 0x0401;
    // The third argument is written as latchedFlags. A reading line has no "event" key, which sets
    // it apart from an event line.
    const auto reading = nlohmann::json::parse(ReadingLine(kDec15, r, 0x0403));
    EXPECT_EQ(reading["time"], "2026-12-15T19:49:39Z");
    EXPECT_EQ(reading["temperatures"][1], 47);
    EXPECT_EQ(reading["modulation"], 12.5);
    EXPECT_EQ(reading["statusFlags"], 0x0401);
    EXPECT_EQ(reading["latchedFlags"], 0x0403);
    EXPECT_FALSE(reading.contains("event"));
    // A quote, a backslash, a control byte and UTF-8 must all survive the JSON round trip
    // unchanged.
    const auto event =
        nlohmann::json::parse(EventLine(kDec15, {WatchEventKind::FaultSet, "quote \" back\\slash \x01 \u00B0C"}));
    EXPECT_EQ(event["event"], "fault_set");
    EXPECT_EQ(event["detail"], "quote \" back\\slash \x01 \u00B0C");
}

class DayLogFolder : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-daylog-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // SetUp does not create this folder. The retention test relies on DayLog to make it, while the
    // full-disk test creates it itself for the symlink.
    std::string Unit() const { return m_dir + "/rack_3"; }
    std::set<std::string> Files() const
    {
        std::set<std::string> out;
        // Throws if the unit folder is missing, so it is called only after something has created
        // it.
        for (const auto& e : fs::directory_iterator(Unit()))
            out.insert(e.path().filename().string());
        return out;
    }
    std::string m_dir;
};

TEST_F(DayLogFolder, RetentionOnAFakeClockKeepsTheLastDays)
{
    // Keeps three days of files.
    DayLog log(Unit(), 3);
    // Forty days of one line each, a day at a time.
    for (int d = 39; d >= 0; --d)
        EXPECT_EQ(log.Append(kDec15 - d * kDay, "{}"), DayLogNews::None);
    // Files that do not match the day-file name pattern are outside retention and must never be
    // removed.
    std::ofstream(Unit() + "/notes.txt") << "kept";
    std::ofstream(Unit() + "/2020-01-01.jsonl.bak") << "kept";
    // Appending oldest day first means each new day prunes as it goes: of forty files only the
    // 13th to the 15th remain.
    EXPECT_EQ(Files(), (std::set<std::string>{"2026-12-13.jsonl", "2026-12-14.jsonl", "2026-12-15.jsonl", "notes.txt",
                                              "2020-01-01.jsonl.bak"}));
    // Later lines of the same day go to the same file, and a day later the oldest goes.
    log.Append(kDec15 + 60, "{\"n\":2}");
    // The 16th makes the window 14th to 16th, so the 13th is removed.
    log.Append(kDec15 + kDay, "{}");
    EXPECT_FALSE(Files().count("2026-12-13.jsonl"));
    std::ifstream today(Unit() + "/2026-12-15.jsonl");
    std::string a, b;
    std::getline(today, a);
    std::getline(today, b);
    // The first line of the 15th is "{}" from the loop; the +60 line was appended after it.
    EXPECT_EQ(b, "{\"n\":2}");
    // On the 17th the 15th is the oldest of three days kept.
    EXPECT_EQ(RemoveOldDays(Unit(), kDec15 + 2 * kDay, 3), std::vector<std::string>{"2026-12-14.jsonl"});
}

TEST_F(DayLogFolder, FullDiskToldOnceAndRecoveryToldOnce)
{
    fs::create_directories(Unit());
    // A day file that points to the device that is always full.
    fs::create_symlink("/dev/full", Unit() + "/2026-12-15.jsonl");
    // /dev/full fails every write with no space left, which the code reports as NoSpace.
    DayLog log(Unit(), 30);
    EXPECT_EQ(log.Append(kDec15, "{}"), DayLogNews::StartedFailing);
    EXPECT_EQ(log.LastFailure().status, SaveStatus::NoSpace);
    // Failures that follow the first are not reported again.
    for (int i = 1; i < 50; ++i)
        EXPECT_EQ(log.Append(kDec15 + i, "{}"), DayLogNews::None);
    EXPECT_TRUE(log.Failing());
    // The 16th gets a new regular file, so writing works again and recovery is reported once.
    EXPECT_EQ(log.Append(kDec15 + kDay, "{}"), DayLogNews::Recovered);
    EXPECT_EQ(log.Append(kDec15 + kDay + 1, "{}"), DayLogNews::None);
}

// ---- monitoring-plugin line --------------------------------------------------------

struct CheckCase {
    float t1;
    float t2;
    std::uint16_t flags;
    CheckState state;
    const char* line;
};

class CheckLines : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckLines, StateAndText)
{
    const CheckCase& c = GetParam();
    // Warning and critical levels of 75 and 85 also make up each perfdata field, written as
    // value;warn;crit.
    const CheckResult r = JudgeCheck({"Rack 3 Left", {c.t1, c.t2}, c.flags}, 75, 85);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.line, c.line);
}

// 74 is OK, 75 is WARNING and 85 is CRITICAL, so each bound counts as reached. Any flag from bit
// 10 down is CRITICAL and named in the text, several joined by commas, while bit 15 is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckLines,
    testing::Values(CheckCase{41, 47, 0, CheckState::Ok,
                              "OK - Rack 3 Left 41/47 \u00B0C, no faults | temp1=41;75;85 temp2=47;75;85"},
                    CheckCase{74, 47, 0, CheckState::Ok,
                              "OK - Rack 3 Left 74/47 \u00B0C, no faults | temp1=74;75;85 temp2=47;75;85"},
                    CheckCase{41, 75, 0, CheckState::Warning,
                              "WARNING - Rack 3 Left 41/75 \u00B0C, no faults | temp1=41;75;85 temp2=75;75;85"},
                    CheckCase{85, 47, 0, CheckState::Critical,
                              "CRITICAL - Rack 3 Left 85/47 \u00B0C, no faults | temp1=85;75;85 temp2=47;75;85"},
                    CheckCase{41, 47, 0x0010, CheckState::Critical,
                              "CRITICAL - Rack 3 Left 41/47 \u00B0C, Temperature Sensor #1 Warning | temp1=41;75;85 "
                              "temp2=47;75;85"},
                    CheckCase{80, 47, 0x0402, CheckState::Critical,
                              "CRITICAL - Rack 3 Left 80/47 \u00B0C, DC Protection On, General Amplifier FAILURE !! | "
                              "temp1=80;75;85 temp2=47;75;85"},
                    CheckCase{41, 47, 0x8000, CheckState::Ok,
                              "OK - Rack 3 Left 41/47 \u00B0C, no faults | temp1=41;75;85 temp2=47;75;85"}));

TEST(CheckLines, NoUnitIsUnknown)
{
    const CheckResult r = CheckUnknown("no unit on /dev/ttyUSB0");
    EXPECT_EQ(r.state, CheckState::Unknown);
    // 3 is the exit status for UNKNOWN under the monitoring-plugin convention.
    EXPECT_EQ(static_cast<int>(r.state), 3);
    EXPECT_EQ(r.line, "UNKNOWN - no unit on /dev/ttyUSB0");
}

} // namespace

namespace {

// ---- trend -------------------------------------------------------------------

TEST(Trend, SessionKeepsOnePointPerSpacingAndADayAtMost)
{
    // One point is kept per 5 seconds, and at most a day of them is held.
    TrendHistory h(5);
    int kept = 0;
    // Two days at one reading per second: the multiples of 5 are kept, 34560 in all.
    for (std::int64_t t = 0; t < 86400 * 2; ++t)
        kept += h.Add({t, 40.0f, 41.0f, static_cast<float>(t % 100)}) ? 1 : 0;
    EXPECT_EQ(kept, 2 * 86400 / 5); // each point kept is reported
    // Only the last day remains: 86400 / 5 = 17280 points.
    ASSERT_EQ(h.Points().size(), 86400u / 5);
    // The first day is gone, so the oldest point left is t = 86400.
    EXPECT_EQ(h.Points().front().time, 86400 * 2 - 86400);
    EXPECT_EQ(h.Points()[1].time - h.Points()[0].time, 5);
}

TEST_F(DayLogFolder, TrendOfTheLastDayFromTheDayLogs)
{
    DayLog log(Unit(), 30);
    WatchReading r;
    // Hourly from two days before kDec15 up to and including it: 49 readings, each followed by an
    // event line.
    for (std::int64_t t = kDec15 - 2 * kDay; t <= kDec15; t += 3600) {
        // t % 50 differs from hour to hour, so the last point's temperature shows which reading it
        // came from.
        r.temperatures = {static_cast<float>(t % 50), 40};
        log.Append(t, ReadingLine(t, r, 0));
        // Event lines must be skipped; only reading lines become points.
        log.Append(t + 1, EventLine(t + 1, {WatchEventKind::UnitLost, "no answer"}));
    }
    // Lines that are not JSON, or whose time is not a time, must be skipped without dropping the
    // good lines around them.
    std::ofstream(Unit() + "/2026-12-15.jsonl", std::ios::app) << "not json\n{\"time\":\"garbage\"}\n";
    // Asks for the day up to kDec15, so readings from the first day fall outside.
    const std::vector<TrendPoint> points = ReadDayLogTrend(Unit(), kDec15, kDay);
    ASSERT_EQ(points.size(), 25u); // hourly, both ends included
    EXPECT_EQ(points.front().time, kDec15 - kDay);
    EXPECT_EQ(points.back().time, kDec15);
    EXPECT_EQ(points.back().temperature1, static_cast<float>(kDec15 % 50));
    // A folder that does not exist gives no points rather than an error.
    EXPECT_TRUE(ReadDayLogTrend(m_dir + "/nothing", kDec15, kDay).empty());
}

} // namespace
