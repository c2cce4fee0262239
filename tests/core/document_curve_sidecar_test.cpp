// The curves remembered beside a document: relative paths in the file,
// absolute ones in the program, nothing taken from a damaged file, and no
// file left when there is nothing to remember.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "document/curve_sidecar.h"

namespace {

namespace fs = std::filesystem;

class CurveSidecarTest : public testing::Test {
protected:
    void SetUp() override
    {
        // One folder per process id, cleared first so that files left by an earlier run cannot
        // change the results.
        dir = fs::temp_directory_path() / ("korvel_sidecar_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "project" / "meas");
        // The document file itself is never created; its path only names the sidecar and anchors
        // the relative paths.
        doc = (dir / "project" / "Speaker.kvx").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Reads the sidecar as raw text so the tests can search it for the relative path strings that
    // were written.
    std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir;
    std::string doc;
};

TEST_F(CurveSidecarTest, RoundTripsWithPathsRelativeToTheDocument)
{
    CurveSidecar c;
    // One path inside the document's folder and one, below, in its parent, so both a plain and a
    // ../ relative path get written.
    c.outputs[0].measurement = (dir / "project" / "meas" / "woofer.txt").string();
    c.outputs[0].tiltDbPerOctave = -0.5;
    c.outputs[1].target = (dir / "house.txt").string();
    ASSERT_TRUE(WriteCurveSidecar(doc, c).Ok());
    EXPECT_EQ(CurveSidecarPath(doc), (dir / "project" / "Speaker.curves.json").string());
    const std::string text = ReadText(CurveSidecarPath(doc));
    // The relative forms prove that no absolute path went into the file.
    EXPECT_NE(text.find("\"meas/woofer.txt\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"../house.txt\""), std::string::npos) << text;

    // The whole folder moves: the curves move with it.
    fs::rename(dir / "project", dir / "moved");
    CurveSidecar back;
    // Read through the moved document's path: the relative entries resolve against the new folder
    // and come back as absolute paths.
    ASSERT_EQ(ReadCurveSidecar((dir / "moved" / "Speaker.kvx").string(), back), SidecarReadStatus::Ok);
    EXPECT_EQ(back.outputs[0].measurement, (dir / "moved" / "meas" / "woofer.txt").string());
    EXPECT_EQ(back.outputs[0].tiltDbPerOctave, -0.5);
    // The target in the parent folder, which did not move, still resolves to the same place.
    EXPECT_EQ(back.outputs[1].target, (dir / "house.txt").string());
    // Fields never set come back empty.
    EXPECT_TRUE(back.outputs[1].measurement.empty());
}

TEST_F(CurveSidecarTest, DamagedOrMissingGivesNothing)
{
    CurveSidecar c;
    // With no file at all the status is Missing, not Malformed.
    EXPECT_EQ(ReadCurveSidecar(doc, c), SidecarReadStatus::Missing);
    // Empty text, an unclosed object, an array at the top, outputs that are not an array, an entry
    // for output 7 and an entry without an output number each count as damaged.
    for (const char* text : {"", "{", "[]", "{\"outputs\": 3}", "{\"outputs\": [{\"output\": 7}]}",
                             "{\"outputs\": [{\"measurement\": \"a.txt\"}]}"}) {
        SCOPED_TRACE(text);
        std::ofstream(CurveSidecarPath(doc), std::ios::binary) << text;
        // Pre-filled so that Empty() afterwards proves a failed read clears the result instead of
        // leaving old contents in place.
        c.outputs[0].measurement = "left over";
        EXPECT_EQ(ReadCurveSidecar(doc, c), SidecarReadStatus::Malformed);
        EXPECT_TRUE(c.Empty());
    }
}

TEST_F(CurveSidecarTest, NothingToRememberRemovesTheFile)
{
    CurveSidecar c;
    c.outputs[1].measurement = (dir / "x.txt").string();
    ASSERT_TRUE(WriteCurveSidecar(doc, c).Ok());
    ASSERT_TRUE(fs::exists(CurveSidecarPath(doc)));
    // Writing a sidecar with nothing in it deletes the existing file instead of writing an empty
    // one.
    ASSERT_TRUE(WriteCurveSidecar(doc, CurveSidecar{}).Ok());
    EXPECT_FALSE(fs::exists(CurveSidecarPath(doc)));
}

// A sidecar that cannot be replaced (a folder of its name) is reported and
// left as it is.
TEST_F(CurveSidecarTest, AFailedWriteIsReported)
{
    // A folder sitting at the sidecar's path makes the write fail.
    fs::create_directories(CurveSidecarPath(doc));
    CurveSidecar c;
    c.outputs[0].measurement = (dir / "x.txt").string();
    EXPECT_EQ(WriteCurveSidecar(doc, c).status, SaveStatus::NotRegularFile);
    // The failed write leaves the folder in its way where it was.
    EXPECT_TRUE(fs::is_directory(CurveSidecarPath(doc)));
}

} // namespace
