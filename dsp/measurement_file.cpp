/*
 * Reads measurement text into a sorted curve and puts curves on the response grid.
 * ReadMeasurementFile loads a whole file into memory and hands it to ReadMeasurementText, which
 * splits lines into words with WordsOf, parses rows through ReadRow and ReadTextNumber, and passes
 * the points to CurveOf for sorting and merging. CurveOnGrid then averages or interpolates the
 * curve onto the grid, and TiltTarget builds straight target curves. ReadTextNumber is shared with
 * the filter-text reader.
 */
#include "dsp/measurement_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <system_error>

namespace {

// Half a grid step (1/72 octave) as a frequency ratio.
const double kHalfStepRatio = std::exp2(1.0 / 72.0);

// A comment may start anywhere, even inside a word: "100 2.5 ;x" and "100 2.5;x" both give the two
// words 100 and 2.5.
bool IsCommentStart(char c) { return c == '*' || c == '#' || c == ';'; }
// Commas separate columns, so a decimal comma splits a value: "1,5" reads as the two words 1 and
// 5.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\v' || c == '\f'; }

// One line's words between separators, up to a trailing comment.
std::vector<std::string_view> WordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSeparator(line[i]))
            ++i;
        if (i == line.size() || IsCommentStart(line[i]))
            break;
        const std::size_t start = i;
        while (i < line.size() && !IsSeparator(line[i]) && !IsCommentStart(line[i]))
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

} // namespace

NumberRead ReadTextNumber(std::string_view word, double& value)
{
    // std::from_chars accepts only '-', so a leading '+' is stripped first; "+" alone then is
    // empty and NotNumber.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty())
        return NumberRead::NotNumber;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // Checked before the error code: a word with trailing text such as "12dB" is NotNumber even
    // when its numeric part overflows.
    if (ptr != end)
        return NumberRead::NotNumber;
    // A word such as "1e400" overflows double and reads as NotFinite rather than NotNumber.
    if (ec == std::errc::result_out_of_range)
        return NumberRead::NotFinite;
    if (ec != std::errc())
        return NumberRead::NotNumber;
    // Curves are drawn and fitted in single precision: beyond its range a
    // value would become infinite there.
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max() ? NumberRead::Number
                                                                                         : NumberRead::NotFinite;
}

namespace {

struct RawPoint {
    double hz, db;
};

// Sorts the points and merges repeated frequencies into their mean level.
MeasurementCurve CurveOf(std::vector<RawPoint> points, bool hasPhase)
{
    // The stable sort keeps rows of equal frequency in file order; only exactly equal frequencies
    // merge, so 100 Hz at 2 dB and 100 Hz at 4 dB become 100 Hz at 3 dB, and the resulting hz is
    // strictly increasing.
    std::stable_sort(points.begin(), points.end(), [](const RawPoint& a, const RawPoint& b) { return a.hz < b.hz; });
    MeasurementCurve curve;
    curve.hasPhase = hasPhase;
    std::size_t i = 0;
    while (i < points.size()) {
        std::size_t j = i;
        double sum = 0.0;
        while (j < points.size() && points[j].hz == points[i].hz)
            sum += points[j++].db;
        curve.hz.push_back(points[i].hz);
        curve.db.push_back(sum / static_cast<double>(j - i));
        i = j;
    }
    return curve;
}

// The reading of one data row: Ok, or the status that refuses the file.
MeasurementStatus ReadRow(const std::vector<std::string_view>& words, std::vector<double>& values)
{
    // A non-number refuses the row at once, while a non-finite value is only remembered, so a
    // later non-number still makes the row BadRow. Columns past the second are read only so the
    // caller can count them.
    values.clear();
    MeasurementStatus status = MeasurementStatus::Ok;
    for (std::string_view w : words) {
        double v = 0.0;
        const NumberRead r = ReadTextNumber(w, v);
        if (r == NumberRead::NotNumber)
            return MeasurementStatus::BadRow;
        if (r == NumberRead::NotFinite)
            status = MeasurementStatus::NotFinite;
        values.push_back(v);
    }
    if (values.size() < 2)
        return MeasurementStatus::BadRow;
    return status;
}

} // namespace

MeasurementRead ReadMeasurementText(std::string_view text)
{
    MeasurementRead result;
    if (text.size() > kMeasurementMaxBytes) {
        result.status = MeasurementStatus::TooLarge;
        return result;
    }
    std::vector<RawPoint> points;
    std::vector<double> values;
    bool sawText = false;
    bool hasPhase = false;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const std::vector<std::string_view> words = WordsOf(line);
        if (words.empty())
            continue;
        // Separates a file of only blanks and comments (Empty) from one with text but no rows of
        // numbers (NoNumericRows).
        sawText = true;
        const MeasurementStatus row = ReadRow(words, values);
        if (row == MeasurementStatus::BadRow && points.empty())
            continue; // a header line of names (or any text) before the numbers
        // Only BadRow rows are skipped before the first point; a leading row holding NaN or
        // infinity refuses the file as NotFinite.
        if (row == MeasurementStatus::Ok && values[0] <= 0.0)
            return {MeasurementStatus::FrequencyNotPositive, lineNo, {}};
        if (row != MeasurementStatus::Ok)
            return {row, lineNo, {}};
        // One row with three or more columns is enough to mark the curve as having phase.
        hasPhase = hasPhase || values.size() >= 3;
        points.push_back({values[0], values[1]});
    }
    if (points.empty()) {
        result.status = sawText ? MeasurementStatus::NoNumericRows : MeasurementStatus::Empty;
        return result;
    }
    // Repeats are merged before counting, so twelve rows holding three repeated frequencies give
    // nine points and are refused as TooFewPoints.
    result.curve = CurveOf(std::move(points), hasPhase);
    if (result.curve.hz.size() < kMeasurementMinPoints) {
        result.status = MeasurementStatus::TooFewPoints;
        result.curve = {};
    }
    return result;
}

