// The preset build file: header, one store frame per chosen slot in tree
// order, end mark, and the file written whole or not at all.
#include "document/build_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comms/framing.h"
#include "comms/param_send.h"
#include "document/korveler_doc.h"
#include "base/unit_type.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes, with no newline translation.
Bytes ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies n bytes starting at index at; at + n must not exceed b.size().
Bytes Slice(const Bytes& b, std::size_t at, std::size_t n)
{
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// Unpacks a 741-byte store frame: the packed body runs from byte 7 for 733 bytes and stops before
// the checksum at byte 740, and 641 raw bytes × 8 / 7 rounds up to 733 packed bytes. Byte 0 of the
// raw record is the slot number.
Bytes StoreRaw(const Bytes& frame)
{
    Bytes raw(641);
    EXPECT_TRUE(UnpackSevenBit(std::span<const std::uint8_t>(frame.data() + 7, 733), raw));
    return raw;
}

class BuildFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder named after the test, and remove_all first clears
    // anything left by an earlier run.
    void SetUp() override
    {
        doc.OnNewDocument();
        dir = std::filesystem::temp_directory_path() /
              ("korvel_build_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    CKorvelerDoc doc;
    std::filesystem::path dir;
};

} // namespace

// Mask 0b101 selects slots 0 and 2, so the file is a 32-byte header, two 741-byte frames and an
// 8-byte end mark. Header bytes 16 and 17 carry the mask low byte first.
TEST_F(BuildFileTest, SlotsZeroAndTwo)
{
    const Bytes f = BuildFileBytes(doc, 0b101, BuildStoreFrame);
    ASSERT_EQ(f.size(), 32u + 2u * 741u + 8u);
    EXPECT_EQ(f.size(), 1522u);
    EXPECT_EQ(Slice(f, 0, 8), Bytes(8, 0));
    EXPECT_EQ(Slice(f, 8, 4), (Bytes{'K', '2', '0', '0'}));
    EXPECT_EQ(f[12], 49);
    EXPECT_EQ(Slice(f, 13, 3), Bytes(3, 0));
    EXPECT_EQ(f[16], 0x05);
    EXPECT_EQ(f[17], 0x00);
    EXPECT_EQ(Slice(f, 18, 14), Bytes(14, 0));

    const Bytes first = Slice(f, 32, 741), second = Slice(f, 32 + 741, 741);
    // The frame begins with 0xF1, then the length in two seven-bit bytes (5 × 128 + 100 = 740),
    // then the unit type.
    EXPECT_EQ(Slice(first, 0, 4), (Bytes{0xF1, 0x05, 0x64, 0x31}));
    EXPECT_EQ(StoreRaw(first)[0], 0);
    EXPECT_EQ(StoreRaw(second)[0], 2);
    // a complete write frame: its checksum is the one the unit checks
    EXPECT_EQ(first[740], WriteChecksum(first.data(), 740));
    EXPECT_EQ(Slice(f, f.size() - 8, 8), Bytes(8, 0xFF));
}

// Swapping entries 0 and 3 of presetOrder makes slot 0 show record 3 and slot 3 show record 0.
TEST_F(BuildFileTest, FramesFollowTheTreeOrderAndLeaveTheDocumentAsItWas)
{
    // record 3 dragged to slot 0
    doc.presetOrder[0] = 3;
    doc.presetOrder[3] = 0;
    doc.SetCurrentPreset(3);
    doc.SetGain(30, 0);
    doc.SetCurrentPreset(5);
    doc.SetModifiedFlag(false);

    // Mask 0b1001 selects slots 0 and 3. The build must leave the current preset and the modified
    // flag as they were.
    const Bytes f = BuildFileBytes(doc, 0b1001, BuildStoreFrame);
    EXPECT_EQ(doc.currentPreset, 5);
    EXPECT_FALSE(doc.IsModified());

    doc.SetCurrentPreset(3);
    EXPECT_EQ(Slice(f, 32, 741), BuildStoreFrame(CurrentRecord(doc), 0, kUnitTypeKV200));
    doc.SetCurrentPreset(0);
    EXPECT_EQ(Slice(f, 32 + 741, 741), BuildStoreFrame(CurrentRecord(doc), 3, kUnitTypeKV200));
    // Shows that record 3's gain edit reached the slot 0 frame.
    EXPECT_EQ(Slice(StoreRaw(Slice(f, 32, 741)), 493, 4), (Bytes{0x01, 0xFD, 0x93, 0xC1}));
}

TEST_F(BuildFileTest, UnitTypeKV300AndMaskLimits)
{
    doc.SetUnitType(kUnitTypeKV300);
    // Bit 9 and bits 10 to 15 are set, but header bytes 16 and 17 read 0x0200, so the stored mask
    // keeps only the ten slot bits.
    const Bytes f = BuildFileBytes(doc, 0xFC00u | (1u << 9), BuildStoreFrame);
    ASSERT_EQ(f.size(), 32u + 741u + 8u); // only slot 9; bits above it are not slots
    EXPECT_EQ(Slice(f, 8, 4), (Bytes{'K', '3', '0', '0'}));
    EXPECT_EQ(f[12], 50);
    EXPECT_EQ(f[16], 0x00);
    EXPECT_EQ(f[17], 0x02);
    EXPECT_EQ(f[32 + 3], 0x32);
    EXPECT_EQ(StoreRaw(Slice(f, 32, 741))[0], 9);
    EXPECT_NE(BuildFileSignature(kUnitTypeKV200), BuildFileSignature(kUnitTypeKV300));
    // Type 0x33 gets the same signature as KV200.
    EXPECT_EQ(BuildFileSignature(0x33), BuildFileSignature(kUnitTypeKV200));
}

TEST_F(BuildFileTest, WrittenFileHoldsTheImage)
{
    const auto path = dir / kBuildFileDefaultName;
    // Mask 0x3FF selects all ten slots: 32 + 10 × 741 + 8 = 7450 bytes.
    const BuildFileResult r = WriteBuildFile(doc, 0x3FF, path.string(), BuildStoreFrame);
    EXPECT_TRUE(r.ok) << r.message;
    const Bytes onDisk = ReadAll(path);
    EXPECT_EQ(onDisk.size(), 32u + 10u * 741u + 8u);
    EXPECT_EQ(onDisk, BuildFileBytes(doc, 0x3FF, BuildStoreFrame));
    // nothing but the file itself is left in the folder
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(BuildFileTest, FailureIsReportedAndLeavesNoFile)
{
    const auto path = dir / "missing" / "out.bin";
    // A missing parent folder makes the write fail with this message, and no file is created.
    const BuildFileResult r = WriteBuildFile(doc, 1, path.string(), BuildStoreFrame);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "An unexpected error occurred while accessing " + path.string() + ".\nNo such folder.");
    EXPECT_FALSE(std::filesystem::exists(path));

    // a folder where the file should go: refused, the folder untouched
    const BuildFileResult onDir = WriteBuildFile(doc, 1, dir.string(), BuildStoreFrame);
    EXPECT_FALSE(onDir.ok);
    EXPECT_EQ(onDir.message.substr(onDir.message.find('\n') + 1), "Not a regular file.");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST_F(BuildFileTest, RewriteReplacesTheEarlierFile)
{
    const auto path = dir / "p.bin";
    // The old text is 41 bytes long. A 40-byte result shows that the file was cut to the new image
    // rather than overwritten in place.
    std::ofstream(path, std::ios::binary) << "old contents that are longer than nothing";
    ASSERT_TRUE(WriteBuildFile(doc, 0, path.string(), BuildStoreFrame).ok);
    const Bytes onDisk = ReadAll(path);
    ASSERT_EQ(onDisk.size(), 40u); // header and end mark only
    EXPECT_EQ(Slice(onDisk, 32, 8), Bytes(8, 0xFF));
}
