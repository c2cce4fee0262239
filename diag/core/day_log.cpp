/*
 * Writes the diagnostics log as one JSON object per line, into one file per UTC day named
 * YYYY-MM-DD.jsonl, and removes day files older than the number of days kept. Times arrive as Unix
 * seconds, and the helpers here turn them into day numbers, day names and ISO times.
 * DayLog::Append picks the day's file, prunes old days once for each change of day and appends the
 * line. It reports only the changes between writing and failing, so the caller hears of a failure
 * once rather than at every line.
 */
#include "diag/core/day_log.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::int64_t DayNumber(std::int64_t unixSeconds)
{
    // Floor division: times before 1970 belong to the day they fall in.
    return unixSeconds >= 0 ? unixSeconds / kSecondsPerDay : -((-unixSeconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

std::string Number(double v)
{
    char buf[32];
    // Six significant digits, so 23.456789 is written as 23.4568.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

} // namespace

std::string DayName(std::int64_t unixSeconds)
{
    const chr::year_month_day ymd{chr::sys_days{chr::days{DayNumber(unixSeconds)}}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

std::string IsoTimeUtc(std::int64_t unixSeconds)
{
    // Example: 3661 seconds into a day gives "T01:01:01Z" after the day name.
    const std::int64_t secondOfDay = unixSeconds - DayNumber(unixSeconds) * kSecondsPerDay;
    char buf[16];
    std::snprintf(buf, sizeof buf, "T%02d:%02d:%02dZ", static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay % 3600 / 60), static_cast<int>(secondOfDay % 60));
    return DayName(unixSeconds) + buf;
}

std::optional<std::int64_t> DayOfLogName(const std::string& fileName)
{
    // Exactly YYYY-MM-DD.jsonl: a file of any other name is not ours to remove.
    if (fileName.size() != 16 || fileName.compare(10, 6, ".jsonl") != 0 || fileName[4] != '-' || fileName[7] != '-')
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (fileName[static_cast<std::size_t>(i)] < '0' || fileName[static_cast<std::size_t>(i)] > '9')
            return std::nullopt;
    const int y = std::stoi(fileName.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(fileName.substr(5, 2)));
    const unsigned d = static_cast<unsigned>(std::stoi(fileName.substr(8, 2)));
    const chr::year_month_day ymd{chr::year{y}, chr::month{m}, chr::day{d}};
    // This rejects a month above 12, or a day past the end of its month, even when the digits
    // themselves passed.
    if (!ymd.ok())
        return std::nullopt;
    return chr::sys_days{ymd}.time_since_epoch().count();
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays as it is.
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string ReadingLine(std::int64_t unixSeconds, const WatchReading& r, std::uint16_t latchedFlags)
{
    return "{\"time\":" + JsonString(IsoTimeUtc(unixSeconds)) + ",\"temperatures\":[" + Number(r.temperatures[0]) +
           "," + Number(r.temperatures[1]) + "],\"levels\":[" + Number(r.levels[0]) + "," + Number(r.levels[1]) +
           "],\"modulation\":" + Number(r.modulation) + ",\"statusFlags\":" + std::to_string(r.statusFlags) +
           ",\"latchedFlags\":" + std::to_string(latchedFlags) +
           ",\"errorLogEntries\":" + std::to_string(ErrorLogEntries(r.errorLog)) +
           ",\"powerCycles\":" + std::to_string(r.powerCycles) + "}";
}

std::string EventLine(std::int64_t unixSeconds, const WatchEvent& event)
{
    return "{\"time\":" + JsonString(IsoTimeUtc(unixSeconds)) + ",\"event\":" + JsonString(WatchEventName(event.kind)) +
           ",\"detail\":" + JsonString(event.detail) + "}";
}

std::vector<std::string> RemoveOldDays(const std::string& folder, std::int64_t now, int keepDays)
{
    std::vector<std::string> removed;
    // Example: with keepDays 7 on day 100, days 94 to 100 stay, and day 93 and earlier are
    // removed.
    const std::int64_t oldestKept = DayNumber(now) - keepDays + 1;
    std::error_code ec;
    // An error while listing the folder ends the walk; files already removed stay in the result.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::optional<std::int64_t> day = DayOfLogName(name);
        if (!day || *day >= oldestKept || !it->is_regular_file(ec))
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            removed.push_back(name);
    }
    return removed;
}

SaveResult DayLog::AppendLine(const std::string& path, const std::string& line)
{
    std::error_code ec;
    // The folder is created again before every line, so a log folder deleted while the program
    // runs comes back.
    fs::create_directories(m_folder, ec);
    if (ec)
        return SaveResultFromErrno(ec.value());
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return SaveResultFromErrno(errno);
    // One write per line: a line is whole in the file or not there at all,
    // short of the disk filling in its middle.
    const std::string text = line + "\n";
    SaveResult result;
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0)
        result = SaveResultFromErrno(errno);
    else if (static_cast<std::size_t>(n) != text.size())
        result = SaveResultFromErrno(ENOSPC);
    // A close error counts only when the write itself succeeded, and an interrupted close does not
    // count as one.
    if (::close(fd) != 0 && errno != EINTR && result.Ok())
        result = SaveResultFromErrno(errno);
    return result;
}

DayLogNews DayLog::Append(std::int64_t now, const std::string& line)
{
    const std::string day = DayName(now);
    // Old days are pruned only when the day name changes, not on every line.
    if (day != m_day) {
        m_day = day;
        RemoveOldDays(m_folder, now, m_keepDays);
    }
    const SaveResult r = AppendLine((fs::path(m_folder) / (day + ".jsonl")).string(), line);
    if (!r.Ok()) {
        // The latest error is kept even while already failing; only the first failure of a run is
        // reported as StartedFailing.
        m_failure = r;
        if (m_failing)
            return DayLogNews::None;
        m_failing = true;
        return DayLogNews::StartedFailing;
    }
    // The first success after failures reports Recovered once.
    if (m_failing) {
        m_failing = false;
        return DayLogNews::Recovered;
    }
    return DayLogNews::None;
}
