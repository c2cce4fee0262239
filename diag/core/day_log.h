#pragma once
// The watch's day logs: DIR/<unit>/YYYY-MM-DD.jsonl, one JSON object per
// line, days in UTC. A reading line carries the values of one poll; an event
// line carries an "event" field. Days older than the kept number are removed.
//
// Time comes from the caller as Unix seconds, so the day change and the
// retention can be driven by a fake clock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/safe_save.h"
#include "diag/core/watch_events.h"

// "2026-12-15T19:49:39Z".
std::string IsoTimeUtc(std::int64_t unixSeconds);
// "2026-12-15", the UTC day of a time.
std::string DayName(std::int64_t unixSeconds);
// The day of "YYYY-MM-DD.jsonl" as days since 1970-01-01; nothing for any
// other name (which the retention then leaves alone).
std::optional<std::int64_t> DayOfLogName(const std::string& fileName);

// A JSON string literal, quotes included.
std::string JsonString(const std::string& text);

std::string ReadingLine(std::int64_t unixSeconds, const WatchReading& reading, std::uint16_t latchedFlags);
std::string EventLine(std::int64_t unixSeconds, const WatchEvent& event);

// Removes the day files in folder older than keepDays days before the day of
// now: with keepDays 30 today and the 29 days before stay. Returns the names
// removed.
std::vector<std::string> RemoveOldDays(const std::string& folder, std::int64_t now, int keepDays);

// What an append means for the person running the watch: a failure is told
// once, when it starts, and again when writing works once more.
enum class DayLogNews { None, StartedFailing, Recovered };

class DayLog {
public:
    DayLog(std::string folder, int keepDays) : m_folder(std::move(folder)), m_keepDays(keepDays) {}

    // Appends one line to the file of now's day (creating the folder), and
    // applies the retention when the day has changed since the last append.
    DayLogNews Append(std::int64_t now, const std::string& line);

    const std::string& Folder() const { return m_folder; }
    // The failure behind the last StartedFailing.
    const SaveResult& LastFailure() const { return m_failure; }
    bool Failing() const { return m_failing; }

private:
    SaveResult AppendLine(const std::string& path, const std::string& line);

    std::string m_folder;
    int m_keepDays;
    std::string m_day; // the day of the last append
    bool m_failing = false;
    SaveResult m_failure;
};
