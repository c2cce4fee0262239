// korvel-cli fit, peq-export and peq-import as a black box: measurement
// files written here as measurement programs write them, the documents read
// back by the document's own reader, and bad files ending with exit 1, the
// reason on standard error and no output file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/korveler_doc.h"
#include "dsp/scales.h"
#include "support/fit_scenarios.h"

namespace {

namespace fs = std::filesystem;

// status is the shell's exit status, or -1 when the shell did not exit normally.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CliFitTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The pid in the name keeps test processes that run at once apart; remove_all clears
        // anything a crashed run left under the same name.
        dir = fs::temp_directory_path() / ("korvel_cli_fit_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Every test starts from in.kvx as korvel-cli new writes it.
        ASSERT_EQ(Run({"new", Path("in.kvx")}).status, 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // Every argument is a path or a word made here: single quotes are enough.
    CliRun Run(const std::vector<std::string>& args)
    {
        // One shell line: the program and each argument in single quotes, stdin from /dev/null so
        // the tool never waits for input, and stdout and stderr to files in dir that each run
        // overwrites.
        std::string cmd = std::string("'") + KORVEL_CLI_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        cmd += " < /dev/null > '" + Path("stdout.txt") + "' 2> '" + Path("stderr.txt") + "'";
        const int status = std::system(cmd.c_str());
        CliRun r;
        // A signal or a failed shell gives -1, which no test accepts as success.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadText(Path("stdout.txt"));
        r.err = ReadText(Path("stderr.txt"));
        return r;
    }

    // A measurement program's text export of a woofer on output 1 of a new
    // document (crossover 40 Hz .. 1.6 kHz): a roll-off, a baffle step and
    // a resonance, 1/48 octave from 10 Hz to 24 kHz, lines in "*" comments.
    void WriteWoofer(const std::string& name, double from = 10.0, double to = 24000.0)
    {
        using namespace fit_scenarios;
        std::ofstream out(Path(name), std::ios::binary);
        out << "* Measurement data measured by a program\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
        // f grows by 2^(1/48) per row; 24000 / 10 = 2400 is about 11.2 octaves, so the default
        // range writes about 540 rows.
        for (double f = from; f <= to; f *= std::exp2(1.0 / 48.0)) {
            const double db = 85.0 + HighPassDb(f, 32.0, 0.8) + StepUpDb(f, 380.0, 6.0) + PeakDb(f, 160.0, 3.0, 2.0) +
                              PeakDb(f, 700.0, -2.5, 3.0);
            char row[96];
            // Three decimals for frequency and level; the phase column is 0 in every row.
            std::snprintf(row, sizeof row, "%.3f %.3f %.1f\n", f, db, 0.0);
            out << row;
        }
    }

    // Parses the file with the document's own reader. A failed read is recorded as a test failure,
    // but the document is still returned, holding what OnNewDocument gave it.
    CKorvelerDoc Load(const std::string& name)
    {
        const std::string text = ReadText(Path(name));
        CKorvelerDoc doc;
        doc.OnNewDocument();
        EXPECT_EQ(doc.LoadFromBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                  KvxReadStatus::Ok);
        return doc;
    }

    fs::path dir;
};

// Only the eight bands of the output fitted change; the fit lowers the
// error it prints and is the same on a second run.
TEST_F(CliFitTest, FitWritesOnlyTheBandsAndPrintsTheErrors)
{
    WriteWoofer("woofer.txt");
    const CliRun r = Run({"fit", Path("in.kvx"), "--slot", "0", "--output", "1", "--measured", Path("woofer.txt"),
                          "--out", Path("out.kvx")});
    ASSERT_EQ(r.status, 0) << r.err;
    double before = 0, after = 0, from = 0, to = 0;
    // sscanf starts at "RMS error", so any lines printed before it are skipped.
    const std::size_t at = r.out.find("RMS error");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "RMS error %lf Hz to %lf Hz: before %lf dB, after %lf dB", &from, &to,
                          &before, &after),
              4)
        << r.out;
    // By default the error is taken over output 1's pass band, index 85 to 277, 40.1 Hz to 1.62
    // kHz.
    EXPECT_NEAR(from, FreqIndexToHz(85), 0.1); // the pass band of output 1
    EXPECT_NEAR(to, FreqIndexToHz(277), 0.1);
    EXPECT_GT(before, 1.0);
    // The fit must cut the error below a quarter: before 2.0 dB allows after only under 0.5 dB.
    EXPECT_LT(after, 0.25 * before);
    EXPECT_NE(r.out.find("Band 8: "), std::string::npos) << r.out;

