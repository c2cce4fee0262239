#include "comms/unit_link.h"

#include <algorithm>

#include "base/unit_type.h"

namespace {
// Speeds tried by one identify search: the current one and two more.
constexpr int kIdentifyAttempts = 3;
// The unit may take its time to wake up and answer an identify.
constexpr int kIdentifyExtraSeconds = 1;
constexpr int kQueryAttempts = 3;
constexpr int kQueryExtraSeconds = 1;
constexpr int kWriteAttempts = 3;

LinkOutcome AskIdentify(SerialLink& link, int replyLength)
{
    const int n = BuildIdentifyRequest(link.SendBuffer().data());
    return link.Transact(n, replyLength, 0, kIdentifyExtraSeconds, StartByte(FrameStart::IdentifyReply),
                         ReplyForm::Identify, kLongestIdentifyReply);
}

LinkOutcome MeterQuery(SerialLink& link, std::uint8_t command, std::size_t replyLength)
{
    if (!LinkReady(link))
        return LinkOutcome::NotReady;
    const int n = static_cast<int>(replyLength);
    const LinkOutcome r = SendQuery(link, command, std::nullopt, n, kQueryAttempts, kQueryExtraSeconds);
    if (r != LinkOutcome::Ok)
        return r;
    // A realigned reply that still does not start as a query reply is line
    // noise; shown as levels it would make the meters jump.
    return link.ReceiveBuffer()[0] == StartByte(FrameStart::QueryReply) ? LinkOutcome::Ok : LinkOutcome::BadReply;
}
} // namespace

int NextHuntBaudIndex(int index)
{
    switch (index) {
    case 6: return 4; // 115200 -> 38400
    case 4: return 5; // 38400 -> 57600
    default: return 6;
    }
}

IdentifyResult IdentifyUnit(SerialLink& link, SpeedRetry retry)
{
    const LinkProfile& profile = link.Profile();
    if (profile.identifyOpensPort && !link.OpenPort(1))
        return IdentifyResult::PortFailure;

    const int rememberedBaud = link.BaudIndex();
    const int replyLength = profile.identifyReplyLength;
    link.SetReportedUnitType(std::nullopt);
    link.SetReplySums(ReplySums::NotChecked);
    const int repeats = retry == SpeedRetry::Once ? 1 : 0;
    for (int attempt = 0; attempt < kIdentifyAttempts + repeats; ++attempt) {
        // A raw TCP server runs its line at its own speed: all three attempts
        // go out at it.
        const bool speedFixed = link.Port() && link.Port()->SpeedSetByServer();
        if (attempt > repeats && !speedFixed) {
            link.SetBaudIndex(NextHuntBaudIndex(link.BaudIndex()));
            link.OpenPort(1);
        }
        const LinkOutcome r = AskIdentify(link, replyLength);
        if (r == LinkOutcome::Ok && link.ReplySumsState() == ReplySums::NotChecked) {
            // A last byte that is not the sum comes from a unit that makes no
            // sums, or from a summing unit's reply garbled on the line. Asked
            // once more, a summing unit shows its sum, and its second reply is
            // the one taken; otherwise the first stands.
            SerialLink::Buffer first{};
            std::copy_n(link.ReceiveBuffer().begin(), kLongestIdentifyReply, first.begin());
            if (AskIdentify(link, replyLength) != LinkOutcome::Ok || link.ReplySumsState() == ReplySums::NotChecked)
                link.RestoreReply(first.data(), kLongestIdentifyReply, ReplySums::NotChecked);
        }
        if (r == LinkOutcome::Ok) {
            const std::uint8_t* reply = link.ReceiveBuffer().data();
            link.SetReportedUnitType(reply[kIdentifyTypeByte]);
            return JudgeIdentifyReply(reply, profile.identifyAcceptsLength8, profile.acceptsTypeZero);
        }
    }

    link.SetBaudIndex(rememberedBaud);
    link.OpenPort(profile.closeAfterFailedSearch ? 0 : 1);
    return IdentifyResult::NoResponse;
}

void AdoptReportedUnitType(SerialLink& link)
{
    if (const std::optional<int> code = link.ReportedUnitType())
        link.SetUnitType(*code);
}

ConnectResult ConnectLink(SerialLink& link, SpeedRetry retry)
{
    ConnectResult result;
    // A unit that was lost may have taken the device with it (an adapter
    // pulled out): the handle still open is not to be trusted.
    if (link.Lost())
        link.ClosePort();
    if (!link.IsOpen()) {
        if (!link.OpenPort(1)) {
            result.failure = IdentifyResult::PortFailure;
            link.SetConnectionType(0);
            return result;
        }
        link.SetConnectionType(1);
    }
    link.SetOnline(true);
    result.failure = IdentifyUnit(link, retry);
    result.online = result.failure == IdentifyResult::Ok;
    link.SetOnline(result.online);
    if (result.online)
        link.SetLost(false);
    return result;
}

// The type byte a frame on this link carries: the type its unit reported at
// the last identify, else the one the link was set up with. Both are the
// link's own, so exchanges on a thread of their own, and the units of a rack
// each on theirs, never read another's.
static int FrameUnitType(const SerialLink& link) { return link.ReportedUnitType().value_or(link.UnitType()); }

bool LinkReady(const SerialLink& link) { return link.ConnectionType() != 0 && link.Online() && link.IsOpen(); }

LinkOutcome SendQuery(SerialLink& link, std::uint8_t command, std::optional<std::uint8_t> parameter, int replyLength,
                      int attempts, int extraSeconds)
{
    const int n = BuildQueryFrame(link.SendBuffer().data(), FrameUnitType(link), command, parameter);
    return link.Transact(n, replyLength, attempts, extraSeconds, StartByte(FrameStart::QueryReply), ReplyForm::Query);
}

LinkOutcome WriteQueryAhead(SerialLink& link, std::uint8_t command, std::optional<std::uint8_t> parameter)
{
    return link.WriteAhead(BuildQueryFrame(link.SendBuffer().data(), FrameUnitType(link), command, parameter));
}

LinkOutcome QueryLevels(SerialLink& link) { return MeterQuery(link, kQueryLevels, kLevelsReplyLength); }

LinkOutcome QueryTemperatures(SerialLink& link)
{
    return MeterQuery(link, kQueryTemperatures, kTemperaturesReplyLength);
}

LinkOutcome SendWriteFrame(SerialLink& link, int L)
{
    if (!link.Profile().sendsWriteFrames)
        return LinkOutcome::NotReady;
    if (L < kFrameBodyStart || L >= static_cast<int>(SerialLink::kBufferSize))
        return LinkOutcome::WriteFailed;
    const int n = FinishWriteFrame(link.SendBuffer().data(), L, FrameUnitType(link));
    const LinkOutcome r = link.Transact(n, 1, kWriteAttempts, 0, StartByte(FrameStart::Ack));
    if (r != LinkOutcome::Ok)
        return r;
    return link.ReceiveBuffer()[0] == StartByte(FrameStart::Ack) ? LinkOutcome::Ok : LinkOutcome::BadReply;
}

LinkOutcome SendSoftwareRequest(SerialLink& link)
{
    const int n = BuildSoftwareRequest(link.SendBuffer().data());
    return link.Transact(n, kSoftwareReplyLength, 1, 1, StartByte(FrameStart::SoftwareReply));
}
