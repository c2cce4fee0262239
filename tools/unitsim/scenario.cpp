/*
 * Turns JSON scenario text into a Scenario and plays its timeline. ParseScenario parses the text
 * once, then runs the field readers in a fixed order. Each reader leaves fields it does not find
 * untouched and stops the chain at the first field of the wrong kind. Fields read before that stay
 * changed in the target. Numbers are rounded and clamped rather than refused, so only wrong kinds,
 * wrong shapes and out-of-order steps fail. Timeline steps are checked by parsing their changes
 * into a copy of the scenario read so far, and TimelinePlayer later hands the stored steps back as
 * their time comes.
 */
#include "tools/unitsim/scenario.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace unitsim {

namespace {
using nlohmann::json;

// Clamps in 64 bits before narrowing, so a value far outside int range still lands on lo or hi
// instead of wrapping.
int ClampInt(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

// Reply bytes other than the start byte stay below 0x80, so a value that the
// unit sends as one plain byte is limited to 0..127.
constexpr int kPlainByteMax = 127;

// Leaves out untouched when the key is absent. A number is rounded to nearest and then clamped:
// 130.6 with range 0..127 rounds to 131 and is stored as 127. Only a non-number fails.
bool GetInt(const json& j, const char* key, int& out, int lo, int hi, std::string& error)
{
    if (!j.contains(key))
        return true;
    const json& v = j[key];
    if (!v.is_number()) {
        error = std::string("\"") + key + "\" must be a number";
        return false;
    }
    out = ClampInt(static_cast<long long>(std::llround(v.get<double>())), lo, hi);
    return true;
}

// Fractions are cut toward zero after clamping to the 32-bit range, so -5 gives 0 and 12.9 gives
// 12.
bool GetU32(const json& j, const char* key, std::uint32_t& out, std::string& error)
{
    if (!j.contains(key))
        return true;
    if (!j[key].is_number()) {
        error = std::string("\"") + key + "\" must be a number";
        return false;
    }
    const double d = std::clamp(j[key].get<double>(), 0.0, 4294967295.0);
    out = static_cast<std::uint32_t>(d);
    return true;
}

// A present key must hold a string, and its text is taken as-is; width limits are applied only
// when replies are built.
bool GetText(const json& j, const char* key, std::string& out, std::string& error)
{
    if (!j.contains(key))
        return true;
    if (!j[key].is_string()) {
        error = std::string("\"") + key + "\" must be a text";
        return false;
    }
    out = j[key].get<std::string>();
    return true;
}

// Calibration and reference travel as (dB x 10 + 100) in one byte.
bool GetDbPair(const json& j, const char* key, std::array<double, 2>& out, std::string& error)
{
    // Values are clamped to -10.0..15.5 but not rounded to 0.1 dB here; DbByte rounds them when
    // the settings reply is built, so 15.5 maps to 255 and -10.0 to 0.
    if (!j.contains(key))
        return true;
    const json& v = j[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
        error = std::string("\"") + key + "\" must be two numbers";
        return false;
    }
    for (int i = 0; i < 2; ++i)
        out[i] = std::clamp(v[i].get<double>(), -10.0, 15.5);
    return true;
}
} // namespace

// Every memory starts filled and named by its slot index, so a scenario without presets offers ten
// names; "presets" in the file overrides them slot by slot.
Scenario::Scenario()
{
    for (int i = 0; i < 10; ++i) {
        presetPresent[i] = true;
        presetNames[i] = "Preset " + std::to_string(i);
    }
}

namespace {

bool ReadUnitType(const json& j, Scenario& s, std::string& error)
{
    // A one-character string keeps its low 7 bits; a multi-byte UTF-8 character has size above 1
    // and is refused, and a number is clamped to 0..127.
    if (j.contains("unitType")) {
        const json& v = j["unitType"];
        // "1" / "2" as the character the unit sends, or the byte value itself.
        if (v.is_string() && v.get<std::string>().size() == 1)
            s.unitType = static_cast<unsigned char>(v.get<std::string>()[0]) & 0x7F;
        else if (v.is_number())
            s.unitType = ClampInt(v.get<long long>(), 0, kPlainByteMax);
        else {
            error = "\"unitType\" must be one character or a number";
            return false;
        }
    }
    return true;
}

bool ReadCounters(const json& j, Scenario& s, std::string& error)
{
    // Chained with &&, so the first field of the wrong kind stops the rest and leaves its message
    // in error.
    return GetInt(j, "hardwareMajor", s.hardwareMajor, 0, kPlainByteMax, error) &&
           GetInt(j, "hardwareMinor", s.hardwareMinor, 0, kPlainByteMax, error) &&
           GetInt(j, "fileVersion", s.fileVersion, 0, 128 * 128 - 1, error) &&
           GetText(j, "software", s.software, error) && GetText(j, "amplifierName", s.amplifierName, error) &&
           GetText(j, "presetFileName", s.presetFileName, error) && GetInt(j, "gainTrim", s.gainTrim, 0, 255, error) &&
           GetDbPair(j, "calibration", s.calibration, error) &&
           GetDbPair(j, "levelReference", s.levelReference, error) && GetInt(j, "standby", s.standby, 0, 255, error) &&
           GetInt(j, "unitPreset", s.unitPreset, 0, 255, error) &&
           GetInt(j, "modulation", s.modulation, 0, 255, error) &&
           GetInt(j, "statusFlags", s.statusFlags, 0, 0xFFFF, error) &&
           GetU32(j, "totalOnTime", s.totalOnTime, error) && GetU32(j, "onTimeBase", s.onTimeBase, error) &&
           GetInt(j, "powerCycles", s.powerCycles, 0, 0xFFFF, error) &&
           GetInt(j, "maxTemperature", s.maxTemperature, 0, 255, error);
}

bool ReadTextCodePage(const json& j, Scenario& s, std::string& error)
{
    if (j.contains("textCodePage")) {
        const json& v = j["textCodePage"];
        // Only the two names are accepted; any other text, or a non-string, fails instead of
        // falling back to ascii.
        if (!v.is_string() || (v.get<std::string>() != "latin1" && v.get<std::string>() != "ascii")) {
            error = "\"textCodePage\" must be \"ascii\" or \"latin1\"";
            return false;
        }
        s.latin1Texts = v.get<std::string>() == "latin1";
    }
    return true;
}

bool ReadTemperatures(const json& j, Scenario& s, std::string& error)
{
    if (j.contains("temperatures")) {
        const json& v = j["temperatures"];
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
            error = "\"temperatures\" must be two numbers";
            return false;
        }
        // Each temperature is rounded and held to 0..127 because it goes out as one plain byte.
        for (int i = 0; i < 2; ++i)
            s.temperatures[i] = ClampInt(std::llround(v[i].get<double>()), 0, kPlainByteMax);
    }
    return true;
}

bool ReadLevels(const json& j, Scenario& s, std::string& error)
{
    if (j.contains("levels")) {
        // Either one pair [a, b] or a list of pairs played in turn.
        const json& v = j["levels"];
        std::vector<std::array<int, 2>> seq;
        // Each pair value is clamped to 0..255 as a raw level byte.
        auto pair = [&](const json& p) {
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
                return false;
            seq.push_back({ClampInt(p[0].get<long long>(), 0, 255), ClampInt(p[1].get<long long>(), 0, 255)});
            return true;
        };
        bool ok = v.is_array() && !v.empty();
        // A list whose first element is a number is read as one pair, so [40, 46] gives one pair
        // and [[40, 46], [50, 52]] gives two. A mixed list such as [[40, 46], 50] fails on the 50.
        if (ok && v[0].is_number())
            ok = pair(v);
        else if (ok)
            for (const json& p : v)
                ok = ok && pair(p);
        // An empty list fails as well, which keeps levels non-empty so the levels query can always
        // pick a pair by modulo.
        if (!ok) {
            error = "\"levels\" must be [a, b] or a list of such pairs";
            return false;
        }
        // levels is replaced only after every pair has passed, so a failure leaves the previous
        // list in place.
        s.levels = std::move(seq);
    }
    return true;
}

bool ReadPresets(const json& j, Scenario& s, std::string& error)
{
    if (j.contains("presets")) {
        const json& v = j["presets"];
        if (!v.is_array() || v.size() > 10) {
            error = "\"presets\" must be a list of at most 10 entries";
            return false;
        }
        // Index i of the list is memory slot i; slots past the end of a shorter list keep their
        // current contents.
        for (std::size_t i = 0; i < v.size(); ++i) {
            const json& p = v[i];
            if (p.is_null()) {
                s.presetPresent[i] = false;
                s.presetNames[i].clear();
            } else if (p.is_string()) {
                s.presetPresent[i] = true;
                s.presetNames[i] = p.get<std::string>();
            } else {
                error = "each of \"presets\" must be a name or null (empty memory)";
                return false;
            }
        }
    }
    return true;
}

bool ReadErrorLog(const json& j, Scenario& s, std::string& error)
{
    if (j.contains("errorLog")) {
        const json& v = j["errorLog"];
        if (!v.is_array() || v.size() > 10) {
            error = "\"errorLog\" must be a list of at most 10 records (slot order)";
            return false;
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            const json& r = v[i];
            // A null entry leaves that slot as it was. An object overrides only the fields it
            // names, so the slot's other fields keep their current values.
            if (r.is_null())
                continue;
            if (!r.is_object()) {
                error = "each error record must be an object";
                return false;
            }
            SimErrorRecord& e = s.errorLog[i];
            if (!GetInt(r, "code", e.code, 0, 0xFFFF, error) || !GetU32(r, "systemTime", e.systemTime, error) ||
                !GetU32(r, "errorTime", e.errorTime, error) ||
                !GetInt(r, "powerCycles", e.powerCycles, 0, 0xFFFF, error) ||
                !GetInt(r, "temperature1", e.temperature1, 0, 255, error) ||
                !GetInt(r, "temperature2", e.temperature2, 0, 255, error) ||
                !GetInt(r, "modulation", e.modulation, 0, 255, error) || !GetInt(r, "level", e.level, 0, 255, error) ||
                !GetInt(r, "preset", e.preset, 0, 255, error) ||
                !GetInt(r, "occurrences", e.occurrences, 0, 255, error))
                return false;
        }
    }
    return true;
}

bool ReadTimeline(const json& j, Scenario& s, std::string& error)
{
    // The period is read independently of the steps; a period with no timeline plays nothing.
    if (j.contains("timelinePeriod")) {
        if (!j["timelinePeriod"].is_number() || j["timelinePeriod"].get<double>() <= 0.0) {
            error = "\"timelinePeriod\" must be a number of seconds above 0";
            return false;
        }
        s.timelinePeriod = j["timelinePeriod"].get<double>();
    }
    if (!j.contains("timeline"))
        return true;
    if (!j["timeline"].is_array()) {
        error = "\"timeline\" must be a list of steps";
        return false;
    }
    std::vector<ScenarioStep> steps;
    for (const json& step : j["timeline"]) {
        // at must be a non-negative number. Equal times are allowed, so several steps may fall due
        // together.
        if (!step.is_object() || !step.contains("at") || !step["at"].is_number() || step["at"].get<double>() < 0.0) {
            error = "every timeline step needs \"at\": seconds from 0";
            return false;
        }
        ScenarioStep out;
        out.atSeconds = step["at"].get<double>();
        if (!steps.empty() && out.atSeconds < steps.back().atSeconds) {
            error = "timeline steps must be in time order";
            return false;
        }
        if (step.contains("silent")) {
            if (!step["silent"].is_boolean()) {
                error = "\"silent\" must be true or false";
                return false;
            }
            out.silent = step["silent"].get<bool>();
        }
        // What remains after removing at and silent is the set of field changes. It is stored as
        // compact JSON text and applied later by SimUnit::Apply.
        json changes = step;
        changes.erase("at");
        changes.erase("silent");
        if (changes.contains("timeline") || changes.contains("timelinePeriod")) {
            error = "a timeline step cannot hold a timeline";
            return false;
        }
        // Checked now, so a bad step stops the simulator before it serves.
        Scenario trial = s;
        // The trial copy starts from the scenario read so far, so a step is checked with the real
        // field rules but never changes s itself. A step holding only at and silent stores empty
        // changes.
        if (!changes.empty() && !ParseScenario(changes.dump(), trial, error)) {
            error = "timeline step at " + std::to_string(out.atSeconds) + " s: " + error;
            return false;
        }
        out.changes = changes.empty() ? std::string() : changes.dump();
        steps.push_back(std::move(out));
    }
    // The timeline is replaced as a whole only once every step has passed.
    s.timeline = std::move(steps);
    return true;
}

} // namespace

