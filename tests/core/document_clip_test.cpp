// The copy buffers: whole presets by slot, one channel of the current preset.
#include "document_test_support.h"

namespace {

using ClipTest = DocumentTest;

// Gives every field of channel ch of record r a value no default has.
void Scribble(CKorvelerDoc& d, int r, int ch, int seed)
{
    ChannelSettings cs;
    cs.flags = 3;
    cs.gain = std::uint16_t(10 + seed); // below the gain range: only the file and copies hold such values
    cs.delay = std::uint16_t(1500 + seed);
    cs.highPassFreq = std::uint16_t(100 + seed);
    cs.lowPassFreq = std::uint16_t(400 - seed);
    cs.highPassType = 9;
    cs.lowPassType = 11;
    // Each band's values shift with both its index and the seed, so a band moved, dropped or
    // swapped in a copy shows up as a mismatch.
    for (int b = 0; b < kBandCount; ++b)
        cs.peq[b] = PeqBand{std::uint16_t(60 + b + seed), std::int16_t(-250 + b), std::uint8_t(b + 1),
                            std::uint8_t(b % 2), std::uint8_t(12 - b)};
    cs.spareA = std::uint8_t(seed);
    cs.spareB = std::uint8_t(seed + 1);
    cs.limiterLevel = std::uint16_t(0x100 + seed);
    d.SetChannelSettings(r, ch, cs);
}

TEST_F(ClipTest, PastePresetCopiesSettingsButKeepsTheTargetsTexts)
{
    // Seeds 0, 10, 20 and 30 make every channel of record 0 differ from the others, so a channel
    // pasted into the wrong place fails the per-channel check below.
    for (int c = 0; c < kChannelCount; ++c)
        Scribble(doc, 0, c, 10 * c);
    // The source record's spare value travels with the settings: after the paste, record 5 reports
    // -5 as well.
    doc.spareValue[0] = -5;
    doc.SetName(5, "Target");
    doc.SetNotes(5, "target notes");
    doc.SetSpareText(5, "target spare");
    // Snapshot of the target's texts and order entry, which the paste has to leave exactly as they
    // were.
    const PresetRecord targetBefore = doc.GetPresetRecord(5);
    // Clearing the flag here lets the checks after the copy and after the paste each show which
    // call set it.
    doc.SetModifiedFlag(false);
    // Online is set so the final checks show that a preset paste sends nothing to the unit even
    // then.
    sink.online = true;

    doc.CopyPreset(0);
    EXPECT_TRUE(doc.PresetClipFull());
    EXPECT_FALSE(doc.IsModified()) << "copying changes nothing";
    doc.PastePreset(5);

    const PresetRecord got = doc.GetPresetRecord(5);
    for (int c = 0; c < kChannelCount; ++c)
        EXPECT_EQ(got.channel[c], doc.GetChannelSettings(0, c)) << "channel " << c << ", unlimited and unclamped";
    EXPECT_EQ(got.spareValue, -5);
    EXPECT_EQ(std::u16string(got.name), std::u16string(targetBefore.name));
    EXPECT_TRUE(std::equal(std::begin(got.notes), std::end(got.notes), targetBefore.notes));
    EXPECT_TRUE(std::equal(std::begin(got.spareText), std::end(got.spareText), targetBefore.spareText));
    EXPECT_EQ(got.presetOrder, targetBefore.presetOrder);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(sink.wholePresets, 0) << "nothing goes to the unit, even online";
}

TEST_F(ClipTest, PresetOperationsGoThroughTheSlotTable)
{
    // Slot i shows record order[i]: slot 0 shows record 3 and slot 1 shows record 0, so a paste
    // that took slot numbers as record numbers would copy record 0 onto record 1 and fail the
    // check.
    const std::int16_t order[kPresetCount] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
    std::copy(std::begin(order), std::end(order), doc.presetOrder);
    Scribble(doc, 3, 1, 7);
    doc.CopyPreset(0);  // slot 0 shows record 3
    doc.PastePreset(1); // slot 1 shows record 0
    // Record 0 now holds record 3's channel 1.
    EXPECT_EQ(doc.GetChannelSettings(0, 1), doc.GetChannelSettings(3, 1));
}

TEST_F(ClipTest, SlotTableEntriesNamingNoRecordAreLeftAlone)
{
    // 300 and -4 lie outside the ten records, so pastes into these slots and a copy from slot 3
    // must not touch any record.
    doc.presetOrder[2] = 300; // as a damaged file may hold
    doc.presetOrder[3] = -4;
    // A valid copy first, so the buffer is full and the pastes below are not skipped for an empty
    // buffer.
    doc.CopyPreset(0);
    doc.SetModifiedFlag(false);
    // Comparing the saved bytes covers every record, text and slot entry at once.
    const auto before = doc.SaveToBytes();
    doc.PastePreset(2);
    doc.PastePreset(3);
    doc.CopyPreset(3);
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ClipTest, PasteChannelKeepsTheDelayPairWithinItsLimit)
{
    // The buffer takes 1500 at copy time and keeps it after channel 0 is changed below.
    doc.channel[0][0].delay = 1500;
    doc.CopyChannel(0);
    EXPECT_TRUE(doc.ChannelClipFull());
    doc.channel[0][0].delay = 1000;
    // The paste into channel 1 is cut against channel 0's current 1000; the numbers fit a pair
    // total of 2038, so the copied 1500 becomes 1038.
    doc.PasteChannel(1);
    EXPECT_EQ(doc.GetDelay(1), 1038);

    // Within the limit the delay goes in unchanged.
    doc.channel[0][0].delay = 500;
    // With channel 0 at 500 the pair totals 2000, within the limit, so the copied 1500 goes in
    // whole.
    doc.PasteChannel(1);
    EXPECT_EQ(doc.GetDelay(1), 1500);
}

TEST_F(ClipTest, PasteChannelCopiesEveryOtherFieldAsStored)
{
    // Seed 5 gives a stored gain of 15 and a delay of 1505.
    Scribble(doc, 0, 0, 5);
    doc.CopyChannel(0);
    // A channel paste goes to the current preset, here record 7, while the buffer came from record
    // 0.
    doc.SetCurrentPreset(7);
    doc.SetModifiedFlag(false);
    doc.PasteChannel(3);
    // Every field but the delay must match the source as stored, including values outside the
    // legal ranges.
    ChannelSettings expected = doc.GetChannelSettings(0, 0);
    expected.delay = 1505; // output 1 of record 7 has no delay, so nothing is cut
    EXPECT_EQ(doc.GetChannelSettings(7, 3), expected);
    EXPECT_EQ(doc.channel[7][3].gain, 15) << "stored below the range";
    // The stored 15 is kept, while reading it back lifts it to 30.
    EXPECT_EQ(doc.GetGain(3), 30) << "read clamped";
    EXPECT_TRUE(doc.IsModified());
    // Record 6 is never edited, so its channel 0 stands for the untouched state of record 7's
    // channel 0.
    EXPECT_EQ(doc.GetChannelSettings(7, 0), doc.GetChannelSettings(6, 0)) << "other channels untouched";
}

TEST_F(ClipTest, PasteChannelSendsTheWholePresetOnlyWhenOnline)
{
    doc.CopyChannel(0);
    doc.PasteChannel(1);
    EXPECT_EQ(sink.wholePresets, 0);
    EXPECT_TRUE(sink.sent.empty());

    // Only this flag differs between the two pastes.
    sink.online = true;
    doc.PasteChannel(1);
    EXPECT_EQ(sink.wholePresets, 1);
    EXPECT_TRUE(sink.sent.empty()) << "the whole preset, not single groups";
}

TEST_F(ClipTest, BuffersSurviveNewAndOpen)
{
    Scribble(doc, 0, 0, 9);
    doc.CopyPreset(0);
    doc.CopyChannel(0);
    const ChannelSettings copied = doc.GetChannelSettings(0, 0);

    // A new document and a load in between: neither empties the copy buffers.
    doc.OnNewDocument();
    const auto bytes = doc.SaveToBytes();
    // Loading the saved new document goes through the same reader as opening a file, without
    // touching the disk.
    ASSERT_EQ(doc.LoadFromBytes(bytes.data(), bytes.size()), KvxReadStatus::Ok);
    EXPECT_TRUE(doc.PresetClipFull());
    EXPECT_TRUE(doc.ChannelClipFull());

    doc.PastePreset(4);
    EXPECT_EQ(doc.GetChannelSettings(4, 0), copied);
    doc.SetCurrentPreset(2);
    doc.PasteChannel(0);
    EXPECT_EQ(doc.GetChannelSettings(2, 0), copied);
}

} // namespace
