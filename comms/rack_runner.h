#pragma once
// A rack of units driven at once: every unit of a rack file on its own port,
// each in a thread of its own, so a unit that does not answer costs only its
// own time-outs and never holds up or stops the others. The ports come from
// a factory the caller hands in (the programs' port factory, or scripted
// ports in tests). The jobs talk to one unit through one link and touch no
// program-wide value: the frames carry the type the unit reported. The runner
// and the jobs below need no preset document; the jobs that build their
// frames from a document's presets are in rack_preset_jobs.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/byte_port.h"
#include "comms/framing.h"
#include "comms/rack_file.h"

class SerialLink;

// How a job on one unit ended.
enum class RackStep {
    Ok,
    PortFailure,     // the port would not open (portError says why)
    NotIdentified,   // the unit gave no good identify reply (identify says how)
    NotAcknowledged, // a frame was sent and not acknowledged
};

struct RackJobResult {
    RackStep step = RackStep::Ok;
    PortError portError = PortError::Ok;
    IdentifyResult identify = IdentifyResult::Ok;
    int unitType = 0;              // the type code the unit reported (0: none)
    int baud = 0;                  // the speed it answered at
    bool speedSetByServer = false; // a raw TCP server: baud means nothing
    int framesSent = 0;
    int framesAcked = 0;
    std::vector<int> stored; // store: slots the unit acknowledged, in order
    int failedSlot = -1;     // store: the slot the run ended at
    bool Ok() const { return step == RackStep::Ok; }
};

struct RackUnitResult {
    RackJobResult result;
    std::int64_t ms = 0; // from the start of the unit's thread to its end
};

using RackPortFactory = std::function<std::unique_ptr<IBytePort>(const RackUnit&)>;
// A job gets the unit's index in the rack, the unit and a link on its port
// with the connection type set and the speed of the unit's `speed` (115200
// when it has none); the port is not open yet.
using RackJob = std::function<RackJobResult(std::size_t index, const RackUnit& unit, SerialLink& link)>;
// Called from the unit's own thread when it is done; the caller synchronises.
using RackDoneFn = std::function<void(std::size_t index, const RackUnitResult& result)>;

// Starts body on a thread of its own and returns what waits for its end.
// Ports of a GUI library may want its own kind of thread; plain std::thread
// serves everything else.
using RackSpawnFn = std::function<std::function<void()>(std::function<void()> body)>;

// Runs job on every unit at once and returns when all are done, results in
// the rack's order. clock must be safe to read from several threads.
std::vector<RackUnitResult> RunRack(const std::vector<RackUnit>& units, const RackPortFactory& makePort,
                                    const RackJob& job, IClock& clock, const RackDoneFn& done = {},
                                    const RackSpawnFn& spawn = {});

// The steps every job is made of. RackOpenAndIdentify opens the port when
// closed and identifies the unit (searching for its speed as on a cable);
// false, with result filled in, when either fails. RackSendFrame sends one
// write frame as it is, up to three attempts, and counts it in result; true
// when the unit acknowledged it.
bool RackOpenAndIdentify(SerialLink& link, RackJobResult& result);
bool RackSendFrame(SerialLink& link, const std::vector<std::uint8_t>& frame, RackJobResult& result);

// The jobs. Each opens the port and identifies the unit first; every store
// starts with an identify of its own, as the preset controller's does.
RackJobResult RackIdentify(SerialLink& link);

// Store frames made beforehand (on the thread that owns the document,
// MakeRackStoreFrames), one per slot in ascending order; each unit gets them
// with the type it reported in byte 3 and the checksum made again. A slot not
// acknowledged, or an identify that fails, ends the run there.
// progress(done, total) is called from the unit's thread after each
// acknowledged slot.
struct RackStoreFrame {
    int slot = 0;
    std::vector<std::uint8_t> frame;
};
using RackProgressFn = std::function<void(int done, int total)>;
RackJobResult RackStoreFrames(SerialLink& link, const std::vector<RackStoreFrame>& frames,
                              const RackProgressFn& progress = {});
