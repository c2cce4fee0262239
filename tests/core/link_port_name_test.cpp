// Port names as users write them: device paths, "COM n" and the URL forms of
// network serial servers, and the names that must be refused.
#include <gtest/gtest.h>

#include "comms/port_name.h"
#include "comms/texts/link_texts.h"

namespace {

// One name that should be accepted, with every field ParsePortName is expected to fill. Fields
// that the kind does not use stay "" or 0.
struct NameCase {
    const char* text;
    PortKind kind;
    const char* device;
    int comNumber;
    const char* host;
    int tcpPort;
    const char* canonical;
};

class PortNameAccepted : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameAccepted, ParsesAndWritesBack)
{
    const NameCase c = GetParam();
    const PortName name = ParsePortName(c.text);
    ASSERT_TRUE(name.Ok()) << c.text;
    EXPECT_EQ(name.kind, c.kind);
    EXPECT_EQ(name.device, c.device);
    EXPECT_EQ(name.comNumber, c.comNumber);
    EXPECT_EQ(name.host, c.host);
    EXPECT_EQ(name.tcpPort, c.tcpPort);
    // The written-back form uses "COM n" with one space, a lower-case scheme and brackets around
    // an IPv6 host.
    EXPECT_EQ(FormatPortName(name), c.canonical);
    // The canonical form reads back as the same port.
    const PortName again = ParsePortName(FormatPortName(name));
    EXPECT_EQ(again.kind, name.kind);
    EXPECT_EQ(again.host, name.host);
    EXPECT_EQ(again.tcpPort, name.tcpPort);
}

// "COMPASS" stays a device path because no number follows "COM". Spaces inside a path are kept.
// The scheme matches in any case. Brackets are taken off an IPv6 host and put back when the name
// is written.
INSTANTIATE_TEST_SUITE_P(
    Names, PortNameAccepted,
    ::testing::Values(
        NameCase{"/dev/ttyUSB0", PortKind::Device, "/dev/ttyUSB0", 0, "", 0, "/dev/ttyUSB0"},
        NameCase{"/tmp/unit link", PortKind::Device, "/tmp/unit link", 0, "", 0, "/tmp/unit link"},
        NameCase{"COMPASS", PortKind::Device, "COMPASS", 0, "", 0, "COMPASS"},
        NameCase{"COM 1", PortKind::ComNumber, "", 1, "", 0, "COM 1"},
        NameCase{"com12", PortKind::ComNumber, "", 12, "", 0, "COM 12"},
        NameCase{"COM 255", PortKind::ComNumber, "", 255, "", 0, "COM 255"},
        NameCase{"rfc2217://127.0.0.1:2001", PortKind::Rfc2217, "", 0, "127.0.0.1", 2001, "rfc2217://127.0.0.1:2001"},
        NameCase{"RFC2217://rack-3.local:7000", PortKind::Rfc2217, "", 0, "rack-3.local", 7000,
                 "rfc2217://rack-3.local:7000"},
        NameCase{"rfc2217://[::1]:65535", PortKind::Rfc2217, "", 0, "::1", 65535, "rfc2217://[::1]:65535"},
        NameCase{"socket://10.0.0.5:1", PortKind::RawTcp, "", 0, "10.0.0.5", 1, "socket://10.0.0.5:1"},
        NameCase{"socket://[fe80::1]:4001", PortKind::RawTcp, "", 0, "fe80::1", 4001, "socket://[fe80::1]:4001"}));

// A name that must be refused, and the error ParsePortName should report for it.
struct RefusedCase {
    const char* text;
    PortNameError error;
};

class PortNameRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PortNameRefused, SaysWhy)
{
    const RefusedCase c = GetParam();
    const PortName name = ParsePortName(c.text);
    EXPECT_EQ(name.error, c.error) << c.text;
    // Every error has a non-empty message to show the user.
    EXPECT_STRNE(PortNameErrorText(name.error), "");
}

// The control-character check comes before the host check ("host\t" fails as ControlCharacter).
// COM numbers run 1..255 and TCP ports 1..65535. A sign, a missing port, trailing text after the
// port or a missing ':' after "]" all count as a bad TCP port.
INSTANTIATE_TEST_SUITE_P(Names, PortNameRefused,
                         ::testing::Values(RefusedCase{"", PortNameError::Empty},
                                           RefusedCase{"/dev/tty\nS0", PortNameError::ControlCharacter},
                                           RefusedCase{"rfc2217://host\t:1", PortNameError::ControlCharacter},
                                           RefusedCase{"telnet://127.0.0.1:23", PortNameError::UnknownScheme},
                                           RefusedCase{"rfc2217://:2001", PortNameError::BadHost},
                                           RefusedCase{"rfc2217://host;rm -rf:2001", PortNameError::BadHost},
                                           RefusedCase{"socket://-x:1", PortNameError::BadHost},
                                           RefusedCase{"socket://[::1:4001", PortNameError::BadHost},
                                           RefusedCase{"socket://[zz::1]:4001", PortNameError::BadHost},
                                           RefusedCase{"rfc2217://127.0.0.1", PortNameError::BadTcpPort},
                                           RefusedCase{"rfc2217://127.0.0.1:", PortNameError::BadTcpPort},
                                           RefusedCase{"rfc2217://127.0.0.1:0", PortNameError::BadTcpPort},
                                           RefusedCase{"rfc2217://127.0.0.1:65536", PortNameError::BadTcpPort},
                                           RefusedCase{"rfc2217://127.0.0.1:+80", PortNameError::BadTcpPort},
                                           RefusedCase{"rfc2217://127.0.0.1:2001/x", PortNameError::BadTcpPort},
                                           RefusedCase{"socket://[::1]2001", PortNameError::BadTcpPort},
                                           RefusedCase{"COM", PortNameError::BadComNumber},
                                           RefusedCase{"COM 0", PortNameError::BadComNumber},
                                           RefusedCase{"COM 256", PortNameError::BadComNumber},
                                           RefusedCase{"COM 3x", PortNameError::BadComNumber}));

} // namespace
