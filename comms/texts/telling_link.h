#pragma once
// The connect step and the whole-preset transfers for callers that talk to
// the unit on their own thread (korvel-cli, tests) and the notices the
// windows give after a link-thread job: the link and its jobs answer with
// codes, and these tell the user in the words of link_texts.h, through the
// prompt the link or the document was handed (stderr without one). The
// number and order of the messages is that of the program's windows.
#include <string>
#include <vector>

#include "comms/texts/link_texts.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"

class CKorvelerDoc;
class SerialLink;

// The text of the wait window while a position is stored.
std::string StoreWaitText(int position);

// What a store run did, for the window and the command line: "Stored P0." and
// "Not stored P1–P9: no response." (runs of positions joined), one sentence a
// line. A position the unit did not acknowledge is "not acknowledged"; one
// after the unit stopped answering, or when it never answered, "no response";
// one left out by a Cancel, "cancelled".
std::string StoreRunSummary(const std::vector<int>& positions, const StoreRunResult& run);

// The warning before a store naming the positions whose preset names a unit
// cannot keep as they are (MisfitNamePositions); empty for none.
std::string QuestionMarkNamesText(const std::vector<int>& misfits);

// Why a connect failed, in a message box (AskUser through the link's
// prompt): LinkMessageText with the port's reason under it when it would
// not open.
void TellConnectFailure(const SerialLink& link, IdentifyResult failure);

// The reported unit type against the document's (DocumentFollowsUnit), the
// user told once when the document changed. For the window's thread.
void NoteReportedUnitType(SerialLink& link, CKorvelerDoc& doc);

// The connect toggle of the preset manager: goes off line (closing the port)
// when on line; otherwise opens the port when needed, identifies the unit
// (adopting the type it reports) and puts the link on line, telling the user
// why a connect failed.
ConnectResult ConnectUnit(SerialLink& link, SpeedRetry retry = SpeedRetry::None);

// After "OK" in the "RS232 Port" dialog: the link's port index and speed
// take the chosen list positions and the port is opened with type. On
// success the link's connection type becomes type; on failure "Cannot Open
// this COM port !" is shown (the system's reason under it) and it becomes 0.
// Returns whether the port is open.
bool ApplyPortChoice(SerialLink& link, int type, int chosenPort, int chosenBaud);

// Connects when off line (stopping when that fails), then SendPresetFrames
// of preset, whichever record it is; no document is touched (a unit of the
// other type is only told to the user).
TransferResult SendPreset(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress = {});

// The unit sheet's "On Line": SendPreset of the current preset; a unit of the
// other type changes the document's type (marked modified, every view
// updated) and is told. The unit stays on line afterwards, so later edits go
// to it as they are made.
TransferResult SendCurrentPreset(SerialLink& link, CKorvelerDoc& doc, const ProgressFn& progress = {});

// Stores the preset at position (0..9, record presetOrder[position]) into unit
// slot `position`, built from that record's values (the current preset stays
// as it is). Connects first when off line. The unit is off line afterwards,
// so the next store starts with a new identify.
TransferResult StorePresetToUnit(SerialLink& link, CKorvelerDoc& doc, int position,
                                 SpeedRetry retry = SpeedRetry::None);

// "Store Selections to Unit": connects when off line (stopping when that
// fails), then RunStoreRun of the positions (ascending, 0..9; ones outside
// the unit's ten or naming no record are left out), calling progress
// before each one (position set; StoreWaitText(position) is its text). A
// unit lost during the run ends it at the first position that cannot
// connect again, with one message rather than one per remaining preset.
// done hears each position's outcome as soon as it is known.
StoreRunResult StoreSelectionsToUnit(SerialLink& link, CKorvelerDoc& doc, const std::vector<int>& positions,
                                     const ProgressFn& progress = {}, const StoredFn& done = {});

// Makes the unit switch to its stored preset `number` (1..10, the recall
// button of position number - 1). Reads nothing back and changes nothing in
// the document. Connects first when off line; the unit is off line afterwards.
// The document is only told the type the unit reported on the way.
TransferResult RecallUnitPreset(SerialLink& link, CKorvelerDoc& doc, int number);

// The warning before a store whose presets have names a unit cannot keep as
// they are (anything but printable ASCII), naming those presets; empty when
// every name fits. Such characters are stored as '?'.
std::string NamesStoredWithQuestionMarks(const CKorvelerDoc& doc, const std::vector<int>& positions);
