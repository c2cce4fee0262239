// The COM-PORT-OPTION client: what it sends to set the line, and how it reads
// a server's bytes: data with doubled 0xFF, option requests, answers to our
// commands, notifications, and broken input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "comms/rfc2217.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

// Telnet command bytes. Option 44 is COM-PORT-OPTION, 0 is binary, 1 is echo and 3 is
// suppress-go-ahead.
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, NOP = 241;

TEST(Rfc2217Send, GreetingAsksForTheComPortOptionAndBinary)
{
    Rfc2217Codec codec;
    // The codec offers WILL for COM-PORT-OPTION, binary and suppress-go-ahead, and asks DO for
    // binary and suppress-go-ahead.
    EXPECT_THAT(codec.Greeting(),
                ElementsAreArray(Bytes{IAC, WILL, 44, IAC, WILL, 0, IAC, WILL, 3, IAC, DO, 0, IAC, DO, 3}));
}

// Each setting is its own IAC SB 44 ... IAC SE. Commands 1 to 5 set speed, data size, parity, stop
// size and control, and control is sent twice: once to turn flow control off, once to turn RTS on.
TEST(Rfc2217Send, LineSettingsFollowTheRfc)
{
    // 38400 = 0x00009600, sent most significant byte first.
    EXPECT_THAT(Rfc2217Codec::LineSettings(38400),
                ElementsAreArray(Bytes{IAC, SB, 44, 1, 0x00, 0x00, 0x96, 0x00, IAC, SE, // SET-BAUDRATE
                                       IAC, SB, 44, 2, 8,    IAC,  SE,                  // SET-DATASIZE 8
                                       IAC, SB, 44, 3, 1,    IAC,  SE,                  // SET-PARITY NONE
                                       IAC, SB, 44, 4, 1,    IAC,  SE,                  // SET-STOPSIZE 1
                                       IAC, SB, 44, 5, 1,    IAC,  SE,                  // SET-CONTROL no flow control
                                       IAC, SB, 44, 5, 11,   IAC,  SE}));               // SET-CONTROL RTS on
    // Command 12 is purge, and value 1 asks for the received data to be thrown away.
    EXPECT_THAT(Rfc2217Codec::Purge(kPurgeReceived), ElementsAreArray(Bytes{IAC, SB, 44, 12, 1, IAC, SE}));
}

TEST(Rfc2217Send, FfInsideACommandValueIsDoubled)
{
    // 0x0001C2FF: a speed whose low byte is 0xFF.
    EXPECT_THAT(Rfc2217Codec::Command(ComPortCommand::SetBaudRate, {0x00, 0x01, 0xC2, 0xFF}),
                ElementsAreArray(Bytes{IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0xFF, 0xFF, IAC, SE}));
}

