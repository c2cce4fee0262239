// The undo history: every gesture comes back byte for byte, one gesture is
// one entry, the modified flag follows the save point, and on line undo
// sends exactly the groups whose values it restores.
#include "document_test_support.h"

#include "document/edit_history.h"

#include <cstdio>
#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds nothing to DocumentTest; it gives the undo cases their own suite name and is the base of
// both parameterized suites below.
class UndoTest : public DocumentTest {};

// ---- a table of gestures: undo gives the bytes before, redo the bytes after ----

struct GestureCase {
    // Printed by PrintTo in place of the case's contents when gtest lists or reports a row.
    const char* what;
    std::function<void(CKorvelerDoc&)> prepare; // not part of the gesture
    std::function<void(CKorvelerDoc&)> gesture;
    // The redo text is derived from this by dropping its first five characters, so every value
    // must start with "Undo ".
    const char* undoText;
};

void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.what; }

class GestureUndo : public UndoTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(GestureUndo, UndoRestoresTheBytesBeforeAndRedoTheBytesAfter)
{
    const GestureCase& c = GetParam();
    // Record 3 is made current so that gestures aimed at the current preset, such as the notes row
    // with -1, land on it and name it in the undo text.
    doc.SetCurrentPreset(3);
    if (c.prepare)
        c.prepare(doc);
    // As after a save: the gesture starts from the state on disk.
    doc.SetModifiedFlag(false);
    const Bytes before = doc.SaveToBytes();
    // Counted after prepare, because prepare may record entries itself; the gesture is then
    // checked to add exactly one on top.
    const std::size_t entries = doc.History().Size();

    c.gesture(doc);
    const Bytes after = doc.SaveToBytes();
    // A gesture that changed nothing would let every undo and redo check below pass without
    // testing anything, so the case stops here.
    ASSERT_NE(after, before) << "the gesture must change the document";
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.History().Size(), entries + 1) << "one gesture, one entry";
    EXPECT_EQ(doc.History().UndoText(), c.undoText);

    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.SaveToBytes(), before);
    EXPECT_FALSE(doc.IsModified()) << "back at the saved state";
    // Adding 5 skips "Undo ", so "Undo Move PEQ 3" expects "Redo Move PEQ 3".
    EXPECT_EQ(doc.History().RedoText(), std::string("Redo ") + (c.undoText + 5));

    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.SaveToBytes(), after);
    EXPECT_TRUE(doc.IsModified());

    // Checks that redo put the entry back as undoable, not just that it rewrote the bytes.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.SaveToBytes(), before) << "a second undo after redo";
}

// A handle dragged through many mouse moves: frequency and gain together.
void DragPeq3(CKorvelerDoc& d)
{
    // Band index 2 of output 1 moves forty times: frequency climbs from 253 to 292 and gain falls
    // from -5 to -200, all inside one open gesture.
    for (int step = 1; step <= 40; ++step)
        d.SetPeqFreqGain(252 + step, -5 * step, 0, 2);
}

// Writes the whole channel through one Get/Set pair; the seed offsets gain, delay, high-pass and
// band 6 so channels scribbled with different seeds differ from each other and from the defaults.
void Scribble(CKorvelerDoc& d, int record, int ch, int seed)
{
    ChannelSettings cs = d.GetChannelSettings(record, ch);
    cs.flags = 2;
    cs.gain = std::uint16_t(100 + seed);
    cs.delay = std::uint16_t(200 + seed);
    cs.highPassFreq = std::uint16_t(120 + seed);
    cs.lowPassType = 3;
    cs.peq[6] = PeqBand{std::uint16_t(300 + seed), -60, 20, 1, 2};
    cs.peq[10] = PeqBand{99, 30, 7, 0, 4}; // a band the unit does not have, kept in the file
    cs.limiterLevel = 12;
    d.SetChannelSettings(record, ch, cs);
}

