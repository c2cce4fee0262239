#pragma once
// The serial link to the amplifier module: the port it drives, the state of
// the connection (port open, connection type, line speed, the unit type the
// unit reported, unit on line) and the single blocking exchange Transact on
// which every message rides. Each program creates its link and hands it to
// whatever talks to the unit; the link also keeps which port it opens (its
// port list position or a port name) and at what speed. There is no background reader: a byte that
// arrives while no exchange runs is thrown away by the next one.
//
// Both programs carry this same link. What differs in the diagnostic program
// is a LinkProfile: fixed 2 ms time allowances, exactly one attempt per
// exchange, its identify reply shape and unit-type codes, the port closed
// after a failed search and no write frame ever.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/unit_type.h"
#include "comms/byte_port.h"

// What became of one exchange with the unit, the one set of results every
// layer of the link reports (IdentifyUnit judges its reply further).
enum class LinkOutcome {
    Ok,          // the request went out; the reply asked for is in the receive buffer
    NotReady,    // nothing was sent: no connection, unit off line, port closed or a profile that forbids it
    WriteFailed, // fewer bytes were written than asked
    NoReply,     // no complete reply after the last attempt
    BadReply,    // a reply came whole but is not one: wrong start, acknowledge or (where checked) sum
};

// How a reply is read and what of it the link looks at.
//   Fixed:    exactly nRead bytes, nothing looked at: the caller judges them.
//   Identify: the identify reply. When it starts with leadByte and 00, its
//             byte 2 announces L and the reply is read on to byte L (up to
//             longestReply bytes), so nothing of it is left on the line for
//             the next exchange to mistake for its answer. Whether byte L is
//             the sum of bytes 0..L-1 tells whether this unit sums its
//             replies (ReplySums). The reply is never refused for its sum.
//   Query:    a query reply, exactly nRead bytes whatever its length bytes
//             say (bytes 1 to 6 are the unit's own). Its last byte is looked
//             at only when the unit summed its identify reply; see Transact.
enum class ReplyForm { Fixed, Identify, Query };

// Whether the unit on this connection makes reply sums: learnt from its
// identify reply, since a unit that does not sum it may put anything in the
// last byte of any reply.
enum class ReplySums { NotChecked, Checked };

struct LinkProfile {
    // Time allowance per byte in ms for every speed; 0 takes it from the baud table.
    int fixedMsPerByte = 0;
    // Every exchange is one attempt, whatever the caller asks for.
    bool singleAttempt = false;
    // Identify: reply bytes read, and the accepted values of its length byte 2.
    int identifyReplyLength = 9;
    bool identifyAcceptsLength8 = true;
    // Identify: the unit-type code "0" counts as a known device.
    bool acceptsTypeZero = false;
    // Identify opens the port itself and reports PortFailure when it cannot.
    bool identifyOpensPort = false;
    // After a search without any reply the port is closed rather than reopened.
    bool closeAfterFailedSearch = false;
    // Write frames (parameter blocks, store, recall) may be sent.
    bool sendsWriteFrames = true;
};

// The preset manager: allowances from the baud table, up to three attempts.
inline constexpr LinkProfile kPresetManagerLink{};
// The service tool only reads, and its allowances are 2 ms whatever the speed.
inline constexpr LinkProfile kDiagnosticLink{2, true, 10, false, true, true, true, false};

// Line speed and per-byte allowance of a baudIndex; out-of-range indices run
// at 2400 baud. The allowance is about four 10-bit characters up to 19200
// baud and never below 2 ms.
struct BaudEntry {
    int baud;
    int msPerByte;
};
BaudEntry BaudFor(int baudIndex);
inline constexpr int kBaudCount = 7;

// The reply margin for slow adapters (a USB adapter that holds bytes back, a
// serial server far away): milliseconds added to every reply time-out.
inline constexpr int kMaxReplyMarginMs = 2000;
inline constexpr bool ReplyMarginValid(int ms) { return ms >= 0 && ms <= kMaxReplyMarginMs; }
// A margin as a command line gives it: whole decimal milliseconds 0..2000,
// digits only. Nothing for anything else.
std::optional<int> ParseReplyMarginMs(const std::string& text);

// The driver's time-outs as the link keeps them, all in ms. A read of n bytes
// gives up after readTotalMultiplier x n + readTotalConstant, or when two bytes
// are more than readInterval apart; a write of n bytes after
// writeTotalMultiplier x n + writeTotalConstant. 0 means no limit.
class IUserPrompt;
class LinkWorker;

struct LinkTimeouts {
    int readInterval = 0;
    int readTotalMultiplier = 0;
    int readTotalConstant = 0;
    int writeTotalMultiplier = 0;
    int writeTotalConstant = 0;
};

class SerialLink {
public:
    // Holds the largest frame (a 741-byte store) and the largest reply (the
    // 214-byte error log) with room to spare.
    static constexpr std::size_t kBufferSize = 1024;
    using Buffer = std::array<std::uint8_t, kBufferSize>;

    explicit SerialLink(const LinkProfile& profile = kPresetManagerLink);

