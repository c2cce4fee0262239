// Values no unit may be sent, as a damaged or foreign document can hold
// them: each is found and named, encoded as its nearest legal value in live
// blocks and in stores, and the document still saves byte for byte.
#include "document/preset_ranges.h"

#include <gtest/gtest.h>

#include "comms/param_blocks.h"
#include "comms/param_send.h"
#include "document/korveler_doc.h"

#include <functional>
#include <string>
#include <vector>

namespace {

struct RangeCase {
    const char* label;
    std::function<void(PresetRecord&)> damage; // the value as a file may hold it
    std::function<void(PresetRecord&)> legal;  // the nearest legal value, worked by hand
    std::string named;                         // what the warning names
    ParamGroup group;                          // the live block that carries the field
    int output;                                // 1 or 2
    int band;                                  // 1-based, 0 for none
};

ChannelSettings& Out(PresetRecord& r, int o) { return r.channel[o]; }

const RangeCase kCases[] = {
    // 0x8000 read as a signed gain is -3276.8 dB; a PEQ goes down to -30 dB.
    {"BandGainFarBelow", [](PresetRecord& r) { Out(r, 0).peq[2].gain = std::int16_t(-32768); },
     [](PresetRecord& r) { Out(r, 0).peq[2].gain = -300; }, "Output 1 PEQ 3 gain", ParamGroup::PeqBandGroup, 1, 3},
    // A shelf reaches +-15 dB only.
    {"ShelfGainAbove",
     [](PresetRecord& r) {
         Out(r, 1).peq[0].type = 1;
         Out(r, 1).peq[0].width = 90;
         Out(r, 1).peq[0].gain = 200;
     },
     [](PresetRecord& r) {
         Out(r, 1).peq[0].type = 1;
         Out(r, 1).peq[0].width = 90;
         Out(r, 1).peq[0].gain = 150;
     },
     "Output 2 PEQ 1 gain", ParamGroup::PeqBandGroup, 2, 1},
    {"BandFreqPastTheGrid", [](PresetRecord& r) { Out(r, 0).peq[7].freq = 4000; },
     [](PresetRecord& r) { Out(r, 0).peq[7].freq = 432; }, "Output 1 PEQ 8 frequency", ParamGroup::PeqBandGroup, 1, 8},
    {"BandWidthPastQ025", [](PresetRecord& r) { Out(r, 0).peq[1].width = 250; },
     [](PresetRecord& r) { Out(r, 0).peq[1].width = 100; }, "Output 1 PEQ 2 width", ParamGroup::PeqBandGroup, 1, 2},
    // An unknown type is taken as PEQ, as its name shows.
    {"BandTypeUnknown", [](PresetRecord& r) { Out(r, 1).peq[4].type = 200; },
     [](PresetRecord& r) { Out(r, 1).peq[4].type = 0; }, "Output 2 PEQ 5 type", ParamGroup::PeqBandGroup, 2, 5},
    {"HighPassBelowItsRange", [](PresetRecord& r) { Out(r, 0).highPassFreq = 3; },
     [](PresetRecord& r) { Out(r, 0).highPassFreq = 12; }, "Output 1 high-pass frequency", ParamGroup::HighPass, 1, 0},
    {"LowPassSlopeUnknown", [](PresetRecord& r) { Out(r, 1).lowPassType = 40; },
     [](PresetRecord& r) { Out(r, 1).lowPassType = 11; }, "Output 2 low-pass slope", ParamGroup::LowPass, 2, 0},
    // 65535 on output 1 alone: it is cut to the sum and output 2 gets nothing.
    {"DelayWordFull", [](PresetRecord& r) { Out(r, 0).delay = 65535; }, [](PresetRecord& r) { Out(r, 0).delay = 2038; },
     "Output 1 delay", ParamGroup::Delay, 1, 0},
    // A pair past the sum: output 2 is cut to what output 1 leaves.
    {"DelayPairPastTheSum",
     [](PresetRecord& r) {
         Out(r, 0).delay = 2000;
         Out(r, 1).delay = 100;
     },
     [](PresetRecord& r) {
         Out(r, 0).delay = 2000;
         Out(r, 1).delay = 38;
     },
     "Output 2 delay", ParamGroup::Delay, 2, 0},
};

class OutOfRangeTest : public ::testing::Test, public ::testing::WithParamInterface<RangeCase> {
protected:
    void SetUp() override { doc.OnNewDocument(); }

    // The live block of the case's field and the store of slot 0, from a
    // document whose preset 0 is the record given.
    std::pair<ParamBody, ParamBody> Encoded(const PresetRecord& record)
    {
        doc.SetPresetRecord(0, record);
        doc.SetCurrentPreset(0);
        const RangeCase& c = GetParam();
        const PresetRecord current = CurrentRecord(doc);
        return {BuildParamBody(current, c.group, c.output, c.band),
                BuildParamBody(current, ParamGroup::StorePreset, 0, 0)};
    }

    CKorvelerDoc doc;
};

TEST_P(OutOfRangeTest, IsNamedAndSentAsItsNearestLegalValue)
{
    const PresetRecord fresh = doc.GetPresetRecord(0);
    ASSERT_TRUE(FindOutOfRange(fresh).empty()) << "a new document holds only legal values";
    PresetRecord damaged = fresh;
    GetParam().damage(damaged);
    PresetRecord legal = fresh;
    GetParam().legal(legal);

    const std::vector<OutOfRangeField> found = FindOutOfRange(damaged);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(FieldText(found[0]), GetParam().named);
    EXPECT_TRUE(FindOutOfRange(legal).empty());
    EXPECT_EQ(NearestLegalRecord(damaged), legal);

    const auto sent = Encoded(damaged);
    const auto expected = Encoded(legal);
    EXPECT_EQ(sent.first, expected.first) << "live block";
    EXPECT_EQ(sent.second, expected.second) << "store";
}

// Read as it is: what was read is what is written back.
TEST_P(OutOfRangeTest, DocumentStillRoundTripsByteForByte)
{
    PresetRecord damaged = doc.GetPresetRecord(0);
    GetParam().damage(damaged);
    doc.SetPresetRecord(0, damaged);
    const std::vector<std::uint8_t> bytes = doc.SaveToBytes();
    CKorvelerDoc read;
    read.OnNewDocument();
    ASSERT_EQ(read.LoadFromBytes(bytes.data(), bytes.size()), KvxReadStatus::Ok);
    EXPECT_EQ(read.SaveToBytes(), bytes);
    const std::vector<std::string> report = OutOfRangeReport(read);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0], "P0 Preset 0: " + GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(Fields, OutOfRangeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(OutOfRangeReport, NamesEverySlotOnceAndABrokenSlotTable)
{
    CKorvelerDoc doc;
    doc.OnNewDocument();
    EXPECT_TRUE(OutOfRangeReport(doc).empty());
    PresetRecord r = doc.GetPresetRecord(3);
    r.channel[0].flags = 0x84;
    r.channel[1].gain = 9;
    doc.SetPresetRecord(3, r);
    doc.presetOrder[5] = 3; // record 3 now in slots 3 and 5, record 5 in none
    const std::vector<std::string> report = OutOfRangeReport(doc);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0], "P3 Preset 3: Output 1 flags, Output 2 gain");
    EXPECT_EQ(report[1], "P5 Preset 3: Output 1 flags, Output 2 gain");
    EXPECT_EQ(report[2], "the slot table does not name each preset once");
}

} // namespace
