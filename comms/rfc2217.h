#pragma once
// The client side of a network serial server that speaks the telnet
// COM-PORT-OPTION (RFC 2217): the bytes to send to open the option and set
// the line, the doubling of 0xFF in the data both ways, and a reader that
// splits what the server sends into serial data and telnet commands. It only
// builds and reads bytes: the socket is the caller's.
//
// Only what a client of a serial line needs is kept: the server may ask for
// any telnet option, and we agree to BINARY (so 8-bit data passes as it is)
// and SUPPRESS-GO-AHEAD and refuse the rest. Notifications of line and modem
// state, signatures and flow-control suspends are read and dropped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionComPort = 44;
} // namespace telnet

// COM-PORT-OPTION commands, client to server; the server's answers carry the
// same number plus 100.
enum class ComPortCommand : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};

// SET-CONTROL values the link uses.
inline constexpr std::uint8_t kControlNoFlowControl = 1;
inline constexpr std::uint8_t kControlRtsOn = 11;
// SET-PARITY NONE and SET-STOPSIZE 1.
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kStopBitsOne = 1;
// PURGE-DATA: the server's buffer of bytes received from the serial line.
inline constexpr std::uint8_t kPurgeReceived = 1;

// What the server said about the COM-PORT-OPTION.
enum class ComPortState {
    Pending,  // no answer yet
    Accepted, // DO COM-PORT-OPTION: the server takes our line settings
    Refused,  // DONT COM-PORT-OPTION: a telnet server without serial control
};

class Rfc2217Codec {
public:
    // The bytes that open a session: WILL COM-PORT-OPTION, WILL and DO BINARY,
    // WILL and DO SUPPRESS-GO-AHEAD.
    std::vector<std::uint8_t> Greeting();

    // IAC SB COM-PORT-OPTION command value... IAC SE, 0xFF in the value doubled.
    static std::vector<std::uint8_t> Command(ComPortCommand command, const std::vector<std::uint8_t>& value);
    // The line settings of the link: speed, 8 data bits, no parity, one stop
    // bit, no flow control and RTS held on.
    static std::vector<std::uint8_t> LineSettings(std::uint32_t baud);
    static std::vector<std::uint8_t> Purge(std::uint8_t which);

    // Serial data as it goes on the wire: every 0xFF doubled.
    static void AppendData(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& wire);

    // Reads bytes the server sent (in any pieces). Serial data is appended to
    // data; what has to be answered (option negotiation) is appended to
    // answer, to be written back to the server.
    void Receive(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& data,
                 std::vector<std::uint8_t>& answer);

    ComPortState State() const { return m_comPort; }
    // The speed the server confirmed in its last SET-BAUDRATE answer.
    std::optional<std::uint32_t> ServerBaud() const { return m_serverBaud; }
    // How many SET-BAUDRATE answers came in (one per speed set).
    int BaudAnswers() const { return m_baudAnswers; }

private:
    enum class Phase { Data, Iac, Verb, Sub, SubIac };
    void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& answer);
    void SubnegotiationEnd();

    Phase m_phase = Phase::Data;
    std::uint8_t m_verb = 0;
    std::vector<std::uint8_t> m_sub;
    bool m_subOverflow = false;
    // Options we said WILL (our side) or DO (their side) for, so a repeated
    // request is not answered again and two agreeable ends cannot loop.
    bool m_weWill[256] = {};
    bool m_theyWill[256] = {};
    ComPortState m_comPort = ComPortState::Pending;
    std::optional<std::uint32_t> m_serverBaud;
    int m_baudAnswers = 0;
};
