/*
 * Simulates a unit on a serial line. SimUnit::Handle takes each parsed frame with the line speed,
 * and Judge classifies it by start byte and refuses bad frames, a differing speed or a foreign
 * unit-type byte. HandleWrite or HandleQuery then act on the frame. Writes change the live
 * settings (m_live) or the ten preset memories (m_memory) and are answered with one ack byte;
 * queries build a body from the scenario and wrap it in a reply frame through QueryReply, whose
 * checksum PutReplySum sets under the unit's sum rule. Each outcome, applied or refused, comes
 * back with a FrameRecord for the log. RealisedResponse and RealisedPhase evaluate the stored
 * biquad words on the response grid for the state dump.
 */
#include "tools/unitsim/sim_unit.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "comms/param_blocks.h"
#include "dsp/response.h"

namespace unitsim {

namespace {

// Query commands the unit answers (the preset manager's meters and the
// service tool's reads).
struct QueryInfo {
    std::uint8_t command;
    const char* name;
    bool hasParameter;
};

// Looked up by command byte in HandleQuery; hasParameter must match whether the query frame is 8
// bytes long.
constexpr QueryInfo kQueries[] = {
    {kQueryPresetFileName, "QueryPresetFileName", true},
    {kQueryPresetName, "QueryPresetName", true},
    {kQuerySettings, "QuerySettings", false},
    {kQueryAmplifierName, "QueryAmplifierName", true},
    {kQueryTemperatures, "QueryTemperatures", false},
    {kQueryLevels, "QueryLevels", false},
    {kQueryStatus, "QueryStatus", false},
    {kQueryOnTimes, "QueryOnTimes", false},
    {kQueryErrorLog, "QueryErrorLog", false},
};

// Reply texts are 7-bit: a character outside ASCII is sent as '?', once per
// character (UTF-8 continuation bytes are skipped). With latin1 the
// characters U+0080..U+00FF go out as their single code-page byte, as a unit
// whose names were typed on a Western code page holds them.
std::vector<std::uint8_t> AsciiField(const std::string& text, int width, std::uint8_t pad, bool latin1 = false)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The width check comes before each character, so text is cut at width output bytes, and a
        // two-byte latin1 character counts as one.
        if (static_cast<int>(out.size()) == width)
            break;
        // A lead byte 0xC2 or 0xC3 followed by a continuation byte encodes U+0080..U+00FF: "é" is
        // C3 A9, which gives (0x03 << 6) | 0x29 = 0xE9.
        const bool twoByteLatin1 = latin1 && (c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        // Otherwise a lead byte of 0xC0 or above becomes one '?', and continuation bytes
        // 0x80..0xBF are dropped, so "Café" gives "Caf?".
        if (c < 0x80)
            out.push_back(c);
        else if (twoByteLatin1)
            out.push_back(
                static_cast<std::uint8_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
        else if (c >= 0xC0)
            out.push_back('?');
    }
    // Short text is padded up to exactly width bytes: "Café" at width 6 with pad ' ' ends in two
    // spaces.
    out.resize(static_cast<std::size_t>(width), pad);
    return out;
}

// Reverses the scenario's dB x 10 + 100 form: -2.5 dB gives -25 + 100 = 75, and the clamped range
// -10.0..15.5 maps to 0..255.
std::uint8_t DbByte(double db) { return static_cast<std::uint8_t>(std::lround(db * 10.0) + 100); }

void PutBe32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    // Most significant byte first: 0x01020304 is pushed as 01 02 03 04.
    v.push_back(static_cast<std::uint8_t>(x >> 24));
    v.push_back(static_cast<std::uint8_t>(x >> 16));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

void PutBe16(std::vector<std::uint8_t>& v, int x)
{
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

// The on-time reply before packing: two big-endian 32-bit times, the power
// cycles (16 bits) and the highest temperature.
std::vector<std::uint8_t> OnTimeBytes(const Scenario& s)
{
    std::vector<std::uint8_t> raw;
    PutBe32(raw, s.totalOnTime);
    PutBe32(raw, s.onTimeBase);
    PutBe16(raw, s.powerCycles);
    raw.push_back(static_cast<std::uint8_t>(s.maxTemperature));
    return raw;
}

// The error log before packing: every record in slot order, empty ones included.
std::vector<std::uint8_t> ErrorLogBytes(const Scenario& s)
{
    std::vector<std::uint8_t> raw;
    for (const SimErrorRecord& e : s.errorLog) {
        // Each record adds 2 + 4 + 4 + 2 + 6 = 18 bytes. The static_assert ties the per-record
        // size times the slot count to the full log size.
        PutBe16(raw, e.code);
        PutBe32(raw, e.systemTime);
        PutBe32(raw, e.errorTime);
        PutBe16(raw, e.powerCycles);
        for (int b : {e.temperature1, e.temperature2, e.modulation, e.level, e.preset, e.occurrences})
            raw.push_back(static_cast<std::uint8_t>(b));
    }
    static_assert(kErrorRecordBytes * std::tuple_size_v<decltype(s.errorLog)> == kErrorLogBytes);
    return raw;
}

// Reads five consecutive 4-byte words. When words is given, each decoded value is also appended to
// it for the frame log.
SimSection ReadSection(const std::uint8_t* p, std::vector<double>* words)
{
    SimSection s;
    for (int k = 0; k < 5; ++k) {
        s.w[k] = DecodeWord(p + 4 * k);
        if (words)
            words->push_back(s.w[k]);
    }
    return s;
}

// RawWord keeps 28 bits, and bits 16..27 are whole samples: bytes 00 64 00 00 give 0x64 = 100
// samples. The low 16 bits, below one sample, are dropped.
int DelaySamples(const std::uint8_t* p)
{
    // A delay travels as samples x 65536 in a word; 12 bits are used.
    return static_cast<int>((RawWord(p) >> 16) & 0x0FFF);
}

// Packed body length p is valid when it is what some raw length packs to.
bool RawLengthOf(std::size_t packed, std::size_t& raw)
{
    // Takes one byte off per started group of eight packed bytes: packed 16 gives 16 - 2 = 14.
    // PackedLength then confirms the result, so lengths that no raw length packs to are refused.
    raw = packed - (packed + 7) / 8;
    return PackedLength(raw) == packed;
}

// Refusals set no reply; the record keeps whatever fields were filled before the refusal.
HandleResult Refuse(FrameRecord rec, const char* why)
{
    rec.verdict = why;
    HandleResult r;
    r.record = std::move(rec);
    return r;
}

} // namespace

// Only the low 4 bits of the first byte count, giving a 28-bit value: F1 00 00 02 reads as
// 0x01000002.
std::uint32_t RawWord(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0] & 0x0F) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// Each match gives the target kind, output, band and the number of 4-byte words its block must
// carry. A high-pass or low-pass block holds two five-word sections (10), a PEQ band one section
// (5), gain 2, limiter times 4 and delay 3. The delay block is matched at output 1 only and covers
// both outputs. An address matching nothing returns a default-built target.
BlockTarget LookUpBlockAddress(std::uint8_t address)
{
    BlockTarget t;
    for (int output = 1; output <= 2; ++output) {
        if (address == BlockAddress(ParamGroup::HighPass, output, 1))
            return {BlockTarget::HighPass, output, 0, 10};
        if (address == BlockAddress(ParamGroup::LowPass, output, 1))
            return {BlockTarget::LowPass, output, 0, 10};
        if (address == BlockAddress(ParamGroup::Gain, output, 1))
            return {BlockTarget::Gain, output, 0, 2};
        if (address == BlockAddress(ParamGroup::LimiterTimes, output, 1))
            return {BlockTarget::Limiter, output, 0, 4};
        for (int band = 1; band <= kBandsPerOutput; ++band)
            if (address == BlockAddress(ParamGroup::PeqBandGroup, output, band))
                return {BlockTarget::Peq, output, band, 5};
    }
    if (address == BlockAddress(ParamGroup::Delay, 1, 1))
        return {BlockTarget::Delay, 0, 0, 3};
    return t;
}

bool DecodeStoreBody(const std::uint8_t* raw, std::size_t n, int& slot, SimPresetMemory& out)
{
    // Only a body of exactly kStoreBodyBytes whose slot byte is 0..9 is accepted; this slot counts
    // from 0, unlike recall's 1..10.
    if (n != static_cast<std::size_t>(kStoreBodyBytes) || raw[0] > 9)
        return false;
    slot = raw[0];
    SimSettings s;
    for (int o = 0; o < 2; ++o) {
        // Each output's filter block is 240 bytes from offset 1: high-pass sections first,
        // low-pass sections from +40, bands from +80. Delays, gains, limiter times, level bytes
        // and the name follow both outputs at fixed offsets.
        const std::uint8_t* base = raw + 1 + 240 * o;
        for (int k = 0; k < 2; ++k) {
            s.outputs[o].highPass[k] = ReadSection(base + kSectionBytes * k, nullptr);
            s.outputs[o].lowPass[k] = ReadSection(base + 40 + kSectionBytes * k, nullptr);
        }
        for (int b = 0; b < kBandsPerOutput; ++b)
            s.outputs[o].peq[b] = ReadSection(base + 80 + kSectionBytes * b, nullptr);
        // The store body holds one gain word per output, so the second gain word is set to 0.
        s.outputs[o].gain = {DecodeWord(raw + 493 + 4 * o), 0.0};
        for (int k = 0; k < 4; ++k)
            s.outputs[o].limiterTimes[k] = DecodeWord(raw + 501 + 16 * o + 4 * k);
        s.outputs[o].limiterLevelByte = raw[533 + o];
    }
    // The delay words sit 8 bytes apart, like the first and third words of the live delay block.
    s.delay = {DelaySamples(raw + 481), DelaySamples(raw + 489)};
    out.present = true;
    // The name is copied as raw bytes at its full fixed length, padding included.
    out.name.assign(reinterpret_cast<const char*>(raw + 535), kStoreNameChars);
    out.settings = s;
    return true;
}

namespace {

// The sections of an output in signal order: high-pass stage, low-pass stage, bands.
std::vector<const SimSection*> SectionsInOrder(const SimOutput& output)
{
    std::vector<const SimSection*> sections;
    for (const SimSection& s : output.highPass)
        sections.push_back(&s);
    for (const SimSection& s : output.lowPass)
        sections.push_back(&s);
    for (const SimSection& s : output.peq)
        sections.push_back(&s);
    return sections;
}

} // namespace

std::array<double, kResponsePoints> RealisedResponse(const SimOutput& output)
{
    std::array<double, kResponsePoints> db{};
    const std::vector<const SimSection*> sections = SectionsInOrder(output);
    for (int i = 0; i < kResponsePoints; ++i) {
        // The frequency of point i becomes radians per sample, and that gives the z^-1 used by
        // every section at that point.
        const double w = 2.0 * std::numbers::pi * ResponseTable::PointFrequency(i) / SAMPLE_RATE;
        const std::complex<double> z1 = std::polar(1.0, -w); // z^-1 on the unit circle
        const std::complex<double> z2 = z1 * z1;
        double sum = 0.0;
        for (const SimSection* s : sections) {
            // Words 1 and 2 are -a1/a0 and -a2/a0: the denominator is 1 - w1 z^-1 - w2 z^-2.
            const std::complex<double> num = s->w[2] + s->w[3] * z1 + s->w[4] * z2;
            const std::complex<double> den = 1.0 - s->w[0] * z1 - s->w[1] * z2;
            // Adding dB section by section equals the dB of the whole cascade. The gain words are
            // not part of this curve, and a numerator of zero makes the point minus infinity.
            sum += 20.0 * std::log10(std::abs(num) / std::abs(den));
        }
        db[i] = sum;
    }
    return db;
}

std::array<double, kResponsePoints> RealisedPhase(const SimOutput& output, int delaySamples)
{
    std::array<double, kResponsePoints> degrees{};
    const double gainWord = output.gain[0];
    const std::vector<const SimSection*> sections = SectionsInOrder(output);
    for (int i = 0; i < kResponsePoints; ++i) {
        const double f = ResponseTable::PointFrequency(i);
        const double w = 2.0 * std::numbers::pi * f / SAMPLE_RATE;
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        // The angles of the sections add up; each is taken on its own, so
        // that no product of twelve sections can run out of range.
        double radians = 0.0;
        // A zero gain word silences every point. A section whose numerator is exactly zero at this
        // point silences just this point.
        bool silent = gainWord == 0.0;
        for (const SimSection* s : sections) {
            const std::complex<double> num = s->w[2] + s->w[3] * z1 + s->w[4] * z2;
            const std::complex<double> den = 1.0 - s->w[0] * z1 - s->w[1] * z2;
            silent = silent || num == 0.0;
            radians += std::arg(num) - std::arg(den);
        }
        if (silent) {
            degrees[i] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        double turns = radians / (2.0 * std::numbers::pi);
        // A negative gain word flips polarity, which is half a turn.
        if (gainWord < 0.0)
            turns += 0.5;
        // The delay is f d / 96000 whole and fractional turns; only the
        // fraction matters, taken before it meets the filters' angle.
        const double delayTurns = f * delaySamples / SAMPLE_RATE;
        turns -= delayTurns - std::floor(delayTurns);
        // Into (-1/2, 1/2] of a turn.
        turns -= std::ceil(turns - 0.5);
        // After the wrap, 0.75 turns becomes -0.25 (-90 degrees) because ceil(0.25) = 1, and -0.5
        // becomes 0.5 (180 degrees) because ceil(-1) = -1.
        degrees[i] = turns * 360.0;
    }
    return degrees;
}

// Preset names are cut or padded with spaces to kPresetNameChars and kept 7-bit whatever
// textCodePage says. The constructor sets no settings for the memories.
SimUnit::SimUnit(const Scenario& scenario) : m_scenario(scenario), m_unitPreset(scenario.unitPreset)
{
    for (int i = 0; i < kPresetSlots; ++i) {
        m_memory[i].present = scenario.presetPresent[i];
        const auto name = AsciiField(scenario.presetNames[i], kPresetNameChars, ' ');
        m_memory[i].name.assign(name.begin(), name.end());
    }
}

// Changes are merged onto the running scenario, so later replies use them. The memories and the
// unit preset, taken from the scenario at construction, are not touched. silent changes only when
// the step names it.
void SimUnit::Apply(const ScenarioStep& step)
{
    std::string error;
    // The step was checked when the scenario was read.
    if (!step.changes.empty())
        ParseScenario(step.changes, m_scenario, error);
    if (step.silent)
        m_silent = *step.silent;
}

HandleResult SimUnit::Handle(const ParsedFrame& frame, int lineBaud)
{
    // A silent unit sets no reply, changes nothing and skips every check, including the parser's
    // verdict.
    if (m_silent) {
        HandleResult quiet;
        quiet.record.kind = "silent";
        quiet.record.verdict = "the unit is silent";
        quiet.record.bytes = frame.bytes;
        quiet.record.lineBaud = lineBaud;
        return quiet;
    }
    HandleResult r = Judge(frame, lineBaud);
    r.record.lineBaud = lineBaud;
    return r;
}

HandleResult SimUnit::Judge(const ParsedFrame& frame, int lineBaud)
{
    FrameRecord rec;
    rec.bytes = frame.bytes;
    // An empty frame is classified as if its start byte were 0.
    const std::uint8_t start = frame.bytes.empty() ? 0 : frame.bytes[0];
    switch (start) {
    case kIdentifyRequest: rec.kind = "identify"; break;
    case kSoftwareRequest: rec.kind = "software"; break;
    case kQuery: rec.kind = "query"; break;
    case kWrite: rec.kind = "write"; break;
    default: rec.kind = "stray"; break;
    }
    // The parser's verdict comes first: a frame it called stray is logged as stray whatever its
    // first byte.
    if (frame.verdict != FrameVerdict::Ok) {
        rec.kind = frame.verdict == FrameVerdict::Stray ? "stray" : rec.kind;
        return Refuse(std::move(rec), VerdictName(frame.verdict));
    }
    // The speed check is skipped while either speed is 0, meaning unknown.
    if (m_unitBaud != 0 && lineBaud != 0 && lineBaud != m_unitBaud)
        return Refuse(std::move(rec), "line speed differs from the unit's");

    // Identify and software requests are answered before the unit-type check, so any unit type
    // answers them.
    if (start == kIdentifyRequest || start == kSoftwareRequest) {
        rec.verdict = "ok";
        HandleResult r;
        r.reply = start == kIdentifyRequest ? IdentifyReply() : SoftwareReply();
        r.record = std::move(rec);
        return r;
    }
    // Query and write frames must carry this unit's type byte at index 3; a scenario with another
    // unitType refuses frames aimed at the default type.
    if (frame.bytes[3] != m_scenario.unitType)
        return Refuse(std::move(rec), "unit-type byte differs from the unit's");
    return start == kWrite ? HandleWrite(frame) : HandleQuery(frame);
}

const char* SimUnit::ApplyBlock(const std::vector<std::uint8_t>& raw, FrameRecord& rec)
{
    const std::size_t n = raw.size();
    const BlockTarget t = LookUpBlockAddress(raw[0]);
    // Address, output and band are recorded before any check, so a refused block still logs where
    // it was aimed.
    rec.address = raw[0];
    rec.output = t.output;
    rec.band = t.band;
    if (t.kind == BlockTarget::None)
        return "unknown block address";
    // raw holds the address byte and then the words: a PEQ band needs 1 + 4 x 5 = 21 bytes, a
    // high-pass block 41.
    if (n != static_cast<std::size_t>(1 + 4 * t.words))
        return "block of the wrong size for its address";
    const std::uint8_t* w = raw.data() + 1;
    // out is null only for the delay block (output 0), and that case writes m_live.delay instead.
    SimOutput* out = t.output >= 1 ? &m_live.outputs[t.output - 1] : nullptr;
    switch (t.kind) {
    case BlockTarget::HighPass:
        rec.what = "HighPass";
        for (int k = 0; k < 2; ++k)
            out->highPass[k] = ReadSection(w + kSectionBytes * k, &rec.words);
        break;
    case BlockTarget::LowPass:
        rec.what = "LowPass";
        for (int k = 0; k < 2; ++k)
            out->lowPass[k] = ReadSection(w + kSectionBytes * k, &rec.words);
        break;
    case BlockTarget::Peq:
        rec.what = "PeqBandGroup";
        out->peq[t.band - 1] = ReadSection(w, &rec.words);
        break;
    case BlockTarget::Gain:
        out->gain = {DecodeWord(w), DecodeWord(w + 4)};
        // GainZero marks a write of two zero words; RealisedPhase treats a zero first gain word as
        // a silenced output.
        rec.what = out->gain[0] == 0.0 && out->gain[1] == 0.0 ? "GainZero" : "Gain";
        rec.words = {out->gain[0], out->gain[1]};
        break;
    case BlockTarget::Limiter:
        rec.what = "LimiterTimes";
        for (int k = 0; k < 4; ++k) {
            out->limiterTimes[k] = DecodeWord(w + 4 * k);
            rec.words.push_back(out->limiterTimes[k]);
        }
        break;
    case BlockTarget::Delay:
        rec.what = "Delay";
        // Samples come from the first and third words, one per output; all three words are logged.
        m_live.delay = {DelaySamples(w), DelaySamples(w + 8)};
        for (int k = 0; k < 3; ++k)
            rec.words.push_back(DecodeWord(w + 4 * k));
        rec.values = {m_live.delay[0], m_live.delay[1]};
        break;
    case BlockTarget::None: break;
    }
    return nullptr;
}

HandleResult SimUnit::HandleWrite(const ParsedFrame& frame)
{
    const std::vector<std::uint8_t>& f = frame.bytes;
    const int L = frame.length;
    FrameRecord rec;
    rec.kind = "write";
    rec.bytes = f;
    rec.command = f[6];

    // Recall's preset number sits unpacked at byte 7 of an 8-byte frame. Recall copies the memory
    // into the live settings and makes it the unit preset.
    if (f[6] == WriteKindByte(WriteKind::PresetRecall)) {
        rec.what = "RecallPreset";
        if (L != 8)
            return Refuse(std::move(rec), "recall frame of the wrong length");
        const int number = f[7];
        rec.slot = number;
        if (number < 1 || number > kPresetSlots)
            return Refuse(std::move(rec), "preset number outside 1..10");
        if (!m_memory[number - 1].present)
            return Refuse(std::move(rec), "preset memory is empty");
        m_live = m_memory[number - 1].settings;
        m_unitPreset = number;
        rec.name = m_memory[number - 1].name;
    } else {
        // Every other write carries a 7-bit packed body from kFrameBodyStart to L, unpacked to n
        // raw bytes before its kind is handled.
        const std::size_t packed = static_cast<std::size_t>(L - kFrameBodyStart);
        std::size_t n = 0;
        if (!RawLengthOf(packed, n) || n == 0)
            return Refuse(std::move(rec), "packed body of impossible length");
        std::vector<std::uint8_t> raw(n);
        UnpackSevenBit(std::span<const std::uint8_t>(f.data() + kFrameBodyStart, packed), raw);

        if (f[6] == WriteKindByte(WriteKind::BlockWrite)) {
            if (const char* refusal = ApplyBlock(raw, rec))
                return Refuse(std::move(rec), refusal);
        } else if (f[6] == WriteKindByte(WriteKind::LevelWrite)) {
            rec.what = "LimiterLevel";
            // raw[0] is the output index 0 or 1 and raw[1] the level byte. The log keeps both the
            // byte and the level it means: 0xF4 logs as 244 and 12.
            if (n != 2 || raw[0] > 1)
                return Refuse(std::move(rec), "level write needs output 0 or 1 and one level byte");
            rec.output = raw[0] + 1;
            m_live.outputs[raw[0]].limiterLevelByte = raw[1];
            rec.values = {raw[1], -static_cast<int>(static_cast<std::int8_t>(raw[1]))};
        } else if (f[6] == WriteKindByte(WriteKind::PresetStore)) {
            // A store fills a memory slot 0..9 only; neither the live settings nor the unit preset
            // change.
            rec.what = "StorePreset";
            int slot = -1;
            SimPresetMemory mem;
            if (!DecodeStoreBody(raw.data(), n, slot, mem))
                return Refuse(std::move(rec), "store body of the wrong size or slot outside 0..9");
            rec.slot = slot;
            rec.name = mem.name;
            m_memory[slot] = mem;
        } else {
            return Refuse(std::move(rec), "unknown write kind");
        }
    }
    // Only here is a frame counted as applied; every refusal above returns before it.
    rec.verdict = "ok";
    rec.applied = true;
    ++m_applied;
    HandleResult r;
    r.reply = {kAck};
    r.record = std::move(rec);
    return r;
}

HandleResult SimUnit::HandleQuery(const ParsedFrame& frame)
{
    const std::vector<std::uint8_t>& f = frame.bytes;
    FrameRecord rec;
    rec.kind = "query";
    rec.bytes = f;
    rec.command = f[6];
    // An 8-byte query frame is taken to carry its parameter at byte 7.
    const bool hasParameter = frame.length == 8;
    if (hasParameter)
        rec.parameter = f[7];
    const QueryInfo* info = nullptr;
    for (const QueryInfo& q : kQueries)
        if (q.command == f[6])
            info = &q;
    if (!info)
        return Refuse(std::move(rec), "unknown query command");
    rec.what = info->name;
    if (info->hasParameter != hasParameter)
        return Refuse(std::move(rec), hasParameter ? "unexpected parameter" : "missing parameter");

    std::vector<std::uint8_t> body;
    const Scenario& s = m_scenario;
    // group packs small numeric replies with PackSevenBit, each value cut to its low 8 bits first.
    // Text replies go out unpacked as AsciiField builds them.
    auto group = [&body](std::initializer_list<int> bytes) {
        std::vector<std::uint8_t> raw;
        for (int b : bytes)
            raw.push_back(static_cast<std::uint8_t>(b));
        body = PackSevenBit(raw);
    };
    switch (f[6]) {
    case kQueryPresetFileName: body = AsciiField(s.presetFileName, kLongTextChars, 0, s.latin1Texts); break;
    case kQueryAmplifierName: body = AsciiField(s.amplifierName, kLongTextChars, 0, s.latin1Texts); break;
    case kQueryPresetName: {
        const int number = f[7];
        if (number < 1 || number > kPresetSlots)
            return Refuse(std::move(rec), "preset number outside 1..10");
        const SimPresetMemory& m = m_memory[number - 1];
        // A presence byte, then the name padded with spaces; an empty memory sends an all-space
        // name.
        body.push_back(m.present ? 1 : 0);
        const auto name = AsciiField(m.present ? m.name : std::string(), kPresetNameChars, ' ');
        body.insert(body.end(), name.begin(), name.end());
        break;
    }
    case kQuerySettings:
        group({s.gainTrim, DbByte(s.calibration[0]), DbByte(s.calibration[1]), DbByte(s.levelReference[0]),
               DbByte(s.levelReference[1]), s.standby, m_unitPreset});
        break;
    case kQueryTemperatures:
        body = {static_cast<std::uint8_t>(s.temperatures[0]), static_cast<std::uint8_t>(s.temperatures[1])};
        break;
    case kQueryLevels: {
        // m_levelTurn advances on every levels query, cycling through the pairs. The list cannot
        // be empty, because ReadLevels refuses an empty one and the default holds one pair.
        const auto& lv = s.levels[m_levelTurn++ % s.levels.size()];
        group({lv[0], lv[1]});
        break;
    }
    // Two zero bytes, then modulation, then the flags low byte first: statusFlags 0x0102 sends
    // 0x02 then 0x01.
    case kQueryStatus: group({0, 0, s.modulation, s.statusFlags & 0xFF, (s.statusFlags >> 8) & 0xFF}); break;
    case kQueryOnTimes: body = PackSevenBit(OnTimeBytes(s)); break;
    case kQueryErrorLog: body = PackSevenBit(ErrorLogBytes(s)); break;
    default: break;
    }
    rec.verdict = "ok";
    HandleResult r;
    r.reply = QueryReply(f[6], body);
    r.record = std::move(rec);
    return r;
}

std::vector<std::uint8_t> SimUnit::QueryReply(std::uint8_t command, const std::vector<std::uint8_t>& body)
{
    // L counts the head and body without the checksum; the frame is L + 1 bytes with the sum last.
    const int L = kFrameBodyStart + static_cast<int>(body.size());
    std::vector<std::uint8_t> r(static_cast<std::size_t>(L) + 1);
    PutFrameHead(r.data(), FrameStart::QueryReply, L);
    r[3] = static_cast<std::uint8_t>(m_scenario.unitType);
    r[4] = kFrameMark4;
    r[5] = kFrameMark5;
    r[6] = command;
    std::copy(body.begin(), body.end(), r.begin() + kFrameBodyStart);
    // The noise replaces bytes 3 up to the body before the sum is made, so the checksum still
    // covers what is sent.
    if (m_style.looseReplies) {
        // Type, the two marks and the command echo are the unit's own business.
        for (int i = 3; i < kFrameBodyStart; ++i)
            r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(m_noise() & 0x7F);
    }
    PutReplySum(r);
    return r;
}

std::vector<std::uint8_t> SimUnit::IdentifyReply()
{
    // E8 00 09 00 type, hardware major/minor, file version low 7 bits and high part.
    constexpr int L = kLongestIdentifyReply - 1;
    std::vector<std::uint8_t> r(L + 1);
    PutFrameHead(r.data(), FrameStart::IdentifyReply, L);
    // Byte 3 is 0 here and the type moves to byte 4, unlike the query and software replies.
    r[3] = 0;
    r[4] = static_cast<std::uint8_t>(m_scenario.unitType);
    r[5] = static_cast<std::uint8_t>(m_scenario.hardwareMajor);
    r[6] = static_cast<std::uint8_t>(m_scenario.hardwareMinor);
    // fileVersion 133 goes out as 133 & 0x7F = 5, and byte 8 as 133 >> 7 = 1.
    r[7] = static_cast<std::uint8_t>(m_scenario.fileVersion & 0x7F);
    r[8] = static_cast<std::uint8_t>((m_scenario.fileVersion >> 7) & 0x7F);
    PutReplySum(r);
    return r;
}

std::vector<std::uint8_t> SimUnit::SoftwareReply()
{
    constexpr int L = kSoftwareReplyLength - 1;
    std::vector<std::uint8_t> r(L + 1);
    PutFrameHead(r.data(), FrameStart::SoftwareReply, L);
    r[3] = static_cast<std::uint8_t>(m_scenario.unitType);
    // The software text is cut or padded with zeros to kSoftwareChars and placed at
    // kSoftwareTextStart.
    const auto text = AsciiField(m_scenario.software, kSoftwareChars, 0, m_scenario.latin1Texts);
    std::copy(text.begin(), text.end(), r.begin() + kSoftwareTextStart);
    PutReplySum(r);
    return r;
}

// L is the index of the checksum byte, so only the bytes before it are summed.
std::uint8_t SimReplySum(ReplySumRule rule, const std::uint8_t* reply, int L)
{
    unsigned sum = 0;
    switch (rule) {
    case ReplySumRule::Zero: return 0;
    case ReplySumRule::Write:
        // The length counts as one number, not as its two 7-bit bytes.
        sum = reply[0] + static_cast<unsigned>(L);
        for (int i = 3; i < L; ++i)
            sum += reply[i];
        break;
    case ReplySumRule::Plain:
    case ReplySumRule::Random:
        for (int i = 0; i < L; ++i)
            sum += reply[i];
        break;
    }
    // The result is kept to 7 bits: bytes summing to 300 give 300 % 128 = 44.
    return static_cast<std::uint8_t>(sum % 128);
}

void SimUnit::PutReplySum(std::vector<std::uint8_t>& reply)
{
    // The last byte of reply is the checksum slot, so L is also the count of bytes that are
    // summed.
    const int L = static_cast<int>(reply.size()) - 1;
    const std::uint8_t plain = SimReplySum(ReplySumRule::Plain, reply.data(), L);
    std::uint8_t sum = SimReplySum(m_style.sums, reply.data(), L);
    if (m_style.sums == ReplySumRule::Random) {
        // Never the plain sum by chance: this unit is one that makes no sums.
        sum = static_cast<std::uint8_t>(m_noise() % 127);
        if (sum >= plain)
            ++sum;
    }
    reply[static_cast<std::size_t>(L)] = sum;
}

} // namespace unitsim