// In each row prepare runs before the snapshot and the cleared modified flag, so only the gesture
// is measured.
INSTANTIATE_TEST_SUITE_P(
    Document, GestureUndo,
    ::testing::Values(GestureCase{"handle drag", nullptr, DragPeq3, "Undo Move PEQ 3"},
                      // The page applies a typed gain once, when the field loses the focus.
                      GestureCase{"typed gain", nullptr, [](CKorvelerDoc& d) { d.SetGain(120, 1); },
                                  "Undo Output 2 Gain"},
                      GestureCase{"delay track bar", nullptr,
                                  [](CKorvelerDoc& d) {
                                      // Sixty delay steps from 3 to 180 on output 1 must still
                                      // make one entry.
                                      for (int v = 1; v <= 60; ++v)
                                          d.SetDelay(v * 3, 0);
                                  },
                                  "Undo Output 1 Delay"},
                      GestureCase{"paste channel",
                                  [](CKorvelerDoc& d) {
                                      // Channel index 1 of record 3 gets new values and is copied,
                                      // so pasting onto index 0 changes it; the undo text counts
                                      // channels from 1.
                                      Scribble(d, 3, 1, 7);
                                      d.CopyChannel(1);
                                  },
                                  [](CKorvelerDoc& d) { d.PasteChannel(0); }, "Undo Paste to Channel 1"},
                      GestureCase{"paste preset onto another record",
                                  [](CKorvelerDoc& d) {
                                      // Every channel of record 3 differs from the defaults, so
                                      // pasting onto slot 4 changes a record other than the
                                      // current one.
                                      for (int c = 0; c < kChannelCount; ++c)
                                          Scribble(d, 3, c, c);
                                      d.CopyPreset(3);
                                  },
                                  [](CKorvelerDoc& d) { d.PastePreset(4); }, "Undo Paste to Preset 4"},
                      GestureCase{"rename through the slot table",
                                  [](CKorvelerDoc& d) { std::swap(d.presetOrder[1], d.presetOrder[6]); },
                                  [](CKorvelerDoc& d) { d.SetName(6, "Stage left"); }, "Undo Rename Preset 1"},
                      GestureCase{"notes", nullptr, [](CKorvelerDoc& d) { d.SetNotes(-1, "Horn on the left"); },
                                  "Undo Notes of Preset 3"},
                      GestureCase{"reorder of the slot table", nullptr,
                                  [](CKorvelerDoc& d) {
                                      // While the scope lives, direct changes to presetOrder are
                                      // gathered into one Reorder entry; the slot 2 in the key is
                                      // the number the undo text shows.
                                      const CKorvelerDoc::EditScope edit(d, EditKey{EditKind::Reorder, -1, -1, 2, -1});
                                      // Slot 2 dropped after slot 5: 0 1 3 4 5 2 6 ...
                                      std::rotate(d.presetOrder + 2, d.presetOrder + 3, d.presetOrder + 6);
                                      // The array is changed directly, bypassing any setter, so
                                      // the flag is raised by hand or the IsModified check would
                                      // fail.
                                      d.SetModifiedFlag(true);
                                  },
                                  "Undo Move Preset 2"},
                      // The band editor changes the type of a flat band and fits the
                      // width, frequency and gain into the new type's range: one step back.
                      GestureCase{"PEQ type change while Flat", [](CKorvelerDoc& d) { d.SetPeqBypass(1, 1, 4); },
                                  [](CKorvelerDoc& d) {
                                      // One scope around three setters makes type, width and gain
                                      // a single entry, named by the PeqType key.
                                      const CKorvelerDoc::EditScope edit(d, d.CurrentKey(EditKind::PeqType, 1, 4));
                                      d.SetPeqType(1, 1, 4);
                                      d.SetPeqWidth(90, 1, 4);
                                      d.SetPeqGain(-120, 1, 4);
                                  },
                                  "Undo PEQ 5 Type"}));

// ---- gestures and entries ----

