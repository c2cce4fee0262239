/*
 * Builds the client's bytes for a telnet COM-PORT-OPTION session and parses what the server sends,
 * one byte at a time. Greeting marks the options it offers in m_weWill and m_theyWill. Negotiate
 * then answers a server request only when it changes that state. Receive keeps its phase between
 * calls, so an IAC sequence split across reads resumes where it stopped. A finished subnegotiation
 * goes to SubnegotiationEnd, which updates the option state and the confirmed speed.
 */
#include "comms/rfc2217.h"

namespace {

using namespace telnet;

// Longest subnegotiation kept: a signature text of a server is the only long
// one and is dropped anyway; the rest is cut off so a server cannot make us
// hold an unbounded buffer.
constexpr std::size_t kLongestSub = 64;

// Only BINARY and SUPPRESS-GO-AHEAD may be switched on by the server; COM-PORT-OPTION is the
// client's side alone, so a server WILL for it draws DONT.
bool WeAgreeToDo(std::uint8_t option) { return option == kOptionBinary || option == kOptionSuppressGoAhead; }

bool WeAgreeToWill(std::uint8_t option)
{
    return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionComPort;
}

void Put3(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option)
{
    out.insert(out.end(), {kIac, verb, option});
}

} // namespace

std::vector<std::uint8_t> Rfc2217Codec::Greeting()
{
    std::vector<std::uint8_t> out;
    for (std::uint8_t option : {kOptionComPort, kOptionBinary, kOptionSuppressGoAhead}) {
        Put3(out, kWill, option);
        // Marked before any reply comes, so the server's DO for an option already offered draws no
        // second WILL.
        m_weWill[option] = true;
    }
    for (std::uint8_t option : {kOptionBinary, kOptionSuppressGoAhead}) {
        Put3(out, kDo, option);
        m_theyWill[option] = true;
    }
    return out;
}

std::vector<std::uint8_t> Rfc2217Codec::Command(ComPortCommand command, const std::vector<std::uint8_t>& value)
{
    // The command byte is not escaped; only the value passes through AppendData.
    std::vector<std::uint8_t> out{kIac, kSb, kOptionComPort, static_cast<std::uint8_t>(command)};
    AppendData(value.data(), value.size(), out);
    out.insert(out.end(), {kIac, kSe});
    return out;
}

std::vector<std::uint8_t> Rfc2217Codec::LineSettings(std::uint32_t baud)
{
    // The speed goes big-endian: 115200 = 0x0001C200 gives 00 01 C2 00.
    std::vector<std::uint8_t> out = Command(
        ComPortCommand::SetBaudRate, {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                                      static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)});
    // Each setting is its own subnegotiation, appended in this order; SET-CONTROL comes twice,
    // first no flow control and then RTS on.
    for (const auto& [command, value] :
         {std::pair{ComPortCommand::SetDataSize, std::uint8_t{8}}, std::pair{ComPortCommand::SetParity, kParityNone},
          std::pair{ComPortCommand::SetStopSize, kStopBitsOne},
          std::pair{ComPortCommand::SetControl, kControlNoFlowControl},
          std::pair{ComPortCommand::SetControl, kControlRtsOn}}) {
        const std::vector<std::uint8_t> part = Command(command, {value});
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<std::uint8_t> Rfc2217Codec::Purge(std::uint8_t which)
{
    return Command(ComPortCommand::PurgeData, {which});
}

void Rfc2217Codec::AppendData(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& wire)
{
    // Data 41 FF goes out as 41 FF FF.
    for (std::size_t i = 0; i < n; ++i) {
        wire.push_back(data[i]);
        if (data[i] == kIac)
            wire.push_back(kIac);
    }
}

void Rfc2217Codec::Receive(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& data,
                           std::vector<std::uint8_t>& answer)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        // m_phase survives between calls, so a byte sequence such as IAC at the end of one read
        // and DO at the start of the next is still parsed as one command.
        switch (m_phase) {
        case Phase::Data:
            if (b == kIac)
                m_phase = Phase::Iac;
            else
                data.push_back(b);
            break;
        case Phase::Iac:
            if (b == kIac) {
                data.push_back(kIac);
                m_phase = Phase::Data;
            } else if (b == kSb) {
                m_sub.clear();
                m_subOverflow = false;
                m_phase = Phase::Sub;
            } else if (b >= kWill) {
                m_verb = b;
                m_phase = Phase::Verb;
            } else {
                m_phase = Phase::Data; // NOP, GA, a stray SE and the like carry nothing for us
            }
            break;
        case Phase::Verb:
            // The byte after the verb is the option, whatever its value.
            Negotiate(m_verb, b, answer);
            m_phase = Phase::Data;
            break;
        case Phase::Sub:
            if (b == kIac)
                m_phase = Phase::SubIac;
            else if (m_sub.size() < kLongestSub)
                m_sub.push_back(b);
            else
                m_subOverflow = true;
            break;
        case Phase::SubIac:
            if (b == kIac) {
                if (m_sub.size() < kLongestSub)
                    m_sub.push_back(kIac);
                else
                    m_subOverflow = true;
                m_phase = Phase::Sub;
            } else {
                // IAC SE ends it; any other command inside a subnegotiation
                // is a broken server: end it there too and go on reading data.
                SubnegotiationEnd();
                m_phase = Phase::Data;
            }
            break;
        }
    }
}

