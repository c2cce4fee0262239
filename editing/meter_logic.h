#pragma once
// Level meter and temperature rules of the output page, kept apart from the
// widgets: the conversion of the unit's raw readings, the meter geometry and
// the temperature texts and warning colours.
#include <string>

// dB below the limiter threshold shown by the meter, 0 at or above it. One
// raw step is 0.75 dB; limiter level N is a threshold of -N dB, and 126 raw
// quarter-steps mark the converter's full scale.
int MeterValueFromRaw(int raw, int limiterLevel);

// Meter geometry for a meter of w x h client pixels: a 2-pixel frame left and
// right, 3 above and below, and 48 dB over the bar's height.
struct MeterGeometry {
    float left = 2.0f;
    float top = 3.0f;
    float width = 0.0f;
    float height = 0.0f;
    float pixelsPerDb = 0.0f;
    static MeterGeometry ForClientSize(int w, int h);
    // Height in pixels of the shaded (unlit) top of the bar for meter value v;
    // values outside 0..100 (a stale reading) shade as 100.
    float ShadeHeight(int meterValue) const;
};

// A meter with no reading from the unit (it was lost).
constexpr int kNoMeterReading = -1;

// Temperature texts; t = -10 means no reading yet.
constexpr int kNoTemperature = -10;
std::string TemperatureValueText(int t);
std::string TemperatureStatusText(int t);
// DisplayPalette brush entry behind the temperature labels, and the palette
// colour entry of their text.
int TemperatureBrushIndex(int t);
int TemperatureTextColorIndex(int t);
