/*
 * Builds the simulator's JSON output with nlohmann::json: a frame log line from a FrameRecord, a
 * reply log line, and a state document from a SimUnit. Raw bytes are written as spaced upper-case
 * hex and filter sections as their five decoded words. Computed responses and phases write
 * non-finite points as null. The frame and state writers dump with the replace error handler, so
 * names holding bytes that are not valid UTF-8 come out with replacement characters instead of
 * making the dump throw.
 */
#include "tools/unitsim/sim_json.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace unitsim {

namespace {
using nlohmann::json;

// Two hex digits per byte, separated by single spaces: {0x0A, 0xF3} becomes "0A F3". An empty
// vector gives an empty string.
json Bytes(const std::vector<std::uint8_t>& bytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            s += ' ';
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
    }
    return s;
}

json Section(const SimSection& s) { return json(std::vector<double>(s.w.begin(), s.w.end())); }

json Output(const SimOutput& o)
{
    json j;
    j["highPass"] = {Section(o.highPass[0]), Section(o.highPass[1])};
    j["lowPass"] = {Section(o.lowPass[0]), Section(o.lowPass[1])};
    j["peq"] = json::array();
    for (const SimSection& s : o.peq)
        j["peq"].push_back(Section(s));
    j["gain"] = {o.gain[0], o.gain[1]};
    j["limiterTimes"] = std::vector<double>(o.limiterTimes.begin(), o.limiterTimes.end());
    j["limiterLevelByte"] = o.limiterLevelByte;
    // The level the host meant: the byte carries (-level) & 0xFF.
    j["limiterLevel"] = -static_cast<int>(static_cast<std::int8_t>(o.limiterLevelByte));
    return j;
}

json Settings(const SimSettings& s)
{
    json j;
    j["outputs"] = {Output(s.outputs[0]), Output(s.outputs[1])};
    j["delay"] = {s.delay[0], s.delay[1]};
    return j;
}

// Identify and software requests carry no checksum, and a frame refused
// before its end was never summed.
const char* ChecksumVerdict(const FrameRecord& r)
{
    // The kind is checked first, so a stray frame reports none even when its verdict names some
    // other failure.
    if (r.kind == "identify" || r.kind == "software" || r.kind == "stray")
        return "none";
    if (r.verdict == "bad checksum")
        return "bad";
    if (r.verdict == "truncated" || r.verdict == "bad length" || r.verdict == "bad header")
        return "not checked";
    return "ok";
}

// JSON has no infinities: a response zero on the grid, and its phase, are
// written as null.
json Db(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
} // namespace

// Numbers are written only when non-negative (output and band only above zero), and texts and
// lists only when non-empty. checksum, verdict, applied and length are always present.
std::string FrameLogLine(const FrameRecord& r, std::int64_t timeMs)
{
    json j;
    j["t"] = timeMs;
    j["dir"] = "in";
    j["kind"] = r.kind;
    if (r.lineBaud > 0)
        j["baud"] = r.lineBaud;
    if (!r.what.empty())
        j["what"] = r.what;
    if (r.command >= 0)
        j["command"] = r.command;
    if (r.parameter >= 0)
        j["parameter"] = r.parameter;
    if (r.address >= 0)
        j["address"] = r.address;
    if (r.output > 0)
        j["output"] = r.output;
    if (r.band > 0)
        j["band"] = r.band;
    if (r.slot >= 0)
        j["slot"] = r.slot;
    if (!r.words.empty())
        j["words"] = r.words;
    if (!r.values.empty())
        j["values"] = r.values;
    if (!r.name.empty())
        j["name"] = r.name;
    j["checksum"] = ChecksumVerdict(r);
    j["verdict"] = r.verdict;
    j["applied"] = r.applied;
    j["length"] = r.bytes.size();
    // Raw bytes are kept for any refused frame and for accepted ones of at most 32 bytes, so large
    // block and store writes log only their length.
    if (r.verdict != "ok" || r.bytes.size() <= 32)
        j["bytes"] = Bytes(r.bytes);
    // dump(-1) gives one line without indentation, so each record stays on one log line.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string ReplyLogLine(const std::string& what, const std::vector<std::uint8_t>& bytes, std::int64_t timeMs)
{
    json j;
    j["t"] = timeMs;
    j["dir"] = "out";
    j["kind"] = what;
    j["bytes"] = Bytes(bytes);
    return j.dump();
}

std::string StateJson(const SimUnit& unit, int lineBaud)
{
    json j;
    j["lineBaud"] = lineBaud;
    j["unitBaud"] = unit.UnitBaud();
    // unitType is written as the one character its byte stands for.
    j["unitType"] = std::string(1, static_cast<char>(unit.GetScenario().unitType));
    j["unitPreset"] = unit.UnitPreset();
    j["appliedFrames"] = unit.AppliedFrames();
    j["live"] = Settings(unit.Live());
    json resp = json::array();
    // One column of points per live output. Where a section's numerator is zero the point is minus
    // infinity, which Db writes as null.
    for (const SimOutput& o : unit.Live().outputs) {
        json col = json::array();
        for (double v : RealisedResponse(o))
            col.push_back(Db(v));
        resp.push_back(std::move(col));
    }
    j["response"] = std::move(resp);
    json phase = json::array();
    // Each output's phase uses that output's own delay; points that RealisedPhase marks NaN come
    // out as null.
    for (std::size_t o = 0; o < unit.Live().outputs.size(); ++o) {
        json col = json::array();
        for (double v : RealisedPhase(unit.Live().outputs[o], unit.Live().delay[o]))
            col.push_back(Db(v));
        phase.push_back(std::move(col));
    }
    j["phase"] = std::move(phase);
    j["presets"] = json::array();
    // Every slot is listed, and settings are included only for filled memories.
    for (int i = 0; i < kPresetSlots; ++i) {
        const SimPresetMemory& m = unit.Memory(i);
        json p;
        p["slot"] = i;
        p["present"] = m.present;
        p["name"] = m.name;
        if (m.present)
            p["settings"] = Settings(m.settings);
        j["presets"].push_back(std::move(p));
    }
    // dump(1) indents by one space per level, so the state document spans many lines.
    return j.dump(1, ' ', false, json::error_handler_t::replace);
}

} // namespace unitsim