void Rfc2217Codec::Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& answer)
{
    switch (verb) {
    case kDo: // the server asks us to use an option
        if (option == kOptionComPort)
            m_comPort = ComPortState::Accepted;
        // Answering only on a change of state is what keeps two agreeable ends from echoing WILL
        // and DO forever.
        if (WeAgreeToWill(option)) {
            if (!m_weWill[option])
                Put3(answer, kWill, option);
            m_weWill[option] = true;
        } else {
            // Refusals are sent on every request, repeated or not.
            Put3(answer, kWont, option);
        }
        break;
    case kDont:
        if (option == kOptionComPort)
            m_comPort = ComPortState::Refused;
        // WONT only confirms an option that was on; a DONT for one already off gets no answer.
        if (m_weWill[option])
            Put3(answer, kWont, option);
        m_weWill[option] = false;
        break;
    case kWill: // the server offers to use an option
        if (WeAgreeToDo(option)) {
            if (!m_theyWill[option])
                Put3(answer, kDo, option);
            m_theyWill[option] = true;
        } else {
            Put3(answer, kDont, option);
        }
        break;
    case kWont:
        if (m_theyWill[option])
            Put3(answer, kDont, option);
        m_theyWill[option] = false;
        break;
    default: break;
    }
}

void Rfc2217Codec::SubnegotiationEnd()
{
    // m_sub[0] is the option byte that followed SB, and m_sub[1] is the server's command.
    if (m_subOverflow || m_sub.size() < 2 || m_sub[0] != kOptionComPort)
        return;
    // A server that answers a COM-PORT command takes the option, even one
    // that never sent DO for it.
    if (m_comPort == ComPortState::Pending)
        m_comPort = ComPortState::Accepted;
    // Server answers carry the command plus 100: m_sub 44 101 00 00 25 80 gives command 1 and a
    // speed of 0x2580 = 9600.
    const int command = m_sub[1] - 100;
    // The speed is taken only with exactly four value bytes.
    if (command == static_cast<int>(ComPortCommand::SetBaudRate) && m_sub.size() == 6) {
        m_serverBaud = static_cast<std::uint32_t>(m_sub[2]) << 24 | static_cast<std::uint32_t>(m_sub[3]) << 16 |
                       static_cast<std::uint32_t>(m_sub[4]) << 8 | m_sub[5];
        ++m_baudAnswers;
    }
}