    const CKorvelerDoc in = Load("in.kvx");
    const CKorvelerDoc out = Load("out.kvx");
    // Every record and channel is compared. For record 0, channel 0 the fitted bands are first
    // copied across, so any change outside those bands still shows as a difference.
    for (int p = 0; p < kPresetCount; ++p) {
        for (int c = 0; c < kChannelCount; ++c) {
            ChannelSettings a = in.GetChannelSettings(p, c);
            ChannelSettings b = out.GetChannelSettings(p, c);
            if (p == 0 && c == 0) {
                // Band 1 must have moved, or the fit changed nothing.
                EXPECT_NE(a.peq[0], b.peq[0]);
                for (int band = 0; band < kUnitBands; ++band)
                    a.peq[band] = b.peq[band];
            }
            EXPECT_EQ(a, b) << "record " << p << " channel " << c;
        }
    }

    // A second run into another file must give the same bytes, so the fit is deterministic.
    ASSERT_EQ(Run({"fit", Path("in.kvx"), "--slot", "0", "--output", "1", "--measured", Path("woofer.txt"), "--out",
                   Path("again.kvx")})
                  .status,
              0);
    EXPECT_EQ(ReadText(Path("again.kvx")), ReadText(Path("out.kvx")));
}

TEST_F(CliFitTest, OptionsReachTheFit)
{
    WriteWoofer("woofer.txt");
    const CliRun r = Run({"fit",         Path("in.kvx"),
                          "--slot",      "0",
                          "--output",    "1",
                          "--measured",  Path("woofer.txt"),
                          "--from",      "50",
                          "--to",        "1000",
                          "--bands",     "2,4-5",
                          "--max-boost", "1.5",
                          "--tilt",      "-1",
                          "--out",       Path("out.kvx")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The range is echoed with one decimal.
    EXPECT_NE(r.out.find("RMS error 50.0 Hz to 1000.0 Hz"), std::string::npos) << r.out;
    // Band 1 is outside --bands, so it gets no line.
    EXPECT_EQ(r.out.find("Band 1:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Band 4:"), std::string::npos) << r.out;
    const CKorvelerDoc in = Load("in.kvx");
    const CKorvelerDoc out = Load("out.kvx");
    for (int b = 0; b < kUnitBands; ++b) {
        const PeqBand was = in.GetChannelSettings(0, 0).peq[b];
        const PeqBand now = out.GetChannelSettings(0, 0).peq[b];
        // --bands counts from 1: "2,4-5" selects indices 1, 3 and 4. Gain is in tenths of a dB
        // (the import test reads -3.0 dB as -30), so --max-boost 1.5 caps fitted bands at 15.
        // Every other band must stay as it was.
        if (b == 1 || b == 3 || b == 4)
            EXPECT_LE(now.gain, 15) << b;
        else
            EXPECT_EQ(was, now) << b;
    }
}

// file is both the input and a text the error must name; reason is a fragment of the message.
struct BadFit {
    const char* name;
    std::string file;
    const char* reason;
};

TEST_F(CliFitTest, BadMeasurementsEndWithTheReasonAndNoFile)
{
    // narrow.txt spans only 100 Hz to 1 kHz, inside the 40.1 Hz to 1.62 kHz pass band it must
    // cover.
    WriteWoofer("narrow.txt", 100.0, 1000.0);
    std::ofstream(Path("nan.txt")) << "20 80\n30 nan\n";
    std::ofstream(Path("empty.txt")) << "";
    std::ofstream(Path("few.txt")) << "20 1\n40 1\n80 1\n";
    const BadFit cases[] = {
        {"not covering", "narrow.txt", "does not cover"},
        {"nan", "nan.txt", "line 2"},
        {"empty", "empty.txt", "empty"},
        {"few", "few.txt", "fewer than 10"},
        {"missing", "missing.txt", "cannot be opened"},
    };
    for (const BadFit& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = Run({"fit", Path("in.kvx"), "--slot", "0", "--output", "1", "--measured", Path(c.file),
                              "--out", Path("out.kvx")});
        // Bad data means exit 1, nothing on stdout and no out.kvx.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(fs::exists(Path("out.kvx")));
    }
    // A --bands range past band 8 is a usage error, and it wins over the bad nan.txt: exit 2, not
    // 1.
    const CliRun r = Run({"fit", Path("in.kvx"), "--slot", "0", "--output", "1", "--measured", Path("nan.txt"),
                          "--bands", "0-9", "--out", Path("out.kvx")});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(fs::exists(Path("out.kvx")));
}

// A new document's bands: 1 kHz, 0 dB, width 65 (Q 2.997), all on.
TEST_F(CliFitTest, ExportWritesTheUnitsExactValues)
{
    const CliRun r = Run({"peq-export", Path("in.kvx"), "--slot", "0", "--output", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind at position 0 checks that the export starts with the preamp line. Width 65 is printed
    // as Q 2.9966 and index 252 as 1000.00 Hz, two decimals.
    EXPECT_EQ(r.out.rfind("Preamp: 0.0 dB\n", 0), 0u) << r.out;
    for (int b = 1; b <= kUnitBands; ++b)
        EXPECT_NE(r.out.find("Filter " + std::to_string(b) + ": ON PK Fc 1000.00 Hz Gain 0.0 dB Q 2.9966\n"),
                  std::string::npos)
            << r.out;
}

TEST_F(CliFitTest, ImportSetsTheNearestStepsAndReadsBack)
{
    // A peak, a low shelf and a bypassed high shelf; the preamp has no place in the document and
    // is reported as not applied.
    std::ofstream(Path("eq.txt")) << "Preamp: -4.2 dB\n"
                                     "Filter 1: ON PK Fc 105 Hz Gain 6.4 dB Q 0.70\n"
                                     "Filter 2: ON LSC Fc 80 Hz Gain -3.0 dB Q 0.71\n"
                                     "Filter 3: OFF HSC Fc 8000 Hz Gain 2.0 dB Q 0.5\n";
    const CliRun r =
        Run({"peq-import", Path("in.kvx"), Path("eq.txt"), "--slot", "3", "--output", "2", "--out", Path("out.kvx")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Largest difference"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Preamp -4.2 dB not applied"), std::string::npos) << r.out;
    const CKorvelerDoc out = Load("out.kvx");
    // Slot 3 reaches its record through presetOrder; output 2 is channel 1.
    const ChannelSettings cs = out.GetChannelSettings(out.presetOrder[3], 1);
    // Nearest steps: 105 Hz is index 135, +6.4 dB is 64, and Q 0.70 is width 90.
    EXPECT_EQ(cs.peq[0], (PeqBand{135, 64, 90, 0, FilterPeq}));
    EXPECT_EQ(cs.peq[1].type, FilterLowShelf);
    EXPECT_EQ(cs.peq[1].gain, -30);
    // OFF sets bypass on band 3; band 4, which has no line, is bypassed too.
    EXPECT_EQ(cs.peq[2].bypass, 1);
    EXPECT_EQ(cs.peq[3].bypass, 1);

    const CliRun back = Run({"peq-export", Path("out.kvx"), "--slot", "3", "--output", "2"});
    // Read back: 7.8125 x 2^(135/36) = 105.11 Hz and 0.25 x 2^((108 - 90)/12) = 0.7071.
    EXPECT_NE(back.out.find("Filter 1: ON PK Fc 105.11 Hz Gain 6.4 dB Q 0.7071\n"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("Filter 3: OFF HSC"), std::string::npos) << back.out;
}

TEST_F(CliFitTest, TooManyFiltersNameTheFittingForm)
{
    // Ten peaks from 150 Hz to 1500 Hz, two more than the eight bands hold.
    std::string text;
    for (int i = 1; i <= 10; ++i)
        text += "Filter " + std::to_string(i) + ": ON PK Fc " + std::to_string(150 * i) + " Hz Gain -2 dB Q 2\n";
    std::ofstream(Path("ten.txt")) << text;
    const CliRun refused =
        Run({"peq-import", Path("in.kvx"), Path("ten.txt"), "--slot", "0", "--output", "1", "--out", Path("out.kvx")});
    EXPECT_EQ(refused.status, 1);
    // The refusal names --fit as the option that accepts the file.
    EXPECT_NE(refused.err.find("--fit"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(Path("out.kvx")));

    // With --fit the ten filters are fitted into the eight bands and the run succeeds.
    const CliRun fitted = Run({"peq-import", Path("in.kvx"), Path("ten.txt"), "--slot", "0", "--output", "1", "--fit",
                               "--out", Path("out.kvx")});
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    double worst = 99;
    const std::size_t at = fitted.out.find("20 kHz: ");
    ASSERT_NE(at, std::string::npos) << fitted.out;
    // The number after "20 kHz: " is read as the worst value and must be under 1.0; it starts at
    // 99 so a failed parse cannot pass.
    ASSERT_EQ(std::sscanf(fitted.out.c_str() + at, "20 kHz: %lf", &worst), 1);
    EXPECT_LT(worst, 1.0);
}

} // namespace
