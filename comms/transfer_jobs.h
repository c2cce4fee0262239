#pragma once
// The preset manager's whole-preset transfers as jobs of the link thread:
// "On Line" (the whole current preset), a store run and a recall. Their
// frames are built beforehand on the window's thread from the document's
// values at the moment of the click; the jobs touch only the link, report
// their progress, stop at a Cancel once the exchange on the wire is over,
// and hand back what happened as values. Telling the user (a failed
// connect, a unit of the other type, the store summary) is the caller's,
// once the job is done.
#include <cstdint>
#include <vector>

#include "comms/link_worker.h"
#include "comms/transfers.h"
#include "document/preset_record.h"

class CKorvelerDoc;

// A write frame's bytes 0..L-1 with bytes 4..L-1 filled; start, length,
// unit type and checksum are added as it is sent.
using FrameBody = std::vector<std::uint8_t>;

// The 29 frames of CurrentPresetSequence() for preset.
std::vector<FrameBody> PresetBodies(const PresetRecord& preset);

// The StorePreset frame of each position (record presetOrder[position]);
// positions that name no record are left out.
struct StoreFrame {
    int position = 0;
    FrameBody body;
};
std::vector<StoreFrame> StoreBodies(const CKorvelerDoc& doc, const std::vector<int>& positions);

// The RecallPreset frame of unit preset number (1..10).
FrameBody RecallPresetBody(int number);

struct OnLineRun {
    IdentifyResult failure = IdentifyResult::Ok; // why the connect failed
    bool connected = false;                      // the unit was on line for the frames
    int frames = 0;                              // frames in the preset
    int sent = 0;                                // frames written
    int acked = 0;                               // frames the unit acknowledged
    bool cancelled = false;                      // stopped by Cancel: the unit holds part of the preset
    bool lost = false;                           // the unit stopped answering during the run
};

// "On Line": connects when off line (ConnectLink), then sends the frames in
// order, reporting progress (frame of frames) before each one (step -1 while
// it looks for the unit). A Cancel ends
// it after the frame on the wire and leaves the link off line, since the
// unit then holds part of the preset only. A frame not acknowledged after
// its attempts, or the port failing, ends it with the unit lost
// (LinkJobContext::ReportLost). Otherwise the link stays on line, so later
// edits go to the unit as they are made.
OnLineRun RunOnLine(SerialLink& link, const std::vector<FrameBody>& frames, LinkJobContext& context);

// "Store Selections to Unit": each frame stored in its position's unit slot,
// identifying before each (the speed that answered for the previous preset
// asked once more before the search moves on), off line after each, so
// the next store starts with a new identify. Progress is the index into stores. A Cancel
// ends the run after the exchange on the wire; cancelledAt names the first
// position not stored because of it. failure says why a connect failed
// (at the start: connected is false; later: stoppedAt). done, when given,
// hears each position's outcome as soon as it is known (on the job's thread).
StoreRunResult RunStoreRun(SerialLink& link, const std::vector<StoreFrame>& stores, LinkJobContext& context,
                           const StoredFn& done = {});

struct RecallRun {
    IdentifyResult failure = IdentifyResult::Ok;
    bool connected = false;
    bool acked = false;
    bool cancelled = false; // cancelled before the recall went out
};
// A recall: connects when off line, sends the frame, and is off line afterwards.
RecallRun RunRecall(SerialLink& link, const FrameBody& body, LinkJobContext& context);

// The link thread's On Line run inline, for the command-line tool and the
// tests: sends CurrentPresetSequence() of preset while the link is ready,
// calling progress before each frame. A frame answered wrongly is not
// repeated; one never answered ends the run. No connect.
TransferResult SendPresetFrames(SerialLink& link, const PresetRecord& preset, const ProgressFn& progress);
