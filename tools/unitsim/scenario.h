#pragma once
// What the simulated unit reports about itself: identity, names, meters,
// settings, status, counters and error log. Loaded from a JSON scenario
// file; every field is optional and falls back to a plausible healthy unit.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace unitsim {

struct SimErrorRecord {
    int code = 0;                 // 0 = empty slot
    std::uint32_t systemTime = 0; // s
    std::uint32_t errorTime = 0;  // s
    int powerCycles = 0;
    int temperature1 = 0; // degrees C
    int temperature2 = 0;
    int modulation = 0; // raw byte
    int level = 0;      // raw byte (dB + 40)
    int preset = 0;
    int occurrences = 0;
};

// A change of the unit at a moment of the run: scenario fields that take new
// values (a JSON object of them, as in the file), and whether the unit falls
// silent (answers nothing, as if unplugged) or answers again.
struct ScenarioStep {
    double atSeconds = 0.0; // since the simulator started
    std::string changes;    // empty: no field changes
    std::optional<bool> silent;
};

struct Scenario {
    // Identify reply: unit-type code byte ('1' = KV200, '2' = KV300; any byte
    // may be configured to play a foreign device), hardware version (bytes 5, 6)
    // and file version (bytes 7, 8 as low 7 bits and high part).
    int unitType = '1';
    int hardwareMajor = 2;
    int hardwareMinor = 1;
    int fileVersion = 133;
    std::string software = "KV DSP 1.10";                // 16 characters in the software reply
    std::string amplifierName = "Korvel Simulated Unit"; // up to 40 characters
    std::string presetFileName = "Preset_0001.bin";      // up to 40 characters
    // "textCodePage": "latin1" sends the characters U+0080..U+00FF of the
    // software text, amplifier name and preset file name as single bytes
    // above 0x7F; otherwise ("ascii") they go out as '?'.
    bool latin1Texts = false;
    // The unit's ten preset memories at power-up; unit preset number = slot + 1.
    std::array<bool, 10> presetPresent{};
    std::array<std::string, 10> presetNames;
    // Raw level bytes of the two outputs; with several pairs each levels query
    // takes the next one, round and round.
    std::vector<std::array<int, 2>> levels{{40, 46}};
    std::array<int, 2> temperatures{34, 36}; // degrees C
    int gainTrim = 0;
    std::array<double, 2> calibration{0.0, 0.0};    // dB, 0.1 dB steps, -10.0..+15.5
    std::array<double, 2> levelReference{0.0, 0.0}; // dB, same range
    int standby = 0;
    int unitPreset = 1;                        // preset number in force; recall changes it
    int modulation = 0;                        // raw byte; percent = raw x 0.6993
    int statusFlags = 0;                       // 16 bits as the status list decodes them
    std::uint32_t totalOnTime = 3600u * 1000u; // s
    std::uint32_t onTimeBase = 3600u * 998u;   // s
    int powerCycles = 42;
    int maxTemperature = 61; // degrees C
    std::array<SimErrorRecord, 10> errorLog{};
    // "timeline": steps in time order; "timelinePeriod" (s, > 0) plays them
    // again and again, the period counted from the start of each round.
    std::vector<ScenarioStep> timeline;
    double timelinePeriod = 0.0;

    Scenario();
};

// Reads a scenario from JSON text; fields not given keep their defaults.
// Returns false with a reason for text that is not JSON or a field of the
// wrong kind; values out of range are clamped to what the wire can carry.
bool ParseScenario(const std::string& jsonText, Scenario& out, std::string& error);
bool LoadScenario(const std::string& path, Scenario& out, std::string& error);

// Plays a scenario's timeline against the time since the start.
class TimelinePlayer {
public:
    explicit TimelinePlayer(const Scenario& scenario) : m_steps(scenario.timeline), m_period(scenario.timelinePeriod) {}
    // The steps that have come due by elapsedSeconds and were not returned
    // before, in order; with a period, each round's steps once per round.
    std::vector<ScenarioStep> Due(double elapsedSeconds);

private:
    std::vector<ScenarioStep> m_steps;
    double m_period;
    double m_roundStart = 0.0;
    std::size_t m_next = 0;
};

} // namespace unitsim
