/*
 * Runs one job on every unit of a rack in parallel and supplies the steps the jobs are built from.
 * RunRack gives each unit a thread, a port from the factory and a fresh SerialLink set to the
 * unit's speed, and closes the port once the job returns. The steps share a RackJobResult:
 * RackOpenAndIdentify fills in the unit type and the speed, callers put that type into their
 * frames, and RackSendFrame counts the frames sent and acknowledged.
 */
#include "comms/rack_runner.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "comms/serial_link.h"
#include "comms/unit_link.h"

namespace {

constexpr int kDefaultBaudIndex = 6; // 115200, where the search starts on a cable too

int BaudIndexOf(std::optional<int> baud)
{
    // A speed missing from the baud table, or no speed at all, starts at the default index; rack
    // files let only table speeds through.
    if (baud)
        for (int i = 0; i < kBaudCount; ++i)
            if (BaudFor(i).baud == *baud)
                return i;
    return kDefaultBaudIndex;
}

} // namespace

bool RackOpenAndIdentify(SerialLink& link, RackJobResult& result)
{
    // An already open port is reused, which lets RackStoreFrames identify the unit before every
    // frame without reopening the port.
    if (!link.IsOpen() && !link.OpenPort(1)) {
        result.step = RackStep::PortFailure;
        result.portError = link.LastOpenError();
        return false;
    }
    result.speedSetByServer = link.Port() && link.Port()->SpeedSetByServer();
    result.identify = IdentifyUnit(link);
    if (const std::optional<int> type = link.ReportedUnitType())
        result.unitType = *type;
    result.baud = BaudFor(link.BaudIndex()).baud;
    if (result.identify != IdentifyResult::Ok) {
        result.step = RackStep::NotIdentified;
        return false;
    }
    return true;
}

// The unit acknowledges a write frame with 0xA0.
bool RackSendFrame(SerialLink& link, const std::vector<std::uint8_t>& frame, RackJobResult& result)
{
    // An empty frame, or one too big for the link buffer, is refused before it is counted in
    // framesSent.
    if (frame.empty() || frame.size() > SerialLink::kBufferSize)
        return false;
    std::copy(frame.begin(), frame.end(), link.SendBuffer().begin());
    ++result.framesSent;
    const LinkOutcome r = link.Transact(static_cast<int>(frame.size()), 1, 3, 0, StartByte(FrameStart::Ack));
    const bool acked = r == LinkOutcome::Ok && link.ReceiveBuffer()[0] == StartByte(FrameStart::Ack);
    if (acked)
        ++result.framesAcked;
    return acked;
}

std::vector<RackUnitResult> RunRack(const std::vector<RackUnit>& units, const RackPortFactory& makePort,
                                    const RackJob& job, IClock& clock, const RackDoneFn& done, const RackSpawnFn& spawn)
{
    // results is sized before any thread starts, so each thread writes only its own element and no
    // reallocation can move that element under it.
    std::vector<RackUnitResult> results(units.size());
    std::vector<std::function<void()>> joins;
    joins.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The reference captures stay valid because every thread is joined before RunRack returns.
        std::function<void()> body = [&, i] {
            const std::int64_t start = clock.NowMs();
            const std::unique_ptr<IBytePort> port = makePort(units[i]);
            SerialLink link;
            link.SetPort(port.get());
            link.SetConnectionType(1);
            link.SetBaudIndex(BaudIndexOf(units[i].speed));
            results[i].result = job(i, units[i], link);
            link.ClosePort();
            // ms covers making the port as well as the job and the close.
            results[i].ms = clock.NowMs() - start;
            if (done)
                done(i, results[i]);
        };
        if (spawn) {
            joins.push_back(spawn(std::move(body)));
        } else {
            // std::function needs a copyable callable and std::thread is move-only, so the thread
            // is held through a shared_ptr.
            auto thread = std::make_shared<std::thread>(std::move(body));
            joins.push_back([thread] { thread->join(); });
        }
    }
    // All threads start before the first join, so the units run side by side; a slow unit delays
    // only the return of RunRack, not the other units.
    for (const std::function<void()>& join : joins)
        join();
    return results;
}

RackJobResult RackIdentify(SerialLink& link)
{
    RackJobResult result;
    RackOpenAndIdentify(link, result);
    return result;
}

RackJobResult RackStoreFrames(SerialLink& link, const std::vector<RackStoreFrame>& frames,
                              const RackProgressFn& progress)
{
    RackJobResult result;
    int done = 0;
    for (const RackStoreFrame& f : frames) {
        // Identify runs before each frame. On failure the step RackOpenAndIdentify set is kept,
        // and the slot is recorded as the one the run ended at.
        if (!RackOpenAndIdentify(link, result)) {
            result.failedSlot = f.slot;
            break;
        }
        std::vector<std::uint8_t> frame = f.frame;
        // L is the index of the last byte, which holds a checksum over the L bytes before it. Byte
        // 3 must change first because it lies inside that span. For a 10-byte frame, L is 9 and
        // bytes 0..8 feed the checksum written into byte 9.
        const int L = static_cast<int>(frame.size()) - 1;
        frame[3] = static_cast<std::uint8_t>(result.unitType);
        frame[static_cast<std::size_t>(L)] = WriteChecksum(frame.data(), L);
        if (!RackSendFrame(link, frame, result)) {
            result.step = RackStep::NotAcknowledged;
            result.failedSlot = f.slot;
            break;
        }
        result.stored.push_back(f.slot);
        if (progress)
            progress(++done, static_cast<int>(frames.size()));
    }
    return result;
}
