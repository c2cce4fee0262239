// Measurement files as measurement programs and users write them, and the
// files that must be refused, with the curve each one puts on the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dsp/measurement_file.h"
#include "dsp/scales.h"

namespace {

// "f db" rows of a straight line, level = 80 + f / 1000, from 10 Hz up in
// steps of a factor of two: 12 points, 10 Hz .. 20480 Hz.
std::string Rows(const std::string& separator, const std::string& tail = "", int count = 12)
{
    std::string text;
    double f = 10.0;
    // The frequency doubles on each row, so the default twelve rows run from 10 Hz to 10 * 2^11 =
    // 20480 Hz; any tail goes after the level and before the newline.
    for (int i = 0; i < count; ++i, f *= 2.0) {
        char row[96];
        // The widest row, 20480.000 and 100.4800 plus separator and tail, stays well inside the
        // 96-byte buffer.
        std::snprintf(row, sizeof row, "%.3f%s%.4f%s\n", f, separator.c_str(), 80.0 + f / 1000.0, tail.c_str());
        text += row;
    }
    return text;
}

// points is the count expected after reading, which can be below the row count when a frequency
// repeats; hasPhase says whether a third column is expected.
struct GoodFile {
    const char* name;
    std::string text;
    std::size_t points;
    bool hasPhase;
};

class GoodFiles : public testing::TestWithParam<GoodFile> {};

TEST_P(GoodFiles, ReadAsTheSameCurve)
{
    const GoodFile& c = GetParam();
    const MeasurementRead r = ReadMeasurementText(c.text);
    ASSERT_TRUE(r.Ok()) << MeasurementErrorText(r.status, r.line);
    ASSERT_EQ(r.curve.hz.size(), c.points);
    EXPECT_EQ(r.curve.hasPhase, c.hasPhase);
    // The lowest point is 10 Hz even for the reversed file, since the reader hands back the curve
    // sorted.
    EXPECT_DOUBLE_EQ(r.curve.LowestHz(), 10.0);
    // Strictly rising frequencies are required of every file, the descending one included, so
    // repeats must have been merged.
    for (std::size_t i = 1; i < r.curve.hz.size(); ++i)
        ASSERT_LT(r.curve.hz[i - 1], r.curve.hz[i]);
    // For the repeated 10 Hz case the three rows 80.02, 80.00 and 80.01 average to 80.01, which is
    // exactly the line's value at 10 Hz.
    for (std::size_t i = 0; i < r.curve.hz.size(); ++i)
        EXPECT_NEAR(r.curve.db[i], 80.0 + r.curve.hz[i] / 1000.0, 1e-3);
}

std::string Reversed(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        // Each piece keeps its own newline, so the reversed text still has one row per line; Rows
        // ends every row with one.
        lines.push_back(text.substr(pos, end - pos + 1));
        pos = end + 1;
    }
    std::string out;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        out += *it;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, GoodFiles,
    testing::Values(
        GoodFile{"spaces", Rows(" "), 12, false}, GoodFile{"tabs_and_phase", Rows("\t", "\t-12.5"), 12, true},
        GoodFile{"commas_with_header", "frequency,raw\n" + Rows(","), 12, false},
        GoodFile{
            "program_text_export",
            "* Measurement data measured by a program\n* Source: mic, 48 kHz\n* Freq(Hz) SPL(dB) Phase(degrees)\n" +
                Rows(" ", " 3.0"),
            12, true},
        GoodFile{"frd_hash_comments_crlf",
                 "# driver.frd\r\n# Hz dB deg\r\n" + Rows("  ", " 0 ; trailing note\r") + "# end\r\n", 12, true},
        GoodFile{"semicolon_comments_blank_lines", "; exported\n\n" + Rows(" ") + "\n\n", 12, false},
        GoodFile{"descending_order", Reversed(Rows(" ")), 12, false},
        GoodFile{"plus_signs_and_exponents", "+1.0e1 +8.001e1\n" + Rows(" ").substr(Rows(" ").find('\n') + 1), 12,
                 false},
        GoodFile{"repeated_frequency_averaged", "10 80.02\n10 80.00\n" + Rows(" "), 12, false}),
    [](const testing::TestParamInfo<GoodFile>& info) { return std::string(info.param.name); });

