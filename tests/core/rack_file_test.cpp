// The rack file: a whole rack read with its defaults and per-unit overrides,
// and every kind of faulty file refused with the line of its fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "comms/rack_file.h"
#include "comms/texts/link_texts.h"

namespace {

// The text sets temperature_warn only at the top, so each unit inherits 72 unless it overrides it.
// The clear of 70 and the crit of 85 checked below appear nowhere in the text, so they come from
// the parser's own defaults.
TEST(RackFile, ReadsUnitsWithDefaultsAndOverrides)
{
    // The second argument is the folder that relative document paths are resolved against.
    // "shows/main.kvx" becomes "/srv/racks/shows/main.kvx", while the absolute "/abs/other.kvx" is
    // kept as written.
    const RackReadResult r = ParseRackText(R"(
[alerts]
temperature_warn = 72

[[unit]]
name = "Rack 3 Left"
port = "rfc2217://127.0.0.1:2001"
speed = 38400
document = "shows/main.kvx"
  [unit.alerts]
  temperature_warn = 80
  temperature_crit = 90

[[unit]]
name = "Rack 3 Right — sub"
port = "/dev/ttyUSB1"
document = "/abs/other.kvx"
)",
                                           "/srv/racks");
    // ASSERT returns from the test on failure, so the unit indexing below never runs on a refused
    // file.
    ASSERT_EQ(r.error, RackError::None) << r.detail;
    EXPECT_EQ(r.rack.alerts.temperatureWarn, 72);
    EXPECT_EQ(r.rack.alerts.temperatureClear, 70);
    ASSERT_EQ(r.rack.units.size(), 2u);
    const RackUnit& left = r.rack.units[0];
    EXPECT_EQ(left.name, "Rack 3 Left");
    EXPECT_EQ(left.port, "rfc2217://127.0.0.1:2001");
    EXPECT_EQ(left.speed, 38400);
    EXPECT_EQ(left.document, "/srv/racks/shows/main.kvx");
    EXPECT_EQ(left.alerts.temperatureWarn, 80);
    EXPECT_EQ(left.alerts.temperatureClear, 70);
    EXPECT_EQ(left.alerts.temperatureCrit, 90);
    EXPECT_EQ(left.line, 5);
    const RackUnit& right = r.rack.units[1];
    EXPECT_EQ(right.name, "Rack 3 Right — sub");
    // Speed is optional: when the text has no speed key, the unit has no value at all rather than
    // some default rate.
    EXPECT_FALSE(right.speed.has_value());
    EXPECT_EQ(right.document, "/abs/other.kvx");
    // This unit has no alerts table of its own, so warn falls back to the file-wide 72 and crit to
    // the parser default.
    EXPECT_EQ(right.alerts.temperatureWarn, 72);
    EXPECT_EQ(right.alerts.temperatureCrit, 85);
}

// One refused file: a label that also becomes the test name, the text, the expected error, and the
// expected line. A line of 0 means the fault belongs to no single line.
struct BadRack {
    const char* what;
    const char* text;
    RackError error;
    int line;
};

class RackFileRefused : public ::testing::TestWithParam<BadRack> {};

TEST_P(RackFileRefused, NamesTheFaultAndItsLine)
{
    const BadRack c = GetParam();
    // "/srv" is only the base folder for relative paths, and none of these texts has a document
    // key.
    const RackReadResult r = ParseRackText(c.text, "/srv");
    EXPECT_EQ(r.error, c.error) << r.detail;
    EXPECT_EQ(r.line, c.line) << r.detail;
    // Refusal is all or nothing: units parsed before the fault must not survive in the result
    // either.
    EXPECT_TRUE(r.rack.units.empty()) << "nothing of a faulty file is used";
    const std::string text = RackErrorText(r, "rack.toml");
    EXPECT_EQ(text.rfind(c.line ? "rack.toml:" + std::to_string(c.line) + ": " : "rack.toml: ", 0), 0u) << text;
}