TEST_F(UndoTest, OneDragIsOneEntryAndTheNextDragAnother)
{
    // Forty merged moves give one entry.
    DragPeq3(doc);
    EXPECT_EQ(doc.History().Size(), 1u);
    doc.History().CloseGesture(); // the button comes up
    DragPeq3(doc);                // ends where the first did: nothing new
    EXPECT_EQ(doc.History().Size(), 1u);
    // After the close, the same band on the same output starts a second entry: frequency 199 down
    // to 190, gain 10 up to 100.
    for (int step = 1; step <= 10; ++step)
        doc.SetPeqFreqGain(200 - step, 10 * step, 0, 2);
    EXPECT_EQ(doc.History().Size(), 2u);

    // The first undo lands where the first drag ended, 292 and -200; the second returns to the
    // defaults 252 and 0.
    doc.Undo();
    EXPECT_EQ(doc.GetPeqFreq(0, 2), 292);
    EXPECT_EQ(doc.GetPeqGain(0, 2), -200);
    doc.Undo();
    EXPECT_EQ(doc.GetPeqFreq(0, 2), 252);
    EXPECT_EQ(doc.GetPeqGain(0, 2), 0);
    EXPECT_FALSE(doc.Undo());
}

TEST_F(UndoTest, AnotherFieldOrBandStartsAnEntryWhileTheGestureIsOpen)
{
    // Entries: band 1 gain (30 and 40 merged), band 2 gain, band 2 width, then band 2 width on the
    // other output, four in all; three undos leave band 1 at 40 and band 2 gain back at 0.
    doc.SetPeqGain(30, 0, 1);
    doc.SetPeqGain(40, 0, 1); // the same field typed on: merged
    doc.SetPeqGain(50, 0, 2);
    doc.SetPeqWidth(20, 0, 2);
    doc.SetPeqWidth(20, 1, 2);
    EXPECT_EQ(doc.History().Size(), 4u);
    doc.Undo();
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(doc.GetPeqGain(0, 1), 40);
    EXPECT_EQ(doc.GetPeqGain(0, 2), 0);
}

TEST_F(UndoTest, ADragBackToItsStartLeavesNothingToUndo)
{
    // All three steps merge into one gesture that ends at its start, so the entry disappears.
    doc.SetGain(140, 0);
    doc.SetGain(130, 0);
    doc.SetGain(150, 0); // the default: where it started
    EXPECT_FALSE(doc.History().CanUndo());
    // With nothing to undo the text has no field name.
    EXPECT_EQ(doc.History().UndoText(), "Undo");
}

TEST_F(UndoTest, ASetterThatChangesNothingRecordsNothing)
{
    // Writing a band's own type back records nothing.
    doc.SetPeqType(doc.GetPeqType(1, 3), 1, 3);
    // 600 and 450 clamp to the same stored value, so after the close the second call changes
    // nothing; the single entry comes from 600.
    doc.SetGain(600, 0);
    doc.History().CloseGesture();
    doc.SetGain(450, 0); // clamped to what is stored
    EXPECT_EQ(doc.History().Size(), 1u);
}

TEST_F(UndoTest, ANewEditAfterUndoDropsTheRedoBranch)
{
    doc.SetGain(100, 0);
    doc.History().CloseGesture();
    doc.SetGain(90, 0);
    doc.Undo();
    EXPECT_TRUE(doc.History().CanRedo());
    // A new edit after an undo discards the undone gain-90 entry.
    doc.SetDelay(40, 1);
    EXPECT_FALSE(doc.History().CanRedo());
    EXPECT_EQ(doc.History().UndoText(), "Undo Output 2 Delay");
    // Undo now goes back over the delay to the first entry's gain of 100.
    doc.Undo();
    EXPECT_EQ(doc.GetGain(0), 100);
}

