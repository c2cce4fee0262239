/*
 * Pure rules for the output page's meters and temperature labels: level conversion, bar geometry,
 * and temperature texts and palette indices.
 */
#include "editing/meter_logic.h"

#include <algorithm>
#include <cstdio>

int MeterValueFromRaw(int raw, int limiterLevel)
{
    // This is raw * 0.75 rounded: raw 10 gives 8, and with limiter level 3 the limit is 123 and
    // the result 115.
    const int x = static_cast<int>(raw * 6 * 0.125 + 0.5);
    const int limit = 126 - (limiterLevel & 0xFF);
    return x > limit ? 0 : limit - x;
}

MeterGeometry MeterGeometry::ForClientSize(int w, int h)
{
    MeterGeometry m;
    m.left = 2.0f;
    m.top = 3.0f;
    m.width = static_cast<float>(w - 4);
    m.height = static_cast<float>(h - 6);
    m.pixelsPerDb = m.height / 48.0f;
    return m;
}

float MeterGeometry::ShadeHeight(int meterValue) const
{
    int v = meterValue;
    // Stale values shade as 100, so only a reading of exactly 0 leaves the bar unshaded.
    if (v > 100 || v < 0)
        v = 100;
    if (v <= 0)
        return 0.0f;
    // The shade is capped at the bar's height.
    return std::min(static_cast<float>(v) * pixelsPerDb, height);
}

std::string TemperatureValueText(int t)
{
    if (t <= kNoTemperature)
        return "---°C";
    char buf[32];
    std::snprintf(buf, sizeof buf, " %i°C", t);
    return buf;
}

std::string TemperatureStatusText(int t)
{
    if (t <= kNoTemperature)
        return "xxxx";
    if (t < 60)
        return "Normal";
    if (t <= 65)
        return "Limiting";
    if (t <= 74)
        return "Hard Limiting";
    return "Shutdown!";
}

int TemperatureBrushIndex(int t)
{
    if (t <= kNoTemperature)
        return 12; // silver: no reading
    if (t > 74)
        return 0; // red: the amplifier shuts down
    if (t <= 50)
        return 7; // green
    // 51..74 degC walk the green-yellow-red scale of entries 18..41.
    return t - 33;
}

int TemperatureTextColorIndex(int t) { return t > 65 ? 10 : 14; }
