#pragma once
// The simulated amplifier module: what it holds (the coefficients, gains,
// delays and limiter settings in force on each output, its ten preset
// memories) and how it answers each frame the host sends. The unit checks
// every frame before acting on it; a frame it cannot take gets no answer at
// all, which is all the host can see of a refusal.
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dsp/response.h"
#include "tools/unitsim/frame_parser.h"
#include "tools/unitsim/scenario.h"

namespace unitsim {

constexpr int kPresetSlots = 10;
constexpr int kBandsPerOutput = kUnitBands;
constexpr int kResponsePoints = ResponseTable::kPoints;

// One filter section as the unit runs it: the five words as sent,
// -a1/a0, -a2/a0, b0/a0, b1/a0, b2/a0 (a0 already divided out).
struct SimSection {
    std::array<double, 5> w{0.0, 0.0, 1.0, 0.0, 0.0};
};

struct SimOutput {
    std::array<SimSection, 2> highPass{};
    std::array<SimSection, 2> lowPass{};
    std::array<SimSection, kBandsPerOutput> peq{};
    std::array<double, 2> gain{1.0, 0.0};                   // multiplier words
    std::array<double, 4> limiterTimes{0.0, 0.0, 0.0, 0.0}; // 1-ca, ca, 1-cr, cr
    std::uint8_t limiterLevelByte = 0;                      // (-limiterLevel) & 0xFF as received
};

// Everything one preset sets in the running unit.
struct SimSettings {
    std::array<SimOutput, 2> outputs{};
    std::array<int, 2> delay{0, 0}; // samples at 96 kHz
};

struct SimPresetMemory {
    bool present = false;
    std::string name; // 16 characters, space padded, as stored
    SimSettings settings{};
};

// How one received frame was understood, for the frame log.
struct FrameRecord {
    std::string kind;                // identify, software, query, write, stray
    int lineBaud = 0;                // the speed the host had set when the frame came
    std::string verdict;             // "ok" or why the frame was refused
    std::string what;                // write kind / group / query name
    int command = -1;                // query command or write kind
    int parameter = -1;              // query parameter
    int address = -1;                // block address
    int output = 0;                  // 1-based
    int band = 0;                    // 1-based
    int slot = -1;                   // store slot 0..9 / recall number 1..10
    std::vector<double> words;       // decoded coefficient and level words
    std::vector<int> values;         // small integers: delays, level bytes
    std::string name;                // stored preset name
    std::vector<std::uint8_t> bytes; // the frame as received
    bool applied = false;            // the unit's state changed
};

struct HandleResult {
    std::vector<std::uint8_t> reply; // empty: no answer
    FrameRecord record;
};

// What the unit puts in the reply bytes that the host programs never read.
// Every unit keeps the frame layout; units differ in the last byte of their
// replies and, with loose replies, in bytes 3 to 6 of their query replies.
enum class ReplySumRule {
    Plain,  // the sum of bytes 0..L-1 modulo 128
    Write,  // as the host's write frames: byte 0 + L + bytes 3..L-1, modulo 128
    Zero,   // always 0
    Random, // any byte but the plain sum: the unit makes no sums at all
};

struct ReplyStyle {
    ReplySumRule sums = ReplySumRule::Plain;
    bool looseReplies = false; // query reply bytes 3..6 arbitrary (below 0x80)
};

class SimUnit {
public:
    explicit SimUnit(const Scenario& scenario = Scenario());

    void SetReplyStyle(const ReplyStyle& style) { m_style = style; }
    const ReplyStyle& Style() const { return m_style; }

    // The line speed at which the unit listens; 0 accepts any speed.
    void SetUnitBaud(int baud) { m_unitBaud = baud; }
    int UnitBaud() const { return m_unitBaud; }

    // Answers one frame heard while the line runs at lineBaud (0: unknown,
    // taken as the unit's own speed). At any other speed than the unit's the
    // bytes arrive as noise: nothing is answered or applied.
    HandleResult Handle(const ParsedFrame& frame, int lineBaud = 0);

    const SimSettings& Live() const { return m_live; }
    const SimPresetMemory& Memory(int slot) const { return m_memory[slot]; }
    int UnitPreset() const { return m_unitPreset; }
    const Scenario& GetScenario() const { return m_scenario; }

    // A step of the scenario's timeline: new values for some of its fields,
    // and the unit falling silent or answering again.
    void Apply(const ScenarioStep& step);
    // A silent unit hears frames and answers none, as one that is unplugged.
    bool Silent() const { return m_silent; }
    int AppliedFrames() const { return m_applied; }

private:
    HandleResult Judge(const ParsedFrame& frame, int lineBaud);
    HandleResult HandleWrite(const ParsedFrame& frame);
    // Applies a parameter block to the live settings; the reason for a refusal, or null.
    const char* ApplyBlock(const std::vector<std::uint8_t>& raw, FrameRecord& rec);
    HandleResult HandleQuery(const ParsedFrame& frame);
    std::vector<std::uint8_t> QueryReply(std::uint8_t command, const std::vector<std::uint8_t>& body);
    std::vector<std::uint8_t> IdentifyReply();
    std::vector<std::uint8_t> SoftwareReply();
    // Puts the last byte of a reply whose bytes 0..L-1 are filled, by the
    // unit's rule.
    void PutReplySum(std::vector<std::uint8_t>& reply);

    Scenario m_scenario;
    int m_unitBaud = 0;
    SimSettings m_live{};
    std::array<SimPresetMemory, kPresetSlots> m_memory{};
    int m_unitPreset = 1;
    std::size_t m_levelTurn = 0;
    int m_applied = 0;
    ReplyStyle m_style;
    std::minstd_rand m_noise{20240611u}; // fixed seed: a run can be told again
    bool m_silent = false;
};

// The reply sums this unit makes by rule (Plain, Write, Zero), computed here
// from the frame bytes and not by the host's framing code, so that a test of
// the two compares two computations. Random has no rule; it gives the plain
// sum.
std::uint8_t SimReplySum(ReplySumRule rule, const std::uint8_t* reply, int L);

// Block addresses of output 1 and 2 (the unit's memory map).
struct BlockTarget {
    enum Kind { None, HighPass, LowPass, Peq, Gain, Limiter, Delay } kind = None;
    int output = 0; // 1 or 2; 0 for the delay block, which serves both
    int band = 0;   // 1..8 for Peq
    int words = 0;
};
BlockTarget LookUpBlockAddress(std::uint8_t address);

// Decodes the 641-byte raw store body into a preset memory; false when the
// slot byte is not 0..9.
bool DecodeStoreBody(const std::uint8_t* raw, std::size_t n, int& slot, SimPresetMemory& out);

// The magnitude in dB, on the 420-point grid of the response table, that the
// output's filter sections realise as digital biquads at 96 kHz
// (z = e^{j 2 pi f / 96000}); the gain word is not included, as the editor's
// response leaves the output gain out as well.
std::array<double, kResponsePoints> RealisedResponse(const SimOutput& output);

// The phase in degrees, wrapped to (-180, 180], of what the output sends on
// the same grid: its filter sections, the polarity of its gain word (a
// negative word inverts) and its delay of delaySamples. NaN where the output
// carries nothing to have a phase: its gain word is 0 (muted) or its
// sections' response is 0 there.
std::array<double, kResponsePoints> RealisedPhase(const SimOutput& output, int delaySamples);

// Raw 28-bit word of 4 bytes as an unsigned value (delays are whole samples
// shifted up 16 bits).
std::uint32_t RawWord(const std::uint8_t* p);

} // namespace unitsim