TEST_F(UndoTest, UndoAfterSwitchingPresetRestoresTheRecordItWasMadeOn)
{
    // The edit is made on record 2, then record 5 becomes current; undo writes record 2 back to
    // 413, its value before the edit, and leaves the current preset at 5.
    doc.SetCurrentPreset(2);
    doc.SetLowPassFreq(300, 1);
    doc.SetCurrentPreset(5);
    doc.Undo();
    EXPECT_EQ(doc.currentPreset, 5);
    EXPECT_EQ(doc.channel[2][1].lowPassFreq, 413);
}

TEST_F(UndoTest, HistoryKeepsItsNewestEntries)
{
    // Values alternate 20, 10, 20, starting at 20 for i = 0; each close makes a separate entry, so
    // five more than the limit are recorded and the oldest five drop out.
    for (std::size_t i = 0; i < CEditHistory::kMaxEntries + 5; ++i) {
        doc.SetDelay(int(i % 2 ? 10 : 20), 0);
        doc.History().CloseGesture();
    }
    EXPECT_EQ(doc.History().Size(), CEditHistory::kMaxEntries);
    int undone = 0;
    while (doc.Undo())
        ++undone;
    EXPECT_EQ(undone, int(CEditHistory::kMaxEntries));
    // The first five entries (0 to 20 to 10 ...) are gone; the oldest left starts at 20.
    EXPECT_EQ(doc.GetDelay(0), 20);
    EXPECT_TRUE(doc.IsModified()) << "the saved state is no longer reachable";
}

// ---- the modified flag and the save point ----

TEST_F(UndoTest, ModifiedFlagFollowsTheSavePoint)
{
    doc.SetGain(100, 0);
    doc.History().CloseGesture();
    doc.SetModifiedFlag(false); // saved here
    doc.SetGain(90, 0);
    EXPECT_TRUE(doc.IsModified());
    // The first undo reaches the save point and clears the flag; the second goes past it and sets
    // it again, and the two redos walk the same way back.
    doc.Undo();
    EXPECT_FALSE(doc.IsModified());
    doc.Undo();
    EXPECT_TRUE(doc.IsModified()) << "before the save";
    doc.Redo();
    EXPECT_FALSE(doc.IsModified());
    doc.Redo();
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(UndoTest, ASaveInTheMiddleOfADragKeepsTheSavedState)
{
    // The save falls inside an open gesture on the same gain.
    doc.SetGain(140, 0);
    doc.SetModifiedFlag(false);
    doc.SetGain(130, 0); // same field, but after the save: its own entry
    EXPECT_EQ(doc.History().Size(), 2u);
    // Undo stops at the saved 140 instead of going back to the default.
    doc.Undo();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetGain(0), 140);
}

TEST_F(UndoTest, EditingAfterUndoingPastTheSavePointLosesIt)
{
    doc.SetGain(100, 0);
    doc.History().CloseGesture();
    doc.SetModifiedFlag(false);
    doc.Undo();
    // The edit drops the redo branch that held the save point, so no undo can clear the flag
    // again.
    doc.SetDelay(5, 0);
    doc.Undo();
    EXPECT_TRUE(doc.IsModified()) << "the saved state was on the dropped branch";
}

TEST_F(UndoTest, NewAndOpenClearTheHistory)
{
    doc.SetGain(100, 0);
    const std::string path = ::testing::TempDir() + "undo_clear.kvx";
    // Saved to a temporary file so it can be reopened; the file is removed at the end.
    ASSERT_TRUE(doc.OnSaveDocument(path));
    doc.SetGain(90, 0);
    // Opening replaces the document, clears the history and counts as saved.
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_FALSE(doc.History().CanUndo());
    EXPECT_FALSE(doc.IsModified());
    doc.SetGain(90, 0);
    // A new document clears the history as well, including the gain-90 entry just made.
    doc.OnNewDocument();
    EXPECT_FALSE(doc.History().CanUndo());
    EXPECT_FALSE(doc.Undo());
    std::remove(path.c_str());
}

// ---- what goes to the unit ----

