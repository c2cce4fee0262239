#pragma once
// Whole-preset transfers of the preset manager: the current preset sent to
// the running unit (the unit sheet's "On Line"), presets stored into the
// unit's ten preset memories, and the recall that makes the unit switch to
// one of them. Each runs the connect step first when the unit is off line;
// results come back as values and the connect step tells the user why a
// connect failed.
#include <functional>
#include <string>
#include <vector>

#include "comms/unit_link.h"
#include "document/param_sink.h"
#include "document/preset_record.h"

class CKorvelerDoc;
class SerialLink;

// One frame of a transfer. For a store run position is the preset position
// being stored (frame 0 of 1 per position); otherwise -1.
struct TransferProgress {
    int frame = 0;  // 0-based index of the frame about to be sent
    int frames = 0; // frames in this transfer
    int position = -1;
};
using ProgressFn = std::function<void(const TransferProgress&)>;

struct GroupCall {
    ParamGroup group;
    int a;
    int b;
};

// The reported unit type against the document's: the link adopts it, and
// when a unit of the other type answered, the document takes its type, is
// marked modified, its views are updated and the user is told once. For
// the window's thread; a job that connects sets the link up with the
// document's type (SerialLink::SetUnitType) before it starts.
void NoteReportedUnitType(SerialLink& link, CKorvelerDoc& doc);

// The 29 groups that bring the unit to the current preset: both outputs
// silenced first (GainZero 1, 2), Delay, then per output high-pass, low-pass,
// bands 1..8, limiter times and level, and last the real gains (Gain 1, 2).
const std::vector<GroupCall>& CurrentPresetSequence();

struct TransferResult {
    bool connected = false; // the unit was on line for the transfer
    int framesSent = 0;     // frames written (acknowledged or not)
    int framesAcked = 0;    // frames the unit acknowledged
};

// Sends CurrentPresetSequence() of preset while the link is ready, calling
// progress before each frame. Unacknowledged frames are not repeated. No connect.
TransferResult SendPresetFrames(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress);

// Connects when off line (stopping when that fails), then SendPresetFrames
// of preset, whichever record it is; the document is not touched (a unit of
// the other type is only told to the user).
TransferResult SendPreset(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress = {});

// The unit sheet's "On Line": SendPreset of the current preset; a unit of the
// other type changes the document's type (marked modified, every view
// updated) before the frames go out. The unit stays on line afterwards, so later edits go to it as they are made.
TransferResult SendCurrentPreset(SerialLink& link, CKorvelerDoc& doc, const ProgressFn& progress = {});

// Stores the preset at position (0..9, record presetOrder[position]) into unit
// slot `position`, built from that record's values (the current preset stays
// as it is). Connects first when off line. The unit is off line afterwards,
// so the next store starts with a new identify.
TransferResult StorePresetToUnit(SerialLink& link, CKorvelerDoc& doc, int position,
                                 SpeedRetry retry = SpeedRetry::None);

// The text of the wait window while a position is stored.
std::string StoreWaitText(int position);

struct StoreRunResult {
    bool connected = false;                      // the first connect succeeded
    std::vector<int> stored;                     // positions whose store frame was acknowledged
    std::vector<int> notAcked;                   // positions sent but not acknowledged
    int stoppedAt = -1;                          // position whose connect failed and ended the run, or -1
    int cancelledAt = -1;                        // first position left out because the run was cancelled, or -1
    IdentifyResult failure = IdentifyResult::Ok; // why a connect of the run failed
};

// "Store Selections to Unit": connects when off line (stopping when that
// fails), then stores every position of `positions` (ascending, 0..9),
// calling progress before each one (StoreWaitText(position) is its text).
// A unit lost during the run ends it at the first position that cannot
// connect again, with one message rather than one per remaining preset.
// done, when given, hears each position's outcome as soon as it is known
// (acknowledged or not), so a caller can tell it at once.
using StoredFn = std::function<void(int position, bool acknowledged)>;
StoreRunResult StoreSelectionsToUnit(SerialLink& link, CKorvelerDoc& doc, const std::vector<int>& positions,
                                     const ProgressFn& progress = {}, const StoredFn& done = {});

// Makes the unit switch to its stored preset `number` (1..10, the recall
// button of position number - 1). Reads nothing back and changes nothing in
// the document. Connects first when off line; the unit is off line afterwards.
// The document is only told the type the unit reported on the way.
TransferResult RecallUnitPreset(SerialLink& link, CKorvelerDoc& doc, int number);

// What a store run did, for the window and the command line: "Stored P0." and
// "Not stored P1–P9: no response." (runs of positions joined), one sentence a
// line. A position the unit did not acknowledge is "not acknowledged"; one
// after the unit stopped answering, or when it never answered, "no response";
// one left out by a Cancel, "cancelled".
std::string StoreRunSummary(const std::vector<int>& positions, const StoreRunResult& run);

// The warning before a store whose presets have names a unit cannot keep as
// they are (anything but printable ASCII), naming those presets; empty when
// every name fits. Such characters are stored as '?'.
std::string NamesStoredWithQuestionMarks(const CKorvelerDoc& doc, const std::vector<int>& positions);
