#pragma once
// The simulator's machine-readable output: one JSON line per frame for the
// frame log, and the state dump (decoded settings, preset memories and the
// response the unit realises) that tests compare with the editor.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/unitsim/sim_unit.h"

namespace unitsim {

// A received frame as one JSON line (no newline).
std::string FrameLogLine(const FrameRecord& record, std::int64_t timeMs);
// A reply (or a fault the host sees instead of one) as one JSON line.
// what names the reply ("ack", "reply", "identify", "software") or the
// fault ("dropped", "corrupted", "stray", "late", "hangup").
std::string ReplyLogLine(const std::string& what, const std::vector<std::uint8_t>& bytes, std::int64_t timeMs);

// The whole state of the unit as a JSON document.
std::string StateJson(const SimUnit& unit, int lineBaud);

} // namespace unitsim