struct BadFile {
    const char* name;
    std::string text;
    MeasurementStatus status;
    int line;
};

class BadFiles : public testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, RefusedWithTheReasonAndLine)
{
    const BadFile& c = GetParam();
    const MeasurementRead r = ReadMeasurementText(c.text);
    EXPECT_EQ(r.status, c.status) << MeasurementErrorText(r.status, r.line);
    EXPECT_EQ(r.line, c.line);
    // A refused file hands back no points at all, not the rows read before the fault.
    EXPECT_TRUE(r.curve.hz.empty());
    // Every refusal has words of its own, naming the line where there is one.
    const std::string text = MeasurementErrorText(r.status, r.line);
    EXPECT_NE(text, MeasurementErrorText(MeasurementStatus::Ok));
    if (c.line > 0) {
        EXPECT_NE(text.find("line " + std::to_string(c.line)), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    testing::Values(
        BadFile{"empty", "", MeasurementStatus::Empty, 0},
        BadFile{"only_comments", "* nothing\n# here\n\n", MeasurementStatus::Empty, 0},
        BadFile{"no_numbers", "frequency level\nabc def\n", MeasurementStatus::NoNumericRows, 0},
        BadFile{"single_column", "20\n30\n40\n50\n60\n70\n80\n90\n100\n110\n", MeasurementStatus::NoNumericRows, 0},
        BadFile{"nan_level", "20 80\n30 nan\n" + Rows(" "), MeasurementStatus::NotFinite, 2},
        BadFile{"infinite_frequency", Rows(" ") + "inf 80\n", MeasurementStatus::NotFinite, 13},
        BadFile{"overflowing_number", "1e999 80\n" + Rows(" "), MeasurementStatus::NotFinite, 1},
        BadFile{"beyond_single_precision", Rows(" ") + "100 1e39\n", MeasurementStatus::NotFinite, 13},
        BadFile{"zero_frequency", "0 80\n" + Rows(" "), MeasurementStatus::FrequencyNotPositive, 1},
        BadFile{"negative_frequency", Rows(" ") + "-5 80\n", MeasurementStatus::FrequencyNotPositive, 13},
        BadFile{"nine_points", Rows(" ", "", 9), MeasurementStatus::TooFewPoints, 0},
        BadFile{"ten_rows_nine_frequencies", "10 1\n" + Rows(" ", "", 9), MeasurementStatus::TooFewPoints, 0},
        BadFile{"text_inside_data", Rows(" ", "", 5) + "oops here\n" + Rows(" "), MeasurementStatus::BadRow, 6},
        BadFile{"half_row_inside_data", Rows(" ", "", 5) + "100\n" + Rows(" "), MeasurementStatus::BadRow, 6},
        BadFile{"decimal_comma_word", Rows(" ", "", 3) + "40 7,5x\n", MeasurementStatus::BadRow, 4}),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(MeasurementFile, LargerThan16MiBIsRefusedUnread)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "korvel_measurement_large.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << Rows(" ");
        // Writing at offset kMeasurementMaxBytes makes the file one byte longer than the limit
        // without writing the bytes between.
        out.seekp(static_cast<std::streamoff>(kMeasurementMaxBytes));
        out << "\n"; // a sparse file one byte over the limit
    }
    EXPECT_EQ(ReadMeasurementFile(path.string()).status, MeasurementStatus::TooLarge);
    // At exactly the limit the file is read, so the limit itself is allowed.
    std::filesystem::resize_file(path, kMeasurementMaxBytes);
    EXPECT_NE(ReadMeasurementFile(path.string()).status, MeasurementStatus::TooLarge);
    std::filesystem::remove(path);
    EXPECT_EQ(ReadMeasurementFile(path.string()).status, MeasurementStatus::CannotOpen);
}

TEST(MeasurementFile, CoverageAllowsHalfAGridStepAtEachEnd)
{
    const MeasurementCurve curve = ReadMeasurementText(Rows(" ")).curve; // 10 .. 20480 Hz
    EXPECT_TRUE(CoversRange(curve, 10.0, 20480.0));
    EXPECT_TRUE(CoversRange(curve, 10.05, 20000.0));
    // Half a grid step is 1/72 octave: 10 / 2^(1/72) is about 9.90 Hz and 20480 * 2^(1/72) about
    // 20678 Hz, so 9.95 and 20600 pass while 9.5 and 22000 do not.
    EXPECT_TRUE(CoversRange(curve, 9.95, 20600.0)); // within 1/72 octave
    EXPECT_FALSE(CoversRange(curve, 9.5, 20000.0));
    EXPECT_FALSE(CoversRange(curve, 20.0, 22000.0));
    EXPECT_FALSE(CoversRange(MeasurementCurve{}, 20.0, 200.0));
}

// On the grid: a sparse curve interpolated linearly in log frequency, a
// dense one averaged over each grid step, uncovered points at the edge values.
TEST(MeasurementFile, CurveOnGridInterpolatesSparseAndAveragesDense)
{
    MeasurementCurve sparse;
    for (double f = 20.0; f <= 20480.0; f *= 2.0) {
        sparse.hz.push_back(f);
        sparse.db.push_back(3.0 * std::log2(f / 20.0)); // 3 dB per octave
    }
    const GridCurve g = CurveOnGrid(sparse);
    const ResponseGrid& grid = TheResponseGrid();
    // Grid points run 36 to the octave, so point 72 lies two octaves above point 0.
    ASSERT_TRUE(g.Covers(0 + 36 * 2)); // 39.4 Hz
    EXPECT_FALSE(g.Covers(0));         // 9.8 Hz: below the curve
    for (int i = g.first; i <= g.last; ++i) {
        // Clamping gives the expected edge value for grid points just beyond the curve but still
        // counted as covered.
        const double f = std::clamp(grid.hz[static_cast<std::size_t>(i)], 20.0, 20480.0);
        EXPECT_NEAR(g.db[static_cast<std::size_t>(i)], 3.0 * std::log2(f / 20.0), 1e-4) << i;
    }
    // Grid points below the curve take the value of the first covered point.
    EXPECT_FLOAT_EQ(g.db[0], g.db[static_cast<std::size_t>(g.first)]);

    // A linear-FFT-like curve alternating +-1 dB around 5 dB every 1 Hz:
    // averaged per grid step it reads 5 dB wherever the step holds many points.
    MeasurementCurve dense;
    for (int i = 0; i < 24000; ++i) {
        dense.hz.push_back(1.0 + i);
        dense.db.push_back(5.0 + ((i % 2) ? 1.0 : -1.0));
    }
    const GridCurve d = CurveOnGrid(dense);
    for (int i = 0; i <= d.last; ++i)
        if (grid.hz[static_cast<std::size_t>(i)] > 3000.0) {
            EXPECT_NEAR(d.db[static_cast<std::size_t>(i)], 5.0, 0.05) << i;
        }
}

TEST(MeasurementFile, TiltTargetIsZeroAtOneKilohertz)
{
    const GridCurve t = TiltTarget(-1.5);
    // A tilt of -1.5 means dB per octave: 0 at 1 kHz and -1.5 dB 36 points higher.
    EXPECT_NEAR(t.db[static_cast<std::size_t>(kFreqIndex1kHz - kGridFirstFreqIndex)], 0.0, 1e-5);
    EXPECT_NEAR(t.db[static_cast<std::size_t>(kFreqIndex1kHz - kGridFirstFreqIndex + 36)], -1.5, 1e-5);
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(t.last, kGridPoints - 1);
}

} // namespace