// Walks the steps of the current round from m_next. When a period is set, every step of the round
// is out and the round's end has passed, it starts the next round and walks again. With steps at 1
// s and 3 s and a period of 5 s: Due(4) returns both; Due(6) moves the round start to 5 and
// returns the 1 s step (due at 6); Due(9) returns the 3 s step. A call far ahead returns each
// missed round's steps in turn.
std::vector<ScenarioStep> TimelinePlayer::Due(double elapsedSeconds)
{
    std::vector<ScenarioStep> due;
    for (;;) {
        while (m_next < m_steps.size() && m_roundStart + m_steps[m_next].atSeconds <= elapsedSeconds)
            due.push_back(m_steps[m_next++]);
        // Without a period, or with steps of this round still ahead, the call ends. An empty
        // timeline with a period only advances the round start.
        if (m_period <= 0.0 || m_next < m_steps.size() || elapsedSeconds < m_roundStart + m_period)
            return due;
        m_roundStart += m_period;
        m_next = 0;
    }
}

bool ParseScenario(const std::string& jsonText, Scenario& s, std::string& error)
{
    // Parsing with exceptions off yields a discarded value on bad text instead of throwing.
    json j = json::parse(jsonText, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // Readers run in this order and stop at the first failure; s keeps whatever earlier readers
    // set.
    return ReadUnitType(j, s, error) && ReadCounters(j, s, error) && ReadTextCodePage(j, s, error) &&
           ReadTemperatures(j, s, error) && ReadLevels(j, s, error) && ReadPresets(j, s, error) &&
           ReadErrorLog(j, s, error) && ReadTimeline(j, s, error);
}

bool LoadScenario(const std::string& path, Scenario& out, std::string& error)
{
    // Opened in binary mode so the text reaches the parser byte for byte; both a read failure and
    // a parse failure get the path in front of the message.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseScenario(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace unitsim
