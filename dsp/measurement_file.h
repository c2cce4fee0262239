#pragma once
// Measurement and target curves as users have them: text files of frequency
// in Hz and level in dB, optionally a phase in degrees, the way measurement
// programs export them (header lines starting with "*"), and .frd/.txt
// files with "#" or ";" comments. Columns are separated by spaces, tabs or
// commas; an optional header line of names may precede the numbers; the
// points may come in any order.
//
// A curve is used on the response grid (1/36 octave, response_grid.h):
// where the file is denser than the grid, the points within half a grid
// step of a grid frequency are averaged (in dB), so the ripple of a raw FFT
// export does not alias into the fit; elsewhere it is interpolated linearly
// in log frequency.
//
// Reading returns a closed set of statuses; MeasurementErrorText turns one
// into the words the windows and the command-line tool show.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/response_grid.h"

// Largest file read, in bytes: far beyond any measurement export (a million
// points of three columns), small enough to read into memory at once.
constexpr std::size_t kMeasurementMaxBytes = 16u * 1024u * 1024u;
// Fewest points a curve must have.
constexpr std::size_t kMeasurementMinPoints = 10;

enum class MeasurementStatus {
    Ok,
    CannotOpen,           // the file cannot be opened or read
    TooLarge,             // over kMeasurementMaxBytes
    Empty,                // no bytes, or only blanks and comments
    NoNumericRows,        // text, but no row of numbers
    BadRow,               // a row after the numbers began that is not frequency and level
    NotFinite,            // a NaN or infinite value, or one beyond the single-precision range
    FrequencyNotPositive, // a frequency of 0 Hz or below
    TooFewPoints,         // fewer than kMeasurementMinPoints distinct frequencies
    RangeNotCovered,      // the curve does not reach over the range asked for
};

// A curve sorted by frequency, one point per distinct frequency (repeated
// frequencies are averaged).
struct MeasurementCurve {
    std::vector<double> hz;
    std::vector<double> db;
    bool hasPhase = false; // a third column was present (read, not used)
    double LowestHz() const { return hz.empty() ? 0.0 : hz.front(); }
    double HighestHz() const { return hz.empty() ? 0.0 : hz.back(); }
};

struct MeasurementRead {
    MeasurementStatus status = MeasurementStatus::Ok;
    int line = 0; // the 1-based line at fault, for BadRow, NotFinite and FrequencyNotPositive
    MeasurementCurve curve;
    bool Ok() const { return status == MeasurementStatus::Ok; }
};

enum class NumberRead { Number, NotNumber, NotFinite };
// A whole word as a number, whatever the C locale ("." decimal point, an
// optional sign, an exponent). NaN, infinities and values beyond the
// single-precision range (curves are drawn and fitted in it) read as
// NotFinite; a word with anything else in it is NotNumber.
NumberRead ReadTextNumber(std::string_view word, double& value);

// Reads a curve from the text of a file.
MeasurementRead ReadMeasurementText(std::string_view text);
// Reads a curve from a file; a file over kMeasurementMaxBytes is refused
// before it is read.
MeasurementRead ReadMeasurementFile(const std::string& path);

// True when the curve reaches from fromHz to toHz, allowing half a grid
// step (1/72 octave) at either end, since both are matched to grid points.
bool CoversRange(const MeasurementCurve& curve, double fromHz, double toHz);

// The words for a status (English, UTF-8), naming the line where there is one.
std::string MeasurementErrorText(MeasurementStatus status, int line = 0);

// A curve on the response grid: db[i] at grid point i for first <= i <= last;
// outside, db holds the nearest covered value so that drawing stays finite.
struct GridCurve {
    std::array<float, kGridPoints> db{};
    int first = 0;
    int last = -1; // last < first: nothing covered
    bool Covers(int point) const { return point >= first && point <= last; }
};
GridCurve CurveOnGrid(const MeasurementCurve& curve);

// A target: flat, or a straight tilt in dB per octave through 0 dB at 1 kHz.
GridCurve TiltTarget(double dbPerOctave);
