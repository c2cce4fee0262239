// The words the windows and korvel-cli show for the link's codes: each code
// has its own, and the fixed ones are the program's own, letter for letter.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/unit_type.h"
#include "comms/texts/link_texts.h"

namespace {

TEST(LinkTexts, EveryFailedConnectHasItsOwnMessage)
{
    struct Case {
        IdentifyResult result;
        const char* text;
    };
    const Case cases[] = {
        {IdentifyResult::NoResponse, "No Response from any Device"},
        {IdentifyResult::BadResponse, "Incorrect Response from Device"},
        {IdentifyResult::WrongDevice, "Incorrect Device Responding"},
        {IdentifyResult::PortFailure, "Cannot Open this COM port !"},
    };
    std::set<std::string> seen;
    for (const Case& c : cases) {
        EXPECT_STREQ(LinkMessageText(c.result), c.text);
        seen.insert(LinkMessageText(c.result));
    }
    EXPECT_EQ(seen.size(), std::size(cases));
    EXPECT_STREQ(LinkMessageText(IdentifyResult::Ok), "");
}

TEST(LinkTexts, EveryRefusedPortNameSaysWhy)
{
    std::set<std::string> seen;
    for (const PortNameError e : {PortNameError::Empty, PortNameError::ControlCharacter, PortNameError::UnknownScheme,
                                  PortNameError::BadHost, PortNameError::BadTcpPort, PortNameError::BadComNumber})
        seen.insert(PortNameErrorText(e));
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.count(""), 0u);
}

// The rack file hands back why a port was refused as a code; its message
// names the reason in the port names' own words.
TEST(LinkTexts, ARackFileWithARefusedPortSaysWhy)
{
    const RackReadResult r = ParseRackText("[[unit]]\nname = \"A\"\nport = \"ftp://h:1\"\n", "/srv");
    ASSERT_EQ(r.error, RackError::BadPort);
    EXPECT_EQ(RackErrorText(r, "rack.toml"),
              "rack.toml:3: bad port: a network port is rfc2217://HOST:PORT or socket://HOST:PORT");
}

TEST(LinkTexts, AUnitOfTheOtherTypeIsNamedBothWays)
{
    EXPECT_EQ(UnitTypeChangeText(kUnitTypeKV200, kUnitTypeKV300),
              "The unit reports Unit Type KV300. The document was Unit Type KV200 and is now Unit Type KV300.");
    EXPECT_EQ(UnitTypeChangeText(kUnitTypeKV300, kUnitTypeKV200),
              "The unit reports Unit Type KV200. The document was Unit Type KV300 and is now Unit Type KV200.");
}

} // namespace
