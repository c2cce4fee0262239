// The response of an output as the report computes it, checked against
// closed-form magnitudes of the prototypes rather than our own output.
#include "document_test_support.h"

#include "document/output_response.h"

#include <cmath>

namespace {

using ResponseTest = DocumentTest;

constexpr int PointOf(int freqIndex) { return freqIndex - ResponseTable::kFirstFreqIndex; }

TEST_F(ResponseTest, CrossoverCornerOfTheDefaultLowBandIsSixDecibelsDown)
{
    // Output 1 is a 24 dB Linkwitz-Riley low-pass at index 277: two
    // Butterworth halves, each -3.01 dB at the corner. The 40 Hz high-pass
    // adds less than 0.01 dB there, five octaves away.
    EXPECT_NEAR(OutputTotalDb(doc, 0)[PointOf(277)], -20 * std::log10(2.0), 0.01);
    // ...and the high-pass corner of output 2, at the same index.
    EXPECT_NEAR(OutputTotalDb(doc, 1)[PointOf(277)], -20 * std::log10(2.0), 0.01);
}

struct BandCase {
    const char* what;
    int bandsInUse;
    int band;
    int bypass;
    double expectDb;
};

TEST_F(ResponseTest, BandsCountOnlyWhenInUseAndNotBypassed)
{
    // Channel 2 has both crossover stages switched off, so a single +6 dB
    // peaking band at 1 kHz reads exactly +6 dB at its centre.
    const BandCase cases[] = {
        {"first band", 8, 0, 0, 6.0},
        {"band 7 of 8", 8, 7, 0, 6.0},
        {"band 8 is beyond the eight in use", 8, 8, 0, 0.0},
        {"band 11 counts with twelve in use", 12, 11, 0, 6.0},
        {"bypassed", 8, 3, 1, 0.0},
    };
    for (const BandCase& c : cases) {
        doc.OnNewDocument();
        doc.SetPeqBandsInUse(c.bandsInUse);
        doc.SetPeqGain(60, 2, c.band);
        doc.SetPeqBypass(c.bypass, 2, c.band);
        const auto total = OutputTotalDb(doc, 2);
        EXPECT_NEAR(total[PointOf(252)], c.expectDb, 1e-4) << c.what;
        EXPECT_NEAR(total[0], 0.0, 0.01) << c.what;
    }
}

} // namespace