    // The port the link drives; the link does not own it. nullptr: no port,
    // every open fails.
    void SetPort(IBytePort* port);
    IBytePort* Port() const { return m_port; }

    // The thread that runs this link's exchanges while the preset manager
    // runs (not owned); nullptr: every exchange runs on the caller's thread.
    // Code that uses the link directly while a worker is set holds it first
    // (LinkHold), so that no two threads are ever on the line.
    void SetWorker(LinkWorker* worker) { m_worker = worker; }
    LinkWorker* Worker() const { return m_worker; }

    // The port by its name, for a link that makes its own port: a network
    // serial server ("rfc2217://HOST:PORT", "socket://HOST:PORT") or a device;
    // empty: the port list position PortIndex(). OpenPort asks the maker for the
    // port when the name changed since the port was made, on the thread that
    // opens it (where a Qt port then lives). The maker owns the ports it makes
    // and may drop the one it made before, which is closed by then.
    using PortMaker = std::function<IBytePort*(const std::string& name)>;
    void SetPortMaker(PortMaker maker);
    void SetNamedPort(std::string name) { m_portName = std::move(name); }
    const std::string& NamedPort() const { return m_portName; }

    // Milliseconds added to every reply time-out (0..kMaxReplyMarginMs; values
    // outside are clamped): 0 keeps the time-outs a cable needs. May be set
    // from any thread; an exchange takes the value it finds as it starts.
    void SetReplyMarginMs(int ms);
    int ReplyMarginMs() const { return m_replyMarginMs.load(); }

    // Where a connect or a port choice on this link tells the user why it
    // failed (not owned): handed in by whoever composes the program, a test
    // its script; nullptr (the start) writes to stderr.
    void SetPrompt(IUserPrompt* prompt) { m_prompt = prompt; }
    IUserPrompt* Prompt() const { return m_prompt; }

    void SetProfile(const LinkProfile& profile) { m_profile = profile; }
    const LinkProfile& Profile() const { return m_profile; }

    // Closes the port if it is open, then, when type is 1, opens port PortIndex()
    // (or the one NamedPort() names) at the speed of BaudIndex(). Returns true
    // only when the port is open.
    bool OpenPort(int type);
    // The close half of OpenPort.
    void ClosePort();
    bool IsOpen() const { return m_open.load(); }
    // Why the last OpenPort with type 1 failed (Ok after a successful one).
    PortError LastOpenError() const { return m_lastOpenError; }

    // 0 = "No Connection", 1 = "RS232".
    int ConnectionType() const { return m_connectionType.load(); }
    void SetConnectionType(int type) { m_connectionType = type; }
    // Line speed index 0..6 of the next open; the identify search leaves the
    // speed that answered here.
    int BaudIndex() const { return m_baudIndex; }
    void SetBaudIndex(int index) { m_baudIndex = index; }
    // The port list position OpenPort opens when no port name is set, 0-based
    // ("COM n" is n - 1). The programs keep it in their settings ("COM No").
    // Set from the window's thread while a link thread may open the port.
    int PortIndex() const { return m_portIndex.load(); }
    void SetPortIndex(int index) { m_portIndex = index; }
    // The unit type the link was set up with (the document's, or the one its
    // unit reported last): every frame carries it while no identify of this
    // connection has reported one.
    int UnitType() const { return m_unitType.load(); }
    void SetUnitType(int code) { m_unitType.store(code); }
    // Byte 4 of the last identify's complete, checked reply; nothing when
    // that identify got none.
    std::optional<int> ReportedUnitType() const { return m_reportedUnitType; }
    void SetReportedUnitType(std::optional<int> code) { m_reportedUnitType = code; }
    // The unit answered and transfers may run. Read by the window while the
    // link thread may change it.
    bool Online() const { return m_online.load(); }
    void SetOnline(bool online) { m_online = online; }
    // The unit stopped answering while on line (a write not acknowledged
    // after its attempts, a query that failed its attempts, a port error).
    // The port may be dead behind its handle: the next connect opens it
    // afresh. Cleared when the unit is found again.
    bool Lost() const { return m_lost.load(); }
    void SetLost(bool lost) { m_lost = lost; }

    // Writes the first nWrite bytes of the send buffer and reads a reply of
    // nRead bytes, whose first byte should be leadByte, into the receive
    // buffer. attempts < 0 means 3; 0 or 1 give one attempt; extraSeconds
    // lengthens the reply time-out by whole seconds. nRead = 0 writes once and
    // reads nothing. Ok means the nRead reply bytes are in the receive
    // buffer. Counts beyond kBufferSize or below 0 write nothing and give
    // WriteFailed. A Fixed reply of the right length is Ok even when its
    // content is wrong: the caller judges it; a Query reply that does not
    // start with leadByte costs an attempt like a missing one (BadReply after
    // the last). An Identify reply is read to
    // the end its byte 2 announces (at most longestReply bytes) and sets
    // ReplySumsState().
    //
    // While ReplySumsState() is Checked, a Query reply whose last byte is
    // neither the plain sum nor the Write frames' sum of the bytes before it
    // was garbled on the line: it costs an attempt like a missing one, and
    // after the last attempt gives BadReply. The same request answered twice
    // with the same content (start byte and body), whether within one
    // Transact or in two in a row, shows that the unit sent it so, and the
    // second one is taken. In replies
    // of 128 bytes or more the two sums differ; the first such reply is asked
    // for twice (even with the single-attempt profile) to learn which one the
    // unit makes, and only that one counts afterwards.
    LinkOutcome Transact(int nWrite, int nRead, int attempts, int extraSeconds, std::uint8_t leadByte,
                         ReplyForm form = ReplyForm::Fixed, int longestReply = 0);