// A minimal valid unit; the disk test appends a document key after it.
constexpr const char* kUnitA = "[[unit]]\nname = \"A\"\nport = \"COM 1\"\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RackFileRefused,
    ::testing::Values(
        BadRack{"syntax", "[[unit]]\nname = \"A\"\nport = \"COM 1\nspeed = 1\n", RackError::Syntax, 3},
        BadRack{"unknown unit key", "[[unit]]\nname = \"A\"\nport = \"COM 1\"\nsped = 38400\n", RackError::UnknownKey,
                4},
        BadRack{"unknown top table", "[rack]\nx = 1\n[[unit]]\nname = \"A\"\nport = \"COM 1\"\n", RackError::UnknownKey,
                1},
        BadRack{"unknown alert key", "[alerts]\ntemperature_hot = 3\n[[unit]]\nname = \"A\"\nport = \"COM 1\"\n",
                RackError::UnknownKey, 2},
        BadRack{"no name", "[[unit]]\nport = \"COM 1\"\n", RackError::MissingKey, 1},
        BadRack{"no port", "\n[[unit]]\nname = \"A\"\n", RackError::MissingKey, 2},
        BadRack{"empty name", "[[unit]]\nname = \"\"\nport = \"COM 1\"\n", RackError::BadValue, 2},
        BadRack{"control in name", "[[unit]]\nname = \"A\\u001b[2J\"\nport = \"COM 1\"\n", RackError::BadValue, 2},
        BadRack{"name not text", "[[unit]]\nname = 3\nport = \"COM 1\"\n", RackError::BadValue, 2},
        BadRack{"odd speed", "[[unit]]\nname = \"A\"\nport = \"COM 1\"\nspeed = 31250\n", RackError::BadValue, 4},
        BadRack{"speed as text", "[[unit]]\nname = \"A\"\nport = \"COM 1\"\nspeed = \"9600\"\n", RackError::BadValue,
                4},
        BadRack{"clear not below warn", "[alerts]\ntemperature_warn = 70\n[[unit]]\nname = \"A\"\nport = \"COM 1\"\n",
                RackError::BadValue, 1},
        BadRack{"unit clear above its warn",
                "[[unit]]\nname = \"A\"\nport = \"COM 1\"\n[unit.alerts]\ntemperature_clear = 90\n",
                RackError::BadValue, 1},
        BadRack{"duplicate name",
                "[[unit]]\nname = \"A\"\nport = \"COM 1\"\n[[unit]]\nname = \"A\"\nport = \"COM 2\"\n",
                RackError::DuplicateName, 4},
        BadRack{"bad url", "[[unit]]\nname = \"A\"\nport = \"rfc2217://127.0.0.1\"\n", RackError::BadPort, 3},
        BadRack{"unknown scheme", "[[unit]]\nname = \"A\"\nport = \"ftp://h:1\"\n", RackError::BadPort, 3},
        BadRack{"unit as a plain table", "[unit]\nname = \"A\"\nport = \"COM 1\"\n", RackError::BadValue, 1},
        BadRack{"no units", "[alerts]\ntemperature_warn = 80\n", RackError::NoUnits, 0},
        BadRack{"empty file", "", RackError::NoUnits, 0}),
    [](const ::testing::TestParamInfo<BadRack>& info) {
        // gtest test names allow only letters, digits and underscores, so "unknown unit key"
        // becomes "unknown_unit_key".
        std::string name = info.param.what;
        // Iterating by reference rewrites the label in place; the cast to unsigned char keeps
        // std::isalnum defined for bytes above 0x7F.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(RackFile, ReadsFromDiskRelativeToItsFolder)
{
    // create_directories also succeeds when the folder already exists.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvel_rack_file_test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "rack.toml";
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // it before ReadRackFile opens the file.
    std::ofstream(file) << kUnitA << "document = \"show.kvx\"\n";
    const RackReadResult r = ReadRackFile(file.string());
    ASSERT_EQ(r.error, RackError::None) << r.detail;
    // When reading from disk, the base folder is the file's own folder, so "show.kvx" resolves
    // next to rack.toml.
    EXPECT_EQ(r.rack.units.at(0).document, (dir / "show.kvx").string());

    // A path that does not exist gives CannotOpen, an error kind apart from all the parse errors
    // above.
    const RackReadResult missing = ReadRackFile((dir / "absent.toml").string());
    EXPECT_EQ(missing.error, RackError::CannotOpen);
    // Cleanup runs only when no ASSERT above has returned early.
    std::filesystem::remove_all(dir);
}

} // namespace
