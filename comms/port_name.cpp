#include "comms/port_name.h"

#include <cctype>

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// Decimal digits only, lo..hi; no sign, no spaces, no leading "+".
int ParseNumber(std::string_view text, int lo, int hi)
{
    // Six digits at most keep v inside int before the range check; "65536" parses and then fails
    // the 1..65535 range.
    if (text.empty() || text.size() > 6)
        return -1;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v >= lo && v <= hi ? v : -1;
}

// Letters, digits, '-', '.' and '_': what a host name or an IPv4 address holds.
bool IsHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
            return false;
    // A name may not start with '-' or '.'.
    return host.front() != '-' && host.front() != '.';
}

bool IsIpv6Literal(std::string_view host)
{
    if (host.size() < 2 || host.size() > 45 || host.find(':') == std::string_view::npos)
        return false;
    for (char c : host)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
            return false;
    return true;
}

void ParseHostPort(std::string_view rest, PortName& name)
{
    std::string_view host;
    std::string_view afterHost;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            name.error = PortNameError::BadHost;
            return;
        }
        host = rest.substr(1, close - 1);
        if (!IsIpv6Literal(host)) {
            name.error = PortNameError::BadHost;
            return;
        }
        afterHost = rest.substr(close + 1);
    } else {
        // The last colon splits host from port. An IPv6 address without brackets keeps colons in
        // its host and fails IsHostName; text with no colon keeps all of it as host and, if that
        // passes, fails with BadTcpPort.
        const std::size_t colon = rest.rfind(':');
        host = rest.substr(0, colon);
        afterHost = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
        if (!IsHostName(host)) {
            name.error = PortNameError::BadHost;
            return;
        }
    }
    // Both forms need ':' and a port: "[::1]" or "host" alone end here.
    if (afterHost.empty() || afterHost.front() != ':') {
        name.error = PortNameError::BadTcpPort;
        return;
    }
    const int port = ParseNumber(afterHost.substr(1), 1, 65535);
    if (port < 0) {
        name.error = PortNameError::BadTcpPort;
        return;
    }
    // host and tcpPort are set only after every check has passed.
    name.host = std::string(host);
    name.tcpPort = port;
}

} // namespace

PortName ParsePortName(std::string_view text)
{
    PortName name;
    if (text.empty()) {
        name.error = PortNameError::Empty;
        return name;
    }
    for (char c : text) {
        if (IsControl(static_cast<unsigned char>(c))) {
            name.error = PortNameError::ControlCharacter;
            return name;
        }
    }
    if (StartsWithNoCase(text, "rfc2217://")) {
        name.kind = PortKind::Rfc2217;
        ParseHostPort(text.substr(10), name);
        return name;
    }
    if (StartsWithNoCase(text, "socket://")) {
        name.kind = PortKind::RawTcp;
        ParseHostPort(text.substr(9), name);
        return name;
    }
    if (text.find("://") != std::string_view::npos) {
        name.error = PortNameError::UnknownScheme;
        return name;
    }
    // "COM 3", "com3": the names the port lists show. A file called "COMPASS"
    // in the working folder is still a device path.
    if (StartsWithNoCase(text, "com")) {
        // One space after "com" is allowed: "COM 3" and "com3" both give 3.
        std::string_view number = text.substr(3);
        if (!number.empty() && number.front() == ' ')
            number.remove_prefix(1);
        const bool looksNumbered = !number.empty() && std::isdigit(static_cast<unsigned char>(number.front()));
        // Bare "com" and a digit followed by anything else, such as "COM3x", are BadComNumber with
        // comNumber 0; "COMPASS" does not start with a digit and falls through to a device.
        if (looksNumbered || number.empty()) {
            name.kind = PortKind::ComNumber;
            name.comNumber = ParseNumber(number, 1, 255);
            if (name.comNumber < 0) {
                name.comNumber = 0;
                name.error = PortNameError::BadComNumber;
            }
            return name;
        }
    }
    name.kind = PortKind::Device;
    name.device = std::string(text);
    return name;
}

std::string FormatPortName(const PortName& name)
{
    switch (name.kind) {
    case PortKind::Device: return name.device;
    case PortKind::ComNumber: return "COM " + std::to_string(name.comNumber);
    case PortKind::Rfc2217:
    case PortKind::RawTcp: {
        // A colon in the host means IPv6, which gets its brackets back so ParsePortName can read
        // the result again.
        const bool v6 = name.host.find(':') != std::string::npos;
        const std::string host = v6 ? "[" + name.host + "]" : name.host;
        return std::string(name.kind == PortKind::Rfc2217 ? "rfc2217://" : "socket://") + host + ":" +
               std::to_string(name.tcpPort);
    }
    }
    return {};
}