MeasurementRead ReadMeasurementFile(const std::string& path)
{
    // Opening at the end lets tellg give the size, which is checked before any memory is taken;
    // seekg then returns to the start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {MeasurementStatus::CannotOpen, 0, {}};
    const std::streamoff size = in.tellg();
    if (size < 0)
        return {MeasurementStatus::CannotOpen, 0, {}};
    // A file of exactly kMeasurementMaxBytes is still read.
    if (static_cast<std::uintmax_t>(size) > kMeasurementMaxBytes)
        return {MeasurementStatus::TooLarge, 0, {}};
    std::string text(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), size))
        return {MeasurementStatus::CannotOpen, 0, {}};
    return ReadMeasurementText(text);
}

bool CoversRange(const MeasurementCurve& curve, double fromHz, double toHz)
{
    if (curve.hz.empty())
        return false;
    // With fromHz 20 the lowest point may be up to about 20.19 Hz; with toHz 20000 the highest
    // must be at least about 19808 Hz.
    return curve.LowestHz() <= fromHz * kHalfStepRatio && curve.HighestHz() * kHalfStepRatio >= toHz;
}

std::string MeasurementErrorText(MeasurementStatus status, int line)
{
    const std::string at = line > 0 ? " (line " + std::to_string(line) + ")" : std::string();
    switch (status) {
    case MeasurementStatus::Ok: return "The curve was read.";
    case MeasurementStatus::CannotOpen: return "The file cannot be opened.";
    case MeasurementStatus::TooLarge: return "The file is larger than 16 MiB: it is not a measurement.";
    case MeasurementStatus::Empty: return "The file is empty.";
    case MeasurementStatus::NoNumericRows: return "The file holds no rows of frequency and level.";
    case MeasurementStatus::BadRow: return "A row is not a frequency and a level" + at + ".";
    case MeasurementStatus::NotFinite: return "A value is not a finite number" + at + ".";
    case MeasurementStatus::FrequencyNotPositive: return "A frequency is 0 Hz or below" + at + ".";
    case MeasurementStatus::TooFewPoints: return "The curve has fewer than 10 points.";
    case MeasurementStatus::RangeNotCovered: return "The curve does not cover the frequency range asked for.";
    }
    return "The file cannot be read.";
}

// Walks every grid point, skipping those more than half a step beyond the curve's ends; first and
// last record the covered span, and the points outside it are filled afterwards.
GridCurve CurveOnGrid(const MeasurementCurve& curve)
{
    GridCurve out;
    if (curve.hz.empty())
        return out;
    const ResponseGrid& grid = TheResponseGrid();
    const auto& hz = curve.hz;
    for (int i = 0; i < kGridPoints; ++i) {
        const double f = grid.hz[static_cast<std::size_t>(i)];
        if (f < curve.LowestHz() / kHalfStepRatio || f > curve.HighestHz() * kHalfStepRatio)
            continue;
        if (out.last < out.first)
            out.first = i;
        out.last = i;
        // lo and hi bound the points from f / ratio up to, but not including, f * ratio.
        const auto lo = std::lower_bound(hz.begin(), hz.end(), f / kHalfStepRatio);
        const auto hi = std::lower_bound(hz.begin(), hz.end(), f * kHalfStepRatio);
        const auto count = std::distance(lo, hi);
        double value;
        if (count >= 2) {
            const auto from = curve.db.begin() + std::distance(hz.begin(), lo);
            value = std::accumulate(from, from + count, 0.0) / static_cast<double>(count);
        } else {
            // With fewer than two points near f the value is interpolated in log frequency: f =
            // 150 Hz between 100 Hz at 0 dB and 200 Hz at 6 dB gives t = 0.585 and 3.51 dB. A
            // point exactly at f gives t = 1 and its own level.
            const auto above = std::lower_bound(hz.begin(), hz.end(), f);
            if (above == hz.begin()) {
                value = curve.db.front();
            } else if (above == hz.end()) {
                value = curve.db.back();
            } else {
                const auto k = static_cast<std::size_t>(std::distance(hz.begin(), above));
                const double t = std::log(f / hz[k - 1]) / std::log(hz[k] / hz[k - 1]);
                value = curve.db[k - 1] + t * (curve.db[k] - curve.db[k - 1]);
            }
        }
        out.db[static_cast<std::size_t>(i)] = static_cast<float>(value);
    }
    // With no point covered, db stays all zero and last stays below first.
    if (out.last < out.first)
        return out;
    for (int i = 0; i < out.first; ++i)
        out.db[static_cast<std::size_t>(i)] = out.db[static_cast<std::size_t>(out.first)];
    for (int i = out.last + 1; i < kGridPoints; ++i)
        out.db[static_cast<std::size_t>(i)] = out.db[static_cast<std::size_t>(out.last)];
    return out;
}

GridCurve TiltTarget(double dbPerOctave)
{
    GridCurve out;
    const ResponseGrid& grid = TheResponseGrid();
    for (std::size_t i = 0; i < out.db.size(); ++i)
        out.db[i] = static_cast<float>(dbPerOctave * std::log2(grid.hz[i] / 1000.0));
    out.first = 0;
    out.last = kGridPoints - 1;
    return out;
}