TEST(Rfc2217Send, DataFfIsDoubled)
{
    // Three 0xFF data bytes become six on the wire, and the other bytes pass unchanged.
    const Bytes frame{0xF1, 0xFF, 0x00, 0xFF, 0xFF};
    Bytes wire;
    Rfc2217Codec::AppendData(frame.data(), frame.size(), wire);
    EXPECT_THAT(wire, ElementsAreArray(Bytes{0xF1, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Server bytes fed in, the data and answer the codec must give back, and the option state and
// reported speed that must follow.
struct ReceiveCase {
    const char* what;
    Bytes in;
    Bytes data;
    Bytes answer;
    ComPortState state;
    std::optional<std::uint32_t> baud;
};

class Rfc2217Receive : public ::testing::TestWithParam<ReceiveCase> {};

// Fed whole, and again one byte at a time: a server's bytes arrive in any
// pieces, and the result may not depend on where they were cut.
TEST_P(Rfc2217Receive, SplitsDataFromCommands)
{
    const ReceiveCase& c = GetParam();
    for (const bool byteByByte : {false, true}) {
        Rfc2217Codec codec;
        // Greeting comes first, so the codec holds binary and suppress-go-ahead as already asked
        // for, and the cases expect no reply when the server agrees to them.
        codec.Greeting();
        Bytes data;
        Bytes answer;
        if (byteByByte)
            for (std::uint8_t b : c.in)
                codec.Receive(&b, 1, data, answer);
        else
            codec.Receive(c.in.data(), c.in.size(), data, answer);
        EXPECT_THAT(data, ElementsAreArray(c.data)) << c.what;
        EXPECT_THAT(answer, ElementsAreArray(c.answer)) << c.what;
        EXPECT_EQ(codec.State(), c.state) << c.what;
        EXPECT_EQ(codec.ServerBaud(), c.baud) << c.what;
    }
}

// A refused option is acknowledged with WONT 44 and an offered echo is turned down both ways. Code
// 101 is the server's answer to SET-BAUDRATE. Any subnegotiation of option 44, even a notification
// or signature, leaves the state Accepted. An IAC NOP ends a subnegotiation, keeping the speed
// read so far, and 0x42 after it is data.
INSTANTIATE_TEST_SUITE_P(
    Table, Rfc2217Receive,
    ::testing::Values(
        ReceiveCase{"plain data", {0xE8, 0x00, 0x09}, {0xE8, 0x00, 0x09}, {}, ComPortState::Pending, {}},
        ReceiveCase{
            "doubled ff is one data byte", {0x01, IAC, IAC, 0x02}, {0x01, 0xFF, 0x02}, {}, ComPortState::Pending, {}},
        ReceiveCase{"server takes the option", {IAC, DO, 44}, {}, {}, ComPortState::Accepted, {}},
        ReceiveCase{"server refuses the option", {IAC, DONT, 44}, {}, {IAC, WONT, 44}, ComPortState::Refused, {}},
        ReceiveCase{
            "agreement to binary needs no answer", {IAC, WILL, 0, IAC, DO, 0}, {}, {}, ComPortState::Pending, {}},
        ReceiveCase{"echo is refused once",
                    {IAC, WILL, 1, IAC, DO, 1},
                    {},
                    {IAC, DONT, 1, IAC, WONT, 1},
                    ComPortState::Pending,
                    {}},
        ReceiveCase{
            "baud answer", {IAC, SB, 44, 101, 0x00, 0x00, 0x96, 0x00, IAC, SE}, {}, {}, ComPortState::Accepted, 38400u},
        ReceiveCase{"baud answer with doubled ff",
                    {IAC, SB, 44, 101, 0x00, 0x01, 0xC2, IAC, IAC, IAC, SE},
                    {},
                    {},
                    ComPortState::Accepted,
                    0x0001C2FFu},
        ReceiveCase{"line and modem state notifications are dropped",
                    {0x31, IAC, SB, 44, 106, 0x60, IAC, SE, 0x32, IAC, SB, 44, 107, 0xB0, IAC, SE, 0x33},
                    {0x31, 0x32, 0x33},
                    {},
                    ComPortState::Accepted,
                    {}},
        ReceiveCase{"signature text is dropped",
                    {IAC, SB, 44, 100, 's', 'e', 'r', IAC, SE, 0xA0},
                    {0xA0},
                    {},
                    ComPortState::Accepted,
                    {}},
        ReceiveCase{"other option's subnegotiation is dropped",
                    {IAC, SB, 24, 1, IAC, SE, 0xA0},
                    {0xA0},
                    {},
                    ComPortState::Pending,
                    {}},
        ReceiveCase{"nop and go-ahead carry nothing",
                    {0x10, IAC, NOP, 0x11, IAC, 249, 0x12},
                    {0x10, 0x11, 0x12},
                    {},
                    ComPortState::Pending,
                    {}},
        ReceiveCase{
            "short baud answer is ignored", {IAC, SB, 44, 101, 0x96, IAC, SE}, {}, {}, ComPortState::Accepted, {}},
        ReceiveCase{"subnegotiation broken by a command ends there",
                    {IAC, SB, 44, 101, 0, 0, 0x96, 0, IAC, NOP, 0x42},
                    {0x42},
                    {},
                    ComPortState::Accepted,
                    38400u}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) {
        // gtest test names must be identifiers, so every character that is not alphanumeric
        // becomes '_'.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// No Greeting is sent here. 100000 bytes arrive inside an open SET-BAUDRATE answer, and after IAC
// SE only the following data byte comes through, with no speed reported.
TEST(Rfc2217ReceiveLimits, AnEndlessSubnegotiationHoldsNoMemoryAndEndsClean)
{
    Rfc2217Codec codec;
    Bytes data;
    Bytes answer;
    const Bytes head{IAC, SB, 44, 101};
    codec.Receive(head.data(), head.size(), data, answer);
    const Bytes junk(100000, 0x55);
    codec.Receive(junk.data(), junk.size(), data, answer);
    const Bytes tail{IAC, SE, 0xE8};
    codec.Receive(tail.data(), tail.size(), data, answer);
    EXPECT_THAT(data, ElementsAreArray(Bytes{0xE8}));
    EXPECT_FALSE(codec.ServerBaud().has_value()) << "a cut-off answer is not taken for a speed";
}

TEST(Rfc2217ReceiveLimits, ARepeatedRequestIsAnsweredOnce)
{
    Rfc2217Codec codec;
    codec.Greeting();
    Bytes data;
    Bytes answer;
    // DO 44 and WILL 3 each arrive twice, and all of them match what the greeting offered or
    // asked.
    const Bytes in{IAC, DO, 44, IAC, DO, 44, IAC, WILL, 3, IAC, WILL, 3};
    codec.Receive(in.data(), in.size(), data, answer);
    EXPECT_TRUE(answer.empty()) << "both were asked for by our greeting already";
}

} // namespace
