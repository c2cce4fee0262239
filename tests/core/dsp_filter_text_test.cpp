// Filter text in and out: what PC equalisers and measurement programs
// write, put on the unit's steps, and the texts the unit cannot take band by
// band.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsp/filter_text.h"

namespace {

TEST(FilterText, ReadsTheCommonForms)
{
    const FilterTextRead r = ReadFilterText("# from a measurement program\r\n"
                                            "Preamp: -6.1 dB\r\n"
                                            "Filter 1: ON PK Fc 105 Hz Gain 6.4 dB Q 0.70\r\n"
                                            "Filter 2: ON LSC Fc 80 Hz Gain 3.0 dB Q 0.71\n"
                                            "Filter 3: ON HS Fc 10000 Hz Gain -2 dB\n"
                                            "Filter 4: OFF PK Fc 1000 Hz Gain 0.0 dB Q 1.00\n"
                                            "\n"
                                            "Filter 5: ON PK Fc 2000 Hz Gain -3.5 dB BW Oct 1.0\n"
                                            "Filter: ON NO Fc 3000 Hz Q 4\n"
                                            "Filter 7: OFF None\n");
    ASSERT_TRUE(r.Ok()) << FilterTextErrorText(r);
    ASSERT_TRUE(r.preampDb.has_value());
    EXPECT_DOUBLE_EQ(*r.preampDb, -6.1);
    ASSERT_EQ(r.filters.size(), 7u);
    EXPECT_EQ(r.filters[0].type, FilterPeq);
    EXPECT_DOUBLE_EQ(r.filters[0].hz, 105.0);
    EXPECT_DOUBLE_EQ(r.filters[0].gainDb, 6.4);
    EXPECT_DOUBLE_EQ(r.filters[0].q, 0.70);
    EXPECT_EQ(r.filters[1].type, FilterLowShelf);
    EXPECT_EQ(r.filters[2].type, FilterHighShelf);
    EXPECT_NEAR(r.filters[2].q, 0.7071, 1e-4); // LS/HS without a Q
    EXPECT_FALSE(r.filters[3].on);
    // One octave of bandwidth is Q = sqrt(2) / (2 - 1).
    EXPECT_NEAR(r.filters[4].q, std::sqrt(2.0), 1e-12);
    EXPECT_EQ(r.filters[5].type, FilterNotch);
    EXPECT_FALSE(r.filters[6].on);
}

// On the nearest step: 105 Hz lies between index 134 (103.1 Hz) and 135
// (105.1 Hz) and is nearer the second; Q 0.70 is width 90 (0.707); the
// gain is to 0.1 dB. The text's own curve and the unit's differ by the
// rounding only.
TEST(FilterText, ImportTakesTheNearestStep)
{
    const FilterTextRead r = ReadFilterText("Filter 1: ON PK Fc 105 Hz Gain 6.44 dB Q 0.70\n"
                                            "Filter 2: OFF HSC Fc 8000 Hz Gain 2.0 dB Q 0.5\n");
    const FilterImport im = ImportFilterText(r);
    ASSERT_EQ(im.status, FilterTextStatus::Ok);
    EXPECT_EQ(im.bands[0].freq, 135);
    EXPECT_EQ(im.bands[0].width, 90);
    EXPECT_EQ(im.bands[0].gain, 64);
    EXPECT_EQ(im.bands[0].bypass, 0);
    EXPECT_EQ(im.bands[1].type, FilterHighShelf);
    EXPECT_EQ(im.bands[1].bypass, 1);
    EXPECT_EQ(im.bands[1].width, 96); // Q 0.5
    for (int b = 2; b < kUnitBands; ++b)
        EXPECT_EQ(im.bands[b].bypass, 1);
    EXPECT_GT(im.largestDifferenceDb, 0.0);
    EXPECT_LT(im.largestDifferenceDb, 0.15);
}

// Export writes the unit's exact values; reading them back gives the same
// bands and the same curve.
TEST(FilterText, ExportReadsBackToTheSameBands)
{
    OutputPathParams o;
    o.gain = 211; // -6.1 dB
    o.filters.peq[0] = {135, 64, 90, 0, FilterPeq};
    o.filters.peq[1] = {100, 30, 96, 0, FilterLowShelf};
    o.filters.peq[2] = {380, -25, 84, 0, FilterHighShelf};
    o.filters.peq[3] = {300, -45, 40, 1, FilterPeq};
    o.filters.peq[4] = {260, 0, 70, 0, FilterBandPass};
    o.filters.peq[5] = {200, 0, 80, 0, FilterVariQLowPass};
    o.filters.peq[6] = {250, 0, 72, 0, FilterEllipticLowPass}; // no text form
    o.filters.peq[7] = {252, -300, 0, 0, FilterPeq};
    const std::string text = WriteFilterText(o);
    EXPECT_NE(text.find("Preamp: -6.1 dB\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Filter 1: ON PK Fc 105.11 Hz Gain 6.4 dB Q 0.7071\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Filter 4: OFF PK"), std::string::npos) << text;
    EXPECT_NE(text.find("Filter 7: OFF None"), std::string::npos) << text;
    const FilterImport back = ImportFilterText(ReadFilterText(text));
    ASSERT_EQ(back.status, FilterTextStatus::Ok) << text;
    for (int b = 0; b < kUnitBands; ++b) {
        if (b == 6) {
            EXPECT_EQ(back.bands[b].bypass, 1);
            continue;
        }
        EXPECT_EQ(back.bands[b].freq, o.filters.peq[b].freq) << b;
        EXPECT_EQ(back.bands[b].gain, o.filters.peq[b].gain) << b;
        EXPECT_EQ(back.bands[b].width, o.filters.peq[b].width) << b;
        EXPECT_EQ(back.bands[b].type, o.filters.peq[b].type) << b;
        EXPECT_EQ(back.bands[b].bypass, o.filters.peq[b].bypass) << b;
    }
    // What remains is the unit's coefficient words and the text's two
    // decimals of Fc against the exact design, largest at the -30 dB cut of
    // Q 128: a tenth of a dB, not a step.
    EXPECT_LT(back.largestDifferenceDb, 0.15);
}

struct BadText {
    const char* name;
    std::string text;
    FilterTextStatus status;
    int line;
    const char* words; // a part of the message
};

class BadTexts : public testing::TestWithParam<BadText> {};

TEST_P(BadTexts, RefusedWithAMessage)
{
    const BadText& c = GetParam();
    FilterTextRead r = ReadFilterText(c.text);
    FilterTextStatus status = r.status;
    std::string message = FilterTextErrorText(r);
    if (r.Ok()) {
        const FilterImport im = ImportFilterText(r);
        status = im.status;
        r.status = im.status;
        message = FilterTextErrorText(r);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(r.line, c.line);
    EXPECT_NE(message.find(c.words), std::string::npos) << message;
}

std::string NineFilters()
{
    std::string t;
    for (int i = 1; i <= 9; ++i)
        t += "Filter " + std::to_string(i) + ": ON PK Fc " + std::to_string(100 * i) + " Hz Gain -1 dB Q 2\n";
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadTexts,
    testing::Values(
        BadText{"empty", "\n# nothing\n", FilterTextStatus::Empty, 0, "no filters"},
        BadText{"nine_on", NineFilters(), FilterTextStatus::TooManyFilters, 0, "fitting form"},
        BadText{"first_order_shelf", "Filter 1: ON LS 6dB Fc 100 Hz Gain 3 dB\n", FilterTextStatus::KindNotOnUnit, 1,
                "LS 6dB"},
        BadText{"unknown_kind", "Filter 1: ON PK Fc 1 Hz Gain 1 dB Q 1\nFilter 2: ON LPF Fc 5 Hz\n",
                FilterTextStatus::KindNotOnUnit, 2, "fitting form"},
        BadText{"garbage", "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\nhello\n", FilterTextStatus::BadLine, 2, "line 2"},
        BadText{"peak_without_q", "Filter 1: ON PK Fc 100 Hz Gain 1 dB\n", FilterTextStatus::BadLine, 1, "line 1"},
        BadText{"zero_frequency", "Filter 1: ON PK Fc 0 Hz Gain 1 dB Q 1\n", FilterTextStatus::BadValue, 1, "positive"},
        BadText{"nan_q", "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q nan\n", FilterTextStatus::BadLine, 1, "line 1"}),
    [](const testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });

// Nine filters with two of them OFF fit as the seven that are on.
TEST(FilterText, OffFiltersMakeRoomFirst)
{
    std::string t = NineFilters();
    t.replace(t.find("Filter 2: ON"), 12, "Filter 2: OFF");
    const FilterImport im = ImportFilterText(ReadFilterText(t));
    ASSERT_EQ(im.status, FilterTextStatus::Ok);
    EXPECT_EQ(im.bands[1].freq, static_cast<int>(std::lround(36.0 * std::log2(300 / 7.8125))));
}

// The fitting form takes what the import refuses: ten filters fitted into
// eight bands close to the text's own curve.
TEST(FilterText, FittingFormTakesAnyText)
{
    const FilterTextRead r = ReadFilterText("Filter 1: ON PK Fc 60 Hz Gain -4 dB Q 1.5\n"
                                            "Filter 2: ON PK Fc 200 Hz Gain 2 dB Q 1\n"
                                            "Filter 3: ON PK Fc 450 Hz Gain -1.5 dB Q 2\n"
                                            "Filter 4: ON PK Fc 1000 Hz Gain 1 dB Q 1\n"
                                            "Filter 5: ON PK Fc 2200 Hz Gain -3 dB Q 3\n"
                                            "Filter 6: ON PK Fc 3500 Hz Gain 2.5 dB Q 2\n"
                                            "Filter 7: ON PK Fc 6000 Hz Gain -4 dB Q 5\n"
                                            "Filter 8: ON PK Fc 8000 Hz Gain 2 dB Q 4\n"
                                            "Filter 9: ON PK Fc 1100 Hz Gain 0.5 dB Q 0.7\n"
                                            "Filter 10: ON HSC Fc 12000 Hz Gain 2 dB Q 0.7\n");
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(ImportFilterText(r).status, FilterTextStatus::TooManyFilters);
    const FilterImport fit = FitFilterText(r);
    ASSERT_EQ(fit.status, FilterTextStatus::Ok);
    EXPECT_LT(fit.largestDifferenceDb, 0.5);
}

} // namespace