struct SendCase {
    const char* what;
    // Run with the sink online, so its own sends happen before the test clears the record.
    std::function<void(CKorvelerDoc&)> edit;
    std::vector<SentGroup> expected; // 1-based, as on the wire
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.what; }

class UndoSends : public UndoTest, public ::testing::WithParamInterface<SendCase> {};

// Undo and redo send what the setter sent: the groups of the changed field.
TEST_P(UndoSends, UndoAndRedoSendTheGroupsOfTheChangedValues)
{
    const SendCase& c = GetParam();
    // Record 1 is current, so edits to it are sent; pasted preset rows tell it apart from other
    // records.
    doc.SetCurrentPreset(1);
    sink.online = true;
    c.edit(doc);
    sink.sent.clear();
    sink.wholePresets = 0; // a pasted channel goes out whole when it is made
    doc.Undo();
    EXPECT_EQ(sink.sent, c.expected);
    sink.sent.clear();
    doc.Redo();
    EXPECT_EQ(sink.sent, c.expected);
    // Undo and redo send single groups, never the whole preset.
    EXPECT_EQ(sink.wholePresets, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Document, UndoSends,
    ::testing::Values(
        SendCase{"handle drag", DragPeq3, {{ParamGroup::PeqBandGroup, 1, 3}}},
        SendCase{"high-pass frequency: the limiter attack follows it",
                 [](CKorvelerDoc& d) { d.SetHighPassFreq(150, 1); },
                 {{ParamGroup::HighPass, 2, 0}, {ParamGroup::LimiterTimes, 2, 0}}},
        SendCase{"high-pass slope", [](CKorvelerDoc& d) { d.SetHighPassType(2, 0); }, {{ParamGroup::HighPass, 1, 0}}},
        SendCase{
            "low-pass frequency", [](CKorvelerDoc& d) { d.SetLowPassFreq(300, 0); }, {{ParamGroup::LowPass, 1, 0}}},
        SendCase{"band flat", [](CKorvelerDoc& d) { d.SetPeqBypass(1, 1, 7); }, {{ParamGroup::PeqBandGroup, 2, 8}}},
        SendCase{
            "mute travels in the gain group", [](CKorvelerDoc& d) { d.SetMute(1, 1); }, {{ParamGroup::Gain, 2, 0}}},
        SendCase{"polarity", [](CKorvelerDoc& d) { d.SetInvert(1, 0); }, {{ParamGroup::Gain, 1, 0}}},
        SendCase{"delay", [](CKorvelerDoc& d) { d.SetDelay(96, 1); }, {{ParamGroup::Delay, 2, 0}}},
        SendCase{"limiter level", [](CKorvelerDoc& d) { d.SetLimiterLevel(6, 0); }, {{ParamGroup::LimiterLevel, 1, 0}}},
        SendCase{"a band the unit does not have", [](CKorvelerDoc& d) { d.SetPeqGain(20, 0, 9); }, {}},
        SendCase{"rename", [](CKorvelerDoc& d) { d.SetName(-1, "Sub"); }, {}},
        SendCase{"pasted channel: only the fields that differ",
                 [](CKorvelerDoc& d) {
                     // Output 1 gets band index 5 width 30 and gain 120, then is copied as the
                     // paste source.
                     d.SetPeqWidth(30, 0, 5);
                     d.SetGain(120, 0);
                     d.CopyChannel(0);
                     // Band index 5 of output 2 gets width 40, so it differs from the copy; on the
                     // wire that band is number 6.
                     d.SetPeqWidth(40, 1, 5); // differs from the copy in band 6 too
                     // Closed so the paste is its own entry and undo restores only what the paste
                     // changed.
                     d.History().CloseGesture();
                     d.PasteChannel(1);
                 },
                 // Output 2 differs from output 1 in its crossover, band 6 and gain.
                 {{ParamGroup::HighPass, 2, 0},
                  {ParamGroup::LowPass, 2, 0},
                  {ParamGroup::PeqBandGroup, 2, 6},
                  {ParamGroup::LimiterTimes, 2, 0},
                  {ParamGroup::Gain, 2, 0}}},
        SendCase{"pasted preset on the current record: both outputs, the delay once",
                 [](CKorvelerDoc& d) {
                     // Both channels of record 7 differ from record 1; pasting onto slot 1 changes
                     // the current record, so undo sends the delay once and then each output's
                     // groups in order.
                     Scribble(d, 7, 0, 1);
                     Scribble(d, 7, 1, 2);
                     d.CopyPreset(7);
                     d.PastePreset(1); // slot 1 holds record 1, the current one
                 },
                 {{ParamGroup::Delay, 1, 0},
                  {ParamGroup::HighPass, 1, 0},
                  {ParamGroup::LowPass, 1, 0},
                  {ParamGroup::PeqBandGroup, 1, 7},
                  {ParamGroup::LimiterTimes, 1, 0},
                  {ParamGroup::LimiterLevel, 1, 0},
                  {ParamGroup::Gain, 1, 0},
                  {ParamGroup::HighPass, 2, 0},
                  {ParamGroup::LowPass, 2, 0},
                  {ParamGroup::PeqBandGroup, 2, 7},
                  {ParamGroup::LimiterTimes, 2, 0},
                  {ParamGroup::LimiterLevel, 2, 0},
                  {ParamGroup::Gain, 2, 0}}},
        SendCase{"pasted preset on another record",
                 [](CKorvelerDoc& d) {
                     Scribble(d, 7, 0, 1);
                     d.CopyPreset(7);
                     // Slot 4 does not hold the current record, so undo and redo send nothing.
                     d.PastePreset(4);
                 },
                 {}}));

TEST_F(UndoTest, SettersAndUndoSendTheSameGroups)
{
    // Each setter's own groups, as it sends them, against what undoing it sends.
    const std::vector<std::function<void(CKorvelerDoc&)>> edits = {
        [](CKorvelerDoc& d) { d.SetHighPassFreq(140, 0); }, [](CKorvelerDoc& d) { d.SetHighPassType(1, 1); },
        [](CKorvelerDoc& d) { d.SetLowPassType(2, 0); },    [](CKorvelerDoc& d) { d.SetPeqFreq(90, 1, 0); },
        [](CKorvelerDoc& d) { d.SetPeqWidth(10, 0, 3); },   [](CKorvelerDoc& d) { d.SetPeqType(2, 1, 6); },
        [](CKorvelerDoc& d) { d.SetGain(33, 1); },          [](CKorvelerDoc& d) { d.SetInvert(1, 1); },
        [](CKorvelerDoc& d) { d.SetDelay(7, 0); },          [](CKorvelerDoc& d) { d.SetLimiterLevel(3, 1); },
    };
    // Edits are not closed between runs, but each touches another field or output, so each is its
    // own entry and one undo reverses only it.
    sink.online = true;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE("edit " + std::to_string(i));
        sink.sent.clear();
        edits[i](doc);
        const std::vector<SentGroup> bySetter = sink.sent;
        sink.sent.clear();
        doc.Undo();
        EXPECT_EQ(sink.sent, bySetter);
    }
}

TEST_F(UndoTest, NothingIsSentOffLine)
{
    // Off line nothing is sent, yet undo and redo still change the document.
    sink.online = false;
    DragPeq3(doc);
    doc.SetDelay(50, 1);
    sink.sent.clear();
    doc.Undo();
    doc.Undo();
    doc.Redo();
    EXPECT_TRUE(sink.sent.empty());
    // Undo removed the delay and then the drag; redo put back only the drag, so the delay stays 0
    // and the gain is -200 again.
    EXPECT_EQ(doc.GetDelay(1), 0);
    EXPECT_EQ(doc.GetPeqGain(0, 2), -200);
}

} // namespace
