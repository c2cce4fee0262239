/*
 * Keeps the session's trend points in a capped list and reads readings back from a unit's day
 * logs. TrendHistory::Add thins points to one per spacing and drops the oldest, so at most a day's
 * worth at that spacing stays. ReadDayLogTrend opens one file per UTC day the span touches, keeps
 * reading lines that fall inside the span, and sorts them by time.
 */
#include "diag/core/trend.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "diag/core/day_log.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// "2026-12-15T19:49:39Z" as Unix seconds; -1 for any other text.
std::int64_t ParseIsoUtc(const std::string& text)
{
    // Only the exact 20-character form passes, so fractional seconds or a numeric offset give -1.
    if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z')
        return -1;
    // The date is checked and turned into a day count by the same parser that reads day-log file
    // names, so it accepts exactly the dates those files are named with.
    const std::optional<std::int64_t> day = DayOfLogName(text.substr(0, 10) + ".jsonl");
    if (!day)
        return -1;
    int h = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str() + 11, "%2d:%2d:%2d", &h, &m, &s) != 3)
        return -1;
    return *day * kSecondsPerDay + h * 3600 + m * 60 + s;
}

} // namespace

bool TrendHistory::Add(const TrendPoint& point)
{
    // A point sooner than m_spacing after the last kept one is refused, and so is one that goes
    // back in time. With spacing 5, points at 100 and 103 keep only 100, and 105 is then kept.
    if (!m_points.empty() && point.time - m_points.back().time < m_spacing)
        return false;
    // With spacing 5 the cap is 86400 / 5 = 17280 points. A spacing of 0 or less counts as 1,
    // which gives 86400 and avoids dividing by zero.
    const std::size_t limit = static_cast<std::size_t>(kSecondsPerDay / std::max<std::int64_t>(m_spacing, 1));
    if (m_points.size() >= limit)
        m_points.erase(m_points.begin(), m_points.begin() + static_cast<std::ptrdiff_t>(m_points.size() - limit + 1));
    m_points.push_back(point);
    return true;
}

std::vector<TrendPoint> ReadDayLogTrend(const std::string& unitFolder, std::int64_t now, std::int64_t spanSeconds)
{
    std::vector<TrendPoint> out;
    const std::int64_t from = now - spanSeconds;
    // Starts at midnight UTC of the day holding from: from = 90000 starts at 86400, then steps a
    // day at a time through the day holding now.
    for (std::int64_t t = from - from % kSecondsPerDay; t <= now; t += kSecondsPerDay) {
        // A missing day file leaves the stream failed, so getline reads nothing and that day adds
        // no points.
        std::ifstream in(std::filesystem::path(unitFolder) / (DayName(t) + ".jsonl"));
        for (std::string line; std::getline(in, line);) {
            // With exceptions off, a line that is not JSON parses to a discarded value, which is
            // not an object and is skipped.
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object() || j.contains("event") || !j.contains("time") || !j["time"].is_string())
                continue;
            const std::int64_t time = ParseIsoUtc(j["time"].get<std::string>());
            const auto& temps = j.value("temperatures", nlohmann::json());
            if (time < from || time > now || !temps.is_array() || temps.size() != 2 || !temps[0].is_number() ||
                !temps[1].is_number() || !j.value("modulation", nlohmann::json()).is_number())
                continue;
            out.push_back({time, temps[0].get<float>(), temps[1].get<float>(), j["modulation"].get<float>()});
        }
    }
    // A stable sort keeps file order among points in the same second.
    std::stable_sort(out.begin(), out.end(), [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; });
    return out;
}
