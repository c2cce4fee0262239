#pragma once
// Whole-preset transfers of the preset manager: the current preset sent to
// the running unit (the unit sheet's "On Line"), presets stored into the
// unit's ten preset memories, and the recall that makes the unit switch to
// one of them. The loops are the link thread's jobs (transfer_jobs.h);
// this holds their values and what a document learns from its unit.
// Nothing here tells the user anything: results come back as values and
// codes (comms/texts words them).
#include <functional>
#include <optional>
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

// A unit of the other type than the document's: the type before and now.
struct UnitTypeChange {
    int before = 0;
    int now = 0;
};

// The link adopts the type its unit reported (AdoptReportedUnitType); when
// that is not the document's, the document takes it (it is saved and built
// with it from now on), is marked modified and every view (the tool bar's
// list too) is updated; the change is returned for the user to be told.
// For the window's thread; a job that connects sets the link up with the
// document's type (SerialLink::SetUnitType) before it starts.
std::optional<UnitTypeChange> DocumentFollowsUnit(SerialLink& link, CKorvelerDoc& doc);

// The 29 groups that bring the unit to the current preset: both outputs
// silenced first (GainZero 1, 2), Delay, then per output high-pass, low-pass,
// bands 1..8, limiter times and level, and last the real gains (Gain 1, 2).
const std::vector<GroupCall>& CurrentPresetSequence();

struct TransferResult {
    bool connected = false; // the unit was on line for the transfer
    int framesSent = 0;     // frames written (acknowledged or not)
    int framesAcked = 0;    // frames the unit acknowledged
};

struct StoreRunResult {
    bool connected = false;                      // the first connect succeeded
    std::vector<int> stored;                     // positions whose store frame was acknowledged
    std::vector<int> notAcked;                   // positions sent but not acknowledged
    int stoppedAt = -1;                          // position whose connect failed and ended the run, or -1
    int cancelledAt = -1;                        // first position left out because the run was cancelled, or -1
    IdentifyResult failure = IdentifyResult::Ok; // why a connect of the run failed
};

// Each position's outcome as soon as it is known (acknowledged or not).
using StoredFn = std::function<void(int position, bool acknowledged)>;

// The positions (in the order given) whose records have names a unit cannot
// keep as they are (anything but printable ASCII): such characters are
// stored as '?'.
std::vector<int> MisfitNamePositions(const CKorvelerDoc& doc, const std::vector<int>& positions);
