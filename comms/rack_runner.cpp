#include "comms/rack_runner.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "comms/param_send.h"
#include "comms/serial_link.h"
#include "comms/transfers.h"
#include "comms/unit_link.h"
#include "document/korveler_doc.h"

namespace {

constexpr int kDefaultBaudIndex = 6; // 115200, where the search starts on a cable too

int BaudIndexOf(std::optional<int> baud)
{
    if (baud)
        for (int i = 0; i < kBaudCount; ++i)
            if (BaudFor(i).baud == *baud)
                return i;
    return kDefaultBaudIndex;
}

// Opens the port when closed and identifies the unit. False with result
// filled in when either fails.
bool OpenAndIdentify(SerialLink& link, RackJobResult& result)
{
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

// One write frame with the type the unit reported, up to three attempts,
// acknowledged by 0xA0.
bool SendFrame(SerialLink& link, const std::vector<std::uint8_t>& frame, RackJobResult& result)
{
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

} // namespace

std::vector<RackUnitResult> RunRack(const std::vector<RackUnit>& units, const RackPortFactory& makePort,
                                    const RackJob& job, IClock& clock, const RackDoneFn& done, const RackSpawnFn& spawn)
{
    std::vector<RackUnitResult> results(units.size());
    std::vector<std::function<void()>> joins;
    joins.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::function<void()> body = [&, i] {
            const std::int64_t start = clock.NowMs();
            const std::unique_ptr<IBytePort> port = makePort(units[i]);
            SerialLink link;
            link.SetPort(port.get());
            link.SetConnectionType(1);
            link.SetBaudIndex(BaudIndexOf(units[i].speed));
            results[i].result = job(i, units[i], link);
            link.ClosePort();
            results[i].ms = clock.NowMs() - start;
            if (done)
                done(i, results[i]);
        };
        if (spawn) {
            joins.push_back(spawn(std::move(body)));
        } else {
            auto thread = std::make_shared<std::thread>(std::move(body));
            joins.push_back([thread] { thread->join(); });
        }
    }
    for (const std::function<void()>& join : joins)
        join();
    return results;
}

namespace {

// The record a slot names; a slot that names none (the callers refuse those)
// gives the current preset, as making it current used to.
PresetRecord SlotRecord(const CKorvelerDoc& doc, int slot)
{
    const int record = doc.RecordOfSlot(slot);
    return doc.GetPresetRecord(record >= 0 ? record : doc.currentPreset);
}

} // namespace

RackJobResult RackIdentify(SerialLink& link)
{
    RackJobResult result;
    OpenAndIdentify(link, result);
    return result;
}

RackJobResult RackSend(SerialLink& link, CKorvelerDoc& doc, int slot)
{
    RackJobResult result;
    if (!OpenAndIdentify(link, result))
        return result;
    const PresetRecord preset = SlotRecord(doc, slot);
    for (const GroupCall& c : CurrentPresetSequence())
        SendFrame(link, BuildWriteFrame(preset, c.group, c.a, c.b, result.unitType), result);
    if (result.framesAcked != result.framesSent)
        result.step = RackStep::NotAcknowledged;
    return result;
}

std::vector<RackStoreFrame> MakeRackStoreFrames(CKorvelerDoc& doc, const std::vector<int>& positions)
{
    std::vector<RackStoreFrame> frames;
    for (int slot : positions)
        frames.push_back({slot, BuildWriteFrame(SlotRecord(doc, slot), ParamGroup::StorePreset, slot, 0, 0)});
    return frames;
}

RackJobResult RackStoreFrames(SerialLink& link, const std::vector<RackStoreFrame>& frames,
                              const RackProgressFn& progress)
{
    RackJobResult result;
    int done = 0;
    for (const RackStoreFrame& f : frames) {
        if (!OpenAndIdentify(link, result)) {
            result.failedSlot = f.slot;
            break;
        }
        std::vector<std::uint8_t> frame = f.frame;
        const int L = static_cast<int>(frame.size()) - 1;
        frame[3] = static_cast<std::uint8_t>(result.unitType);
        frame[static_cast<std::size_t>(L)] = WriteChecksum(frame.data(), L);
        if (!SendFrame(link, frame, result)) {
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

RackJobResult RackStore(SerialLink& link, CKorvelerDoc& doc, const std::vector<int>& positions)
{
    return RackStoreFrames(link, MakeRackStoreFrames(doc, positions));
}

RackJobResult RackRecall(SerialLink& link, int number)
{
    RackJobResult result;
    if (!OpenAndIdentify(link, result))
        return result;
    // A recall frame carries only its number.
    if (!SendFrame(link, BuildWriteFrame(PresetRecord{}, ParamGroup::RecallPreset, number, 0, result.unitType), result))
        result.step = RackStep::NotAcknowledged;
    return result;
}