    // Writes the first nWrite bytes of the send buffer now and leaves the
    // reply on the line: the next Transact of the same request bytes takes
    // it as its first attempt's reply, writing nothing (a poll reads the
    // reply of one tick when it wakes for the next, instead of waking for
    // it). Any other exchange, a change of port, or DropAhead lets it go,
    // and its reply is thrown away with the other input. The wire sees the
    // same bytes in the same order either way, one exchange at a time.
    // WriteFailed when not all bytes left (nothing is then ahead).
    LinkOutcome WriteAhead(int nWrite);
    void DropAhead() { m_aheadLength = 0; }
    bool HasAhead() const { return m_aheadLength > 0; }

    // What the last identify reply showed of the unit's reply sums
    // (NotChecked before any).
    ReplySums ReplySumsState() const { return m_replySums; }
    void SetReplySums(ReplySums sums)
    {
        m_replySums = sums;
        m_sumRule = SumRule::Unknown;
    }

    // Puts n earlier reply bytes back at the front of the receive buffer, with
    // what they showed of the unit's reply sums.
    void RestoreReply(const std::uint8_t* bytes, std::size_t n, ReplySums sums);

    Buffer& SendBuffer() { return m_send; }
    const Buffer& ReceiveBuffer() const { return m_receive; }

    // Allowance per byte set by the last successful open (16 before any).
    int MsPerByte() const { return m_msPerByte; }
    const LinkTimeouts& Timeouts() const { return m_timeouts; }

private:
    void SetReadTimeoutsForExchange(int nWrite, int extraSeconds);
    // Throws away the input that came before the request, then writes it.
    std::size_t WriteRequest(int nWrite);
    std::size_t ReadInto(std::uint8_t* dst, int n);
    // Whether the request now in the send buffer is the one written ahead.
    bool IsAhead(int nWrite) const;
    bool Resynchronise(int nRead, std::uint8_t leadByte);
    void ReadIdentifyTail(int nRead, int longestReply, std::uint8_t leadByte);
    enum class SumVerdict { Accepted, Refused, AskAgain };
    SumVerdict JudgeQuerySum(int nWrite, int nRead);

    IBytePort* m_port = nullptr;
    PortMaker m_portMaker;
    std::string m_portName;
    std::optional<std::string> m_portMadeFor; // the name the maker's last port stands for
    // Set from the window's thread while a link thread may be reading it.
    std::atomic<int> m_replyMarginMs{0};
    LinkWorker* m_worker = nullptr;
    IUserPrompt* m_prompt = nullptr;
    LinkProfile m_profile;
    // Read by the window's thread while the link thread opens and closes.
    std::atomic<bool> m_open{false};
    std::atomic<int> m_connectionType{0};
    int m_baudIndex = 6;
    std::atomic<int> m_portIndex{1};
    // Written on the window's thread before a job, read by the link thread.
    std::atomic<int> m_unitType{kUnitTypeKV200};
    std::optional<int> m_reportedUnitType;
    std::atomic<bool> m_online{false};
    std::atomic<bool> m_lost{false};
    int m_msPerByte = 16;
    PortError m_lastOpenError = PortError::Ok;
    LinkTimeouts m_timeouts;
    ReplySums m_replySums = ReplySums::NotChecked;
    // Which of the two sums the unit makes in replies of 128 bytes or more,
    // where they differ; learnt from the first such reply that comes twice.
    enum class SumRule { Unknown, Plain, WholeLength };
    SumRule m_sumRule = SumRule::Unknown;
    SumRule m_heldRule = SumRule::Unknown; // the rule the held reply's sum matched, if one
    // The last query reply refused for its sum (start byte and body), with
    // the request it answered.
    std::vector<std::uint8_t> m_heldRequest;
    std::vector<std::uint8_t> m_heldReply;
    Buffer m_send{};
    Buffer m_receive{};
    // The request written ahead of its Transact (its first m_aheadLength
    // bytes); 0: none.
    std::array<std::uint8_t, 32> m_ahead{};
    std::size_t m_aheadLength = 0;
};

// After "OK" in the "RS232 Port" dialog: the link's port index and speed
// take the chosen list positions and the port is opened with type. On
// success the link's connection type becomes type; on failure it becomes 0
// and LastOpenError() says why (the caller tells the user). Returns whether
// the port is open.
bool OpenChosenPort(SerialLink& link, int type, int chosenPort, int chosenBaud);
