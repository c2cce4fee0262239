#pragma once
// Conversations with the amplifier module over the serial link: the identify
// handshake with its baud hunting, the connect step, write frames with their
// one-byte acknowledge, and queries with replies of known length. Every
// exchange is one Transact; the link's profile carries the differences of
// the diagnostic program.
#include <cstdint>
#include <optional>

#include "comms/framing.h"
#include "comms/serial_link.h"
#include "comms/unit_queries.h"

// Next speed of the identify search: 115200 -> 38400 -> 57600 -> 115200, and
// from any other speed to 115200.
int NextHuntBaudIndex(int baudIndex);

// Sends E0 01 and judges the reply, trying the link's speed and the next two
// of the search; a speed that answers stays as the link's BaudIndex(). Only
// bytes 0, 1, 2 and 4 are judged; the reply is read to the end its byte 2
// announces (9 or 10 bytes), and whether its last byte is its sum tells the
// link whether to look at the sums of the query replies that follow
// (ReplySumsState). A reply whose last byte is not its sum is asked for once
// more at the same speed: a summing unit's reply garbled on the line is
// thus not taken for a unit that makes no sums. The link's ReportedUnitType() takes byte 4 of every
// complete reply (nothing when none came). After three silent attempts the
// speed is restored and the port reopened at it (the diagnostic profile
// closes it). With the diagnostic profile the port is opened first
// (PortFailure when it cannot be). The reply stays in the link's receive
// buffer.
//
// Where the unit answered at the link's speed a moment ago (the next preset
// of a store run), SpeedRetry::Once tries that speed a second time before
// the search moves on, so one lost reply does not send the search away from it.
enum class SpeedRetry { None, Once };
IdentifyResult IdentifyUnit(SerialLink& link, SpeedRetry retry = SpeedRetry::None);

// The link's own unit type (the one its frames carry from now on) becomes
// the type the last identify reported, when it reported one. Whoever holds
// a document compares it with the document's type afterwards.
void AdoptReportedUnitType(SerialLink& link);

// What the connect toggle did.
struct ConnectResult {
    bool online = false;                         // the unit is on line afterwards
    IdentifyResult failure = IdentifyResult::Ok; // why a connect failed (PortFailure: the port would not open)
};

// The connect step without a word to anyone, for the link thread: opens the
// port when it is closed (afresh after the unit was Lost), identifies the
// unit at the link's speed first (the one it last answered at) and puts the
// link on line when it answers, clearing Lost. A port that will not open
// sets the connection type to 0. The caller tells the user (the link's texts)
// and adopts the reported type.
ConnectResult ConnectLink(SerialLink& link, SpeedRetry retry = SpeedRetry::None);

// The link's connection type is not 0, the unit is on line and the port is
// open: the condition under which the preset manager sends anything.
bool LinkReady(const SerialLink& link);

// Sends the query frame command [parameter] with the link's unit type and
// reads its reply of replyLength bytes (ReplyForm::Query: its sum looked at
// only where the unit sums its replies).
LinkOutcome SendQuery(SerialLink& link, std::uint8_t command, std::optional<std::uint8_t> parameter, int replyLength,
                      int attempts, int extraSeconds);
// Writes that query frame now; the next SendQuery of the same query takes
// its reply (SerialLink::WriteAhead).
LinkOutcome WriteQueryAhead(SerialLink& link, std::uint8_t command, std::optional<std::uint8_t> parameter);

// Preset-manager meter queries: Ok with the reply (11 or 10 bytes) left in
// the link's receive buffer (DecodeLevels / DecodeTemperatures), NotReady
// when nothing was sent (not LinkReady), BadReply for a reply that does not
// start with 0xA8 or, from a unit that sums its replies, fails its sum.
LinkOutcome QueryLevels(SerialLink& link);
LinkOutcome QueryTemperatures(SerialLink& link);

// Completes the write frame whose bytes 4..L-1 are in the send buffer (start,
// length, unit type, checksum) and sends it with up to three attempts: Ok
// only when the one reply byte is 0xA0 (any other byte: BadReply). Sends
// nothing when the profile forbids write frames (NotReady) or L is out of
// range (WriteFailed). It does not test LinkReady: callers decide whether
// to send.
LinkOutcome SendWriteFrame(SerialLink& link, int L);

// B0 01 with its 21-byte reply starting 0xB8 (bytes 4..19 name the unit's
// software). One attempt, one extra second.
LinkOutcome SendSoftwareRequest(SerialLink& link);
