#pragma once
// What the trend plot shows: the connected unit's temperatures and
// modulation over time, gathered while the window polls, or read back from a
// watch's day logs.
#include <cstdint>
#include <string>
#include <vector>

struct TrendPoint {
    std::int64_t time; // Unix seconds
    float temperature1;
    float temperature2;
    float modulation; // percent
};

// The session's points, at most one per spacing seconds and no more than a
// day of them at that spacing; the oldest go first.
class TrendHistory {
public:
    explicit TrendHistory(std::int64_t spacingSeconds = 5) : m_spacing(spacingSeconds) {}
    // Whether the point was kept: one that comes sooner than the spacing
    // after the last is passed over, and a plot of the points stays as it is.
    bool Add(const TrendPoint& point);
    const std::vector<TrendPoint>& Points() const { return m_points; }
    void Clear() { m_points.clear(); }

private:
    std::int64_t m_spacing;
    std::vector<TrendPoint> m_points;
};

// The reading lines of a unit's day-log folder from now - spanSeconds to now,
// in time order; lines that are not readings, or not JSON, are passed over.
std::vector<TrendPoint> ReadDayLogTrend(const std::string& unitFolder, std::int64_t now, std::int64_t spanSeconds);
