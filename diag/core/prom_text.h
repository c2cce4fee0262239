#pragma once
// The watch's readings in the text format of Prometheus' node exporter
// textfile collector: one file per unit, every sample labelled with the
// unit's name, HELP and TYPE before each metric, no time stamps (the
// collector stamps samples when it is scraped).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diag/core/watch_events.h"

struct PromUnitState {
    std::string name;                        // the unit's name in the rack file
    bool up = false;                         // the last poll was answered
    std::optional<WatchReading> reading;     // the last reading; written only while up
    std::uint16_t latchedFlags = 0;          // bits 0..10
    std::optional<std::int64_t> lastSuccess; // Unix time of the last answered poll, s
};

// The whole file's text.
std::string PromText(const PromUnitState& state);

// A label value with backslash, double quote and line feed escaped.
std::string PromLabelValue(const std::string& text);

// Unit names made safe for file and folder names: lower-case ASCII letters,
// digits and '_' (every other byte becomes '_'), never empty; names that come
// out the same are told apart by "_2", "_3", ... in the order given.
std::vector<std::string> FileSafeNames(const std::vector<std::string>& names);

// "korvel_<safe name>.prom".
std::string PromFileName(const std::string& safeName);
