// The preset data model: defaults of a new document, the rules every accessor
// enforces, the groups each setter sends, and the preset-level operations.
#include "document_test_support.h"

#include "base/utf16_text.h"

#include <functional>

namespace {

using ModelTest = DocumentTest;

TEST_F(ModelTest, NewDocumentHoldsTheTwoWayCrossoverInEveryPreset)
{
    // Expected high-pass and low-pass indices for each channel; the same pair must hold in every
    // preset record, not only in the current one.
    struct Expect {
        int hp, lp;
    };
    // Channels 0 and 1 share index 277, as output 1's low-pass and as output 2's high-pass, while
    // channels 2 and 3 both hold 12 and 433.
    const Expect byChannel[kChannelCount] = {{85, 277}, {277, 413}, {12, 433}, {12, 433}};
    // presetOrder starts as the identity, so slot p names record p, and each default name carries
    // its record number.
    for (int p = 0; p < kPresetCount; ++p) {
        EXPECT_EQ(doc.presetOrder[p], p);
        EXPECT_EQ(doc.GetName(p), "Preset " + std::to_string(p));
        // The getters read the current preset, so each record is made current before its values
        // are checked.
        doc.SetCurrentPreset(p);
        EXPECT_EQ(doc.GetNotes(), "(None)");
        for (int c = 0; c < kChannelCount; ++c) {
            SCOPED_TRACE("preset " + std::to_string(p) + " channel " + std::to_string(c));
            EXPECT_EQ(doc.GetHighPassFreq(c), byChannel[c].hp);
            EXPECT_EQ(doc.GetLowPassFreq(c), byChannel[c].lp);
            EXPECT_EQ(doc.GetHighPassType(c), 6);
            EXPECT_EQ(doc.GetLowPassType(c), 6);
            EXPECT_EQ(doc.GetGain(c), 150);
            EXPECT_EQ(doc.GetDelay(c), 0);
            // Summing the two flags checks with one assertion that neither mute nor polarity is
            // set.
            EXPECT_EQ(doc.GetMute(c) + doc.GetInvert(c), 0);
            EXPECT_EQ(doc.GetLimiterLevel(c), 0);
            EXPECT_EQ(doc.channel[p][c].spareA, 8);
            EXPECT_EQ(doc.channel[p][c].spareB, 2);
            // Every band of every channel starts with the same values; GetChannelSettings takes
            // the record explicitly, so it does not depend on the current preset.
            for (int b = 0; b < kBandCount; ++b) {
                const PeqBand expected{252, 0, 65, 0, 0};
                EXPECT_EQ(doc.GetChannelSettings(p, c).peq[b], expected);
            }
        }
    }
}

TEST_F(ModelTest, NewDocumentResetsSharedValuesButNotUnitTypeOrSpareFields)
{
    // Each shared value is first moved off its default, so that a reset can be told apart from a
    // value that was never changed.
    doc.SetUnitType(kUnitTypeKV300);
    doc.SetPeqBandsInUse(12);
    doc.spareValue[4] = 77;
    doc.SetSpareText(4, "kept");
    doc.SetCurrentPreset(6);
    doc.SetPathName("/tmp/some.kvx");
    doc.SetModifiedFlag();

    EXPECT_TRUE(doc.OnNewDocument());

    // OnNewDocument puts the current preset back to 0 and the band count back to 8, but the unit
    // type, the spare value and the spare text set above survive it.
    EXPECT_EQ(doc.currentPreset, 0);
    EXPECT_EQ(doc.PeqBandsInUse(), 8);
    EXPECT_EQ(doc.UnitType(), kUnitTypeKV300);
    EXPECT_EQ(doc.spareValue[4], 77);
    EXPECT_EQ(Utf16ToUtf8(doc.spareText[4], kSpareTextUnits), "kept");
    // The path and the modified flag are cleared too, and the title falls back to "Untitled".
    EXPECT_EQ(doc.GetPathName(), "");
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_FALSE(doc.IsModified());
}

// ---- accessor rules ----

struct RuleCase {
    const char* what;
    std::function<void(CKorvelerDoc&)> set;
    std::function<int(const CKorvelerDoc&)> stored; // the raw array value
    int expectStored;
    std::function<int(const CKorvelerDoc&)> get; // what readers see
    int expectGet;
    // When false, the case writes into the array directly, and the document must then stay
    // unmodified, as it is after reading a file.
    bool throughSetter = true; // direct array writes stand for values read from a file
};

// Lets gtest print a failing case by its description instead of by its bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

class AccessorRules : public DocumentTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(AccessorRules, StoresAndReadsBackWithItsRule)
{
    const RuleCase& c = GetParam();
    // Every case works on preset 2, which is why the stored-value helpers below read channel[2].
    doc.SetCurrentPreset(2);
    c.set(doc);
    EXPECT_EQ(c.stored(doc), c.expectStored);
    EXPECT_EQ(c.get(doc), c.expectGet);
    // Only setters mark the document modified; direct writes leave it clean.
    EXPECT_EQ(doc.IsModified(), c.throughSetter);
}

int StoredGain(const CKorvelerDoc& d) { return d.channel[2][1].gain; }
int ReadGain(const CKorvelerDoc& d) { return d.GetGain(1); }
// Mute and polarity share one flags field: with both set the field stores 3, and after unmute it
// stores 2, so mute is the 1 bit and polarity the 2 bit; other bits such as 0x80 are left alone,
// and any nonzero request sets the bit.
int StoredFlags(const CKorvelerDoc& d) { return d.channel[2][0].flags; }
int StoredDelay0(const CKorvelerDoc& d) { return d.channel[2][0].delay; }
int ReadDelay0(const CKorvelerDoc& d) { return d.GetDelay(0); }
// The limiter level keeps only its low byte: 260 stores 4 and -1 stores 255, while a 0x0306 read
// from a file stays stored as it is but reads as 6.
int StoredLimiter(const CKorvelerDoc& d) { return d.channel[2][1].limiterLevel; }
int ReadLimiter(const CKorvelerDoc& d) { return d.GetLimiterLevel(1); }
// Bypass is stored as 0 or 1, so a request of 5 stores 1.
int StoredBypass(const CKorvelerDoc& d) { return d.channel[2][0].peq[7].bypass; }
int ReadBypass(const CKorvelerDoc& d) { return d.GetPeqBypass(0, 7); }

// Gain is clamped into 30..450 when set (10 gives 30, 500 gives 450) and again when read, so a 20
// or 900 loaded from a file stays stored but reads as 30 or 450. Delay is capped so that a pair
// sums to at most 2038: with output 2 at 2000, output 1 can take 38; with output 1 at 1500, output
// 2 gets 538. Channel 3 is measured against output 1, so with output 1 at 2000 it also gets 38.
INSTANTIATE_TEST_SUITE_P(
    Document, AccessorRules,
    ::testing::Values(
        RuleCase{"gain below range", [](CKorvelerDoc& d) { d.SetGain(10, 1); }, StoredGain, 30, ReadGain, 30},
        RuleCase{"gain above range", [](CKorvelerDoc& d) { d.SetGain(500, 1); }, StoredGain, 450, ReadGain, 450},
        RuleCase{"gain at top end", [](CKorvelerDoc& d) { d.SetGain(450, 1); }, StoredGain, 450, ReadGain, 450},
        // Compared as 16-bit unsigned: -1 is 65535, so it lands on the attenuating end.
        RuleCase{"negative gain", [](CKorvelerDoc& d) { d.SetGain(-1, 1); }, StoredGain, 450, ReadGain, 450},
        RuleCase{"gain stored out of range (from a file) reads clamped",
                 [](CKorvelerDoc& d) { d.channel[2][1].gain = 20; }, StoredGain, 20, ReadGain, 30, false},
        RuleCase{"gain stored too high reads clamped", [](CKorvelerDoc& d) { d.channel[2][1].gain = 900; }, StoredGain,
                 900, ReadGain, 450, false},
        RuleCase{"bypass flag 5", [](CKorvelerDoc& d) { d.SetPeqBypass(5, 0, 7); }, StoredBypass, 1, ReadBypass, 1},
        RuleCase{"bypass cleared", [](CKorvelerDoc& d) { d.SetPeqBypass(1, 0, 7), d.SetPeqBypass(0, 0, 7); },
                 StoredBypass, 0, ReadBypass, 0},
        RuleCase{"limiter 260 wraps", [](CKorvelerDoc& d) { d.SetLimiterLevel(260, 1); }, StoredLimiter, 4, ReadLimiter,
                 4},
        RuleCase{"limiter -1 wraps", [](CKorvelerDoc& d) { d.SetLimiterLevel(-1, 1); }, StoredLimiter, 255, ReadLimiter,
                 255},
        RuleCase{"limiter high byte from a file is not read",
                 [](CKorvelerDoc& d) { d.channel[2][1].limiterLevel = 0x0306; }, StoredLimiter, 0x0306, ReadLimiter, 6,
                 false},
        RuleCase{"mute keeps polarity", [](CKorvelerDoc& d) { d.SetInvert(1, 0), d.SetMute(1, 0); }, StoredFlags, 3,
                 [](const CKorvelerDoc& d) { return d.GetInvert(0); }, 1},
        RuleCase{"unmute keeps polarity", [](CKorvelerDoc& d) { d.SetInvert(1, 0), d.SetMute(1, 0), d.SetMute(0, 0); },
                 StoredFlags, 2, [](const CKorvelerDoc& d) { return d.GetMute(0); }, 0},
        RuleCase{"polarity keeps mute and other bits",
                 [](CKorvelerDoc& d) { d.channel[2][0].flags = 0x81, d.SetInvert(7, 0), d.SetInvert(0, 0); },
                 StoredFlags, 0x81, [](const CKorvelerDoc& d) { return d.GetMute(0); }, 1},
        RuleCase{"delay within the pair limit",
                 [](CKorvelerDoc& d) { d.channel[2][1].delay = 2000, d.SetDelay(30, 0); }, StoredDelay0, 30, ReadDelay0,
                 30},
        RuleCase{"delay cut to the pair limit",
                 [](CKorvelerDoc& d) { d.channel[2][1].delay = 2000, d.SetDelay(100, 0); }, StoredDelay0, 38,
                 ReadDelay0, 38},
        RuleCase{"output 2's delay is limited by output 1's",
                 [](CKorvelerDoc& d) { d.channel[2][0].delay = 1500, d.SetDelay(1000, 1); },
                 [](const CKorvelerDoc& d) { return int(d.channel[2][1].delay); }, 538,
                 [](const CKorvelerDoc& d) { return d.GetDelay(1); }, 538},
        RuleCase{"channel 3 is measured against output 1",
                 [](CKorvelerDoc& d) { d.channel[2][0].delay = 2000, d.channel[2][1].delay = 0, d.SetDelay(100, 3); },
                 [](const CKorvelerDoc& d) { return int(d.channel[2][3].delay); }, 38,
                 [](const CKorvelerDoc& d) { return d.GetDelay(3); }, 38},
        RuleCase{"delay alone is capped at the sum", [](CKorvelerDoc& d) { d.SetDelay(5000, 0); }, StoredDelay0, 2038,
                 ReadDelay0, 2038}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return "case" + std::to_string(info.index); });

// The accessors take no record, so they read and write only the current preset; record 0 keeps its
// band gain of 0 and its high-pass index of 85.
TEST_F(ModelTest, AccessorsActOnTheCurrentRecordOnly)
{
    doc.SetCurrentPreset(3);
    doc.SetPeqGain(-123, 1, 11);
    doc.SetHighPassFreq(200, 0);
    EXPECT_EQ(doc.channel[3][1].peq[11].gain, -123);
    EXPECT_EQ(doc.GetPeqGain(1, 11), -123);
    doc.SetCurrentPreset(0);
    EXPECT_EQ(doc.GetPeqGain(1, 11), 0);
    EXPECT_EQ(doc.GetHighPassFreq(0), 85);
}

TEST_F(ModelTest, CurrentPresetIgnoresRecordsOutsideTheDocument)
{
    doc.SetCurrentPreset(4);
    // Requests both past the count and below zero leave the current preset at 4; they are not
    // clamped to an end.
    for (int bad : {10, -1, 1000, -1000}) {
        doc.SetCurrentPreset(bad);
        EXPECT_EQ(doc.currentPreset, 4) << bad;
    }
}

// ---- groups sent by each setter ----

struct SendCase {
    const char* what;
    std::function<void(CKorvelerDoc&)> set;
    std::vector<SentGroup> expected;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.what; }

class SetterGroups : public DocumentTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SetterGroups, SendsItsGroupAfterStoringThenMarksModified)
{
    // The checking sink records, for each group sent, the modified flag and a snapshot of the
    // saved bytes; if a snapshot equals the final bytes, the value was already stored when its
    // group went out.
    const SendCase& c = GetParam();
    // The sink sees the value already stored, and the document not yet
    // marked modified by this call.
    struct CheckingSink : RecordingSink {
        std::vector<bool> modifiedWhenSent;
        std::vector<std::vector<std::uint8_t>> contentWhenSent;
        void SendParamGroup(CKorvelerDoc& d, ParamGroup g, int a, int b) override
        {
            // Chains to RecordingSink first, so that sent still collects the groups for the
            // comparison.
            RecordingSink::SendParamGroup(d, g, a, b);
            modifiedWhenSent.push_back(d.IsModified());
            contentWhenSent.push_back(d.SaveToBytes());
        }
    } checking;
    doc.SetParamSink(&checking);
    // The flag is cleared first, so that a modified flag seen in the sink could only have been set
    // by the call under test.
    doc.SetModifiedFlag(false);
    c.set(doc);
    EXPECT_EQ(checking.sent, c.expected);
    for (bool m : checking.modifiedWhenSent)
        EXPECT_FALSE(m);
    for (const auto& content : checking.contentWhenSent)
        EXPECT_EQ(content, doc.SaveToBytes()) << "the group was sent before its value was stored";
    EXPECT_TRUE(doc.IsModified());
    // No setter sends a whole preset; each one sends only its own groups.
    EXPECT_EQ(checking.wholePresets, 0);
}

