#pragma once
// The name of a port as users write it on a command line, in a rack file or
// in the port dialog: a device path ("/dev/ttyUSB0"), "COM n" as the port
// lists show it, or a network serial server in the URL forms serial tools
// know: "rfc2217://HOST:PORT" (the server speaks the telnet COM-PORT-OPTION
// and takes the line settings from us) and "socket://HOST:PORT" (raw bytes;
// the server's own line settings hold). Parsing only looks at the text:
// whether the host resolves is found out when the port opens.
#include <string>
#include <string_view>

enum class PortKind { Device, ComNumber, Rfc2217, RawTcp };

// Why a name was refused; callers turn these into their own words.
enum class PortNameError {
    None,
    Empty,            // nothing given
    ControlCharacter, // a control character anywhere in the name
    UnknownScheme,    // "xyz://..." with a scheme other than rfc2217 or socket
    BadHost,          // no host, or one with characters no host name has
    BadTcpPort,       // no ":PORT", or not a number 1..65535, or text after it
    BadComNumber,     // "COM" followed by something other than 1..255
};

struct PortName {
    PortKind kind = PortKind::Device;
    std::string device; // Device: the path as given
    int comNumber = 0;  // ComNumber: n of "COM n" (1-based, as shown)
    std::string host;   // network: a name, an IPv4 address or an IPv6 address without brackets
    int tcpPort = 0;    // network: 1..65535
    PortNameError error = PortNameError::None;

    bool Ok() const { return error == PortNameError::None; }
    bool IsNetwork() const { return kind == PortKind::Rfc2217 || kind == PortKind::RawTcp; }
};

PortName ParsePortName(std::string_view text);

// The name back in its canonical written form ("COM 3", "rfc2217://[::1]:2001").
std::string FormatPortName(const PortName& name);