// The two numbers of a group are 1-based: channel 0 is output 1, and band 7 is band 8. The second
// number is 0 for groups without a band. A high-pass frequency also sends LimiterTimes, because
// the limiter attack is derived from the high-pass, as the limiter test shows. Mute and polarity
// both go in the Gain group. Setting frequency and gain together sends the band once, and a rename
// sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Document, SetterGroups,
    ::testing::Values(
        SendCase{"high-pass frequency",
                 [](CKorvelerDoc& d) { d.SetHighPassFreq(100, 0); },
                 {{ParamGroup::HighPass, 1, 0}, {ParamGroup::LimiterTimes, 1, 0}}},
        SendCase{"high-pass slope", [](CKorvelerDoc& d) { d.SetHighPassType(3, 1); }, {{ParamGroup::HighPass, 2, 0}}},
        SendCase{
            "low-pass frequency", [](CKorvelerDoc& d) { d.SetLowPassFreq(300, 1); }, {{ParamGroup::LowPass, 2, 0}}},
        SendCase{"low-pass slope", [](CKorvelerDoc& d) { d.SetLowPassType(1, 0); }, {{ParamGroup::LowPass, 1, 0}}},
        SendCase{
            "band frequency", [](CKorvelerDoc& d) { d.SetPeqFreq(200, 0, 0); }, {{ParamGroup::PeqBandGroup, 1, 1}}},
        SendCase{"band frequency and gain once",
                 [](CKorvelerDoc& d) { d.SetPeqFreqGain(200, 60, 1, 7); },
                 {{ParamGroup::PeqBandGroup, 2, 8}}},
        SendCase{"band gain", [](CKorvelerDoc& d) { d.SetPeqGain(-30, 0, 3); }, {{ParamGroup::PeqBandGroup, 1, 4}}},
        SendCase{"band width", [](CKorvelerDoc& d) { d.SetPeqWidth(84, 1, 2); }, {{ParamGroup::PeqBandGroup, 2, 3}}},
        SendCase{"band bypass", [](CKorvelerDoc& d) { d.SetPeqBypass(1, 0, 5); }, {{ParamGroup::PeqBandGroup, 1, 6}}},
        SendCase{"band type", [](CKorvelerDoc& d) { d.SetPeqType(2, 1, 6); }, {{ParamGroup::PeqBandGroup, 2, 7}}},
        SendCase{"gain", [](CKorvelerDoc& d) { d.SetGain(200, 1); }, {{ParamGroup::Gain, 2, 0}}},
        SendCase{"mute", [](CKorvelerDoc& d) { d.SetMute(1, 0); }, {{ParamGroup::Gain, 1, 0}}},
        SendCase{"polarity", [](CKorvelerDoc& d) { d.SetInvert(1, 1); }, {{ParamGroup::Gain, 2, 0}}},
        SendCase{"delay", [](CKorvelerDoc& d) { d.SetDelay(96, 0); }, {{ParamGroup::Delay, 1, 0}}},
        SendCase{"limiter level", [](CKorvelerDoc& d) { d.SetLimiterLevel(6, 1); }, {{ParamGroup::LimiterLevel, 2, 0}}},
        SendCase{"rename sends nothing", [](CKorvelerDoc& d) { d.SetName(3, "Bass"); }, {}}),
    [](const ::testing::TestParamInfo<SendCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(ModelTest, SettersWorkWithoutASink)
{
    doc.SetParamSink(&sink);
    doc.SetHighPassFreq(99, 0);
    EXPECT_EQ(doc.GetHighPassFreq(0), 99);
    EXPECT_TRUE(doc.IsModified());
}

// ---- derived limiter values ----

TEST_F(ModelTest, LimiterAttackStepsOncePerOctaveOfTheHighPass)
{
    // The boundaries lie 36 indices apart. Below 72 the attack index is 17, from 72 it is 14, from
    // 108 it is 12, and so on down to 2 from 288. An index beyond the range, such as 65535, also
    // gives 2. The release index stays 3 whatever the high-pass.
    const struct {
        int hp, attack;
    } cases[] = {{0, 17},  {71, 17}, {72, 14}, {107, 14}, {108, 12}, {143, 12}, {144, 10}, {180, 8},
                 {216, 6}, {251, 6}, {252, 4}, {287, 4},  {288, 2},  {433, 2},  {65535, 2}};
    for (const auto& c : cases) {
        // Written into record 0, which is the current preset of a new document, so the derived
        // values see it without a setter.
        doc.channel[0][1].highPassFreq = std::uint16_t(c.hp);
        EXPECT_EQ(doc.LimiterAttackIndex(1), c.attack) << "high-pass index " << c.hp;
        EXPECT_EQ(doc.LimiterReleaseIndex(1), 3);
    }
}

// ---- slots and names ----

TEST_F(ModelTest, SlotOfCurrentPresetFollowsTheSlotTable)
{
    // Record 3 dragged to the top: slots show 3, 0, 1, 2, 4, ...
    const std::int16_t order[kPresetCount] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
    // presetOrder maps each slot to a record, and SlotOfCurrentPreset searches it for the current
    // record: record 3 is found in slot 0, and record 2 in slot 3.
    std::copy(std::begin(order), std::end(order), doc.presetOrder);
    doc.SetCurrentPreset(3);
    EXPECT_EQ(doc.SlotOfCurrentPreset(), 0);
    doc.SetCurrentPreset(2);
    EXPECT_EQ(doc.SlotOfCurrentPreset(), 3);
    // A damaged table that shows record 7 nowhere.
    doc.presetOrder[7] = 8;
    // With slot 7 overwritten, no slot names record 7, and the search then answers slot 0.
    doc.SetCurrentPreset(7);
    EXPECT_EQ(doc.SlotOfCurrentPreset(), 0);
    // RecordOfSlot returns the table entry; an entry outside the record range (42) or a slot past
    // the table (10) gives -1.
    EXPECT_EQ(doc.RecordOfSlot(1), 0);
    doc.presetOrder[5] = 42;
    EXPECT_EQ(doc.RecordOfSlot(5), -1);
    EXPECT_EQ(doc.RecordOfSlot(10), -1);
}

TEST_F(ModelTest, NamesKeepAtMostSixteenCodeUnits)
{
    // Names are cut in UTF-16 code units, not in bytes: "Hochtöner – Bühne °" keeps 16 units
    // although ö, – and ü each take more than one UTF-8 byte. A two-unit character that does not
    // fit is dropped whole, not split.
    const struct {
        std::string in, out;
    } cases[] = {
        {"Bass", "Bass"},
        {"Sixteen chars ok", "Sixteen chars ok"},
        {"Seventeen chars!!", "Seventeen chars!"},
        {"Hochtöner – Bühne °", "Hochtöner – Bühn"},
        // U+1F50A needs two code units; at units 16 and 17 it would not fit whole.
        {"fifteen chars..\xF0\x9F\x94\x8A", "fifteen chars.."},
        {"fourteen chars\xF0\x9F\x94\x8A", "fourteen chars\xF0\x9F\x94\x8A"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The flag is cleared each time, so every rename, the empty one included, is seen to mark
        // the document modified.
        doc.SetModifiedFlag(false);
        doc.SetName(5, c.in);
        EXPECT_EQ(doc.GetName(5), c.out) << c.in;
        EXPECT_EQ(doc.name[5][kNameUnits - 1], 0) << "terminator always fits";
        EXPECT_TRUE(doc.IsModified());
    }
    // No rename sends a group to the unit.
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(ModelTest, NegativeRecordMeansTheCurrentPreset)
{
    doc.SetCurrentPreset(6);
    // -1 resolves to the current record 6 both when setting and when reading, and GetNamePtr gives
    // an empty string for a record past the end.
    doc.SetName(-1, "Current");
    EXPECT_EQ(doc.GetName(6), "Current");
    EXPECT_EQ(doc.GetName(-1), "Current");
    EXPECT_EQ(std::u16string(doc.GetNamePtr(-1)), u"Current");
    EXPECT_EQ(std::u16string(doc.GetNamePtr(10)), u"");
}

TEST_F(ModelTest, NameWithoutTerminatorFromAFileReadsSixteenUnits)
{
    // Every unit gets a letter from A upward and none is a terminator, as a file may hold it; the
    // read stops at the end of the array.
    for (int i = 0; i < kNameUnits; ++i)
        doc.name[1][i] = u'A' + char16_t(i);
    EXPECT_EQ(doc.GetName(1), "ABCDEFGHIJKLMNOP");
}

TEST_F(ModelTest, NotesAreCutToTheirFirst240Characters)
{
    // 250 letters cycling through the alphabet, ten more than the notes keep.
    std::string longNotes;
    for (int i = 0; i < 250; ++i)
        longNotes += char('a' + i % 26);
    doc.SetCurrentPreset(2);
    // Record 2 is made current first because GetNotes reads the current preset; the line break of
    // the short note is kept as it is.
    doc.SetNotes(2, longNotes);
    EXPECT_EQ(doc.GetNotes(), longNotes.substr(0, 240));
    doc.SetNotes(2, "short\nnote");
    EXPECT_EQ(doc.GetNotes(), "short\nnote");
}

TEST_F(ModelTest, LoneSurrogatesFromAFileReadAsReplacementCharacters)
{
    // An unpaired high surrogate and an unpaired low surrogate, each between letters; each one
    // becomes a single U+FFFD in the UTF-8 result.
    const char16_t bad[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    std::copy(std::begin(bad), std::end(bad), doc.name[0]);
    EXPECT_EQ(doc.GetName(0), "a\xEF\xBF\xBD"
                              "b\xEF\xBF\xBD");
}

} // namespace
