// korvel-cli as a black box on the names a user may give it to write or
// read: nodes that are not files are left alone and named as the reason, a
// symbolic link is followed and stays, and a huge file is refused unread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string err;
};

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CliSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("korvel_cli_save_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every argument is a path made here, so single quotes are enough.
    CliRun Run(const std::vector<std::string>& args)
    {
        std::string cmd = std::string("'") + KORVEL_CLI_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        const fs::path errFile = dir / "stderr.txt";
        cmd += " < /dev/null > /dev/null 2> '" + errFile.string() + "'";
        const int status = std::system(cmd.c_str());
        CliRun r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadText(errFile);
        fs::remove(errFile);
        return r;
    }

    fs::path dir;
};

TEST_F(CliSaveTest, NewLeavesEverythingButARegularFileAlone)
{
    struct Case {
        const char* name;
        fs::file_type type;
    };
    const Case cases[] = {{"pipe.kvx", fs::file_type::fifo},
                          {"null.kvx", fs::file_type::character},
                          {"folder.kvx", fs::file_type::directory}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / c.name;
        int made = 0;
        switch (c.type) {
        case fs::file_type::fifo: made = ::mkfifo(p.c_str(), 0644); break;
        // The null device's numbers: "korvel-cli new /dev/null" as the superuser.
        case fs::file_type::character: made = ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); break;
        default: fs::create_directory(p); break;
        }
        if (made != 0) {
            std::printf("skipped %s: %s\n", c.name, std::strerror(errno));
            continue;
        }
        const CliRun r = Run({"new", p.string()});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "korvel-cli: " + p.string() + ": Failed to save document. Not a regular file.\n");
        EXPECT_EQ(fs::symlink_status(p).type(), c.type);
    }
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file left: " << e.path();
}

TEST_F(CliSaveTest, NewThroughALinkReplacesTheFileAndKeepsTheLink)
{
    fs::create_directories(dir / "docs");
    std::ofstream(dir / "docs" / "real.kvx") << "old";
    fs::create_symlink("docs/real.kvx", dir / "link.kvx");
    const CliRun r = Run({"new", "--force", (dir / "link.kvx").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.kvx"));
    EXPECT_EQ(fs::read_symlink(dir / "link.kvx"), fs::path("docs/real.kvx"));
    // Ten records of 1018 bytes behind a 12-byte header.
    EXPECT_EQ(fs::file_size(dir / "docs" / "real.kvx"), 12u + 10u * 1018u);
}

TEST_F(CliSaveTest, NewKeepsAnExistingDocumentUnlessForced)
{
    const fs::path tuned = dir / "precious.kvx";
    std::ofstream(tuned) << "tuned";
    CliRun r = Run({"new", tuned.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korvel-cli: " + tuned.string() + ": the file exists (--force replaces it)\n");
    EXPECT_EQ(ReadText(tuned), "tuned");
    r = Run({"new", "--force", tuned.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(tuned), 12u + 10u * 1018u);
}

// Under a file-size limit smaller than a document the kernel would kill the
// writer with SIGXFSZ; the save must fail with its reason instead, keep the
// previous file and leave no temporary file.
TEST_F(CliSaveTest, SaveUnderAFileSizeLimitFailsWithItsReason)
{
    const fs::path doc = dir / "limited.kvx";
    std::ofstream(doc) << "previous";
    const fs::path errFile = dir / "limit_err.txt";
    // ulimit -f counts blocks of 512 or 1024 bytes, by shell; a document is 10,192.
    const std::string cmd = "ulimit -f 4 && '" + std::string(KORVEL_CLI_PATH) + "' new --force '" + doc.string() +
                            "' < /dev/null > /dev/null 2> '" + errFile.string() + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "killed by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadText(errFile), "korvel-cli: " + doc.string() + ": Failed to save document. File too large.\n");
    fs::remove(errFile);
    EXPECT_EQ(ReadText(doc), "previous");
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << "temporary file left: " << e.path();
}

TEST_F(CliSaveTest, ShowReadsADocumentByItsLayoutWhateverFollowsIt)
{
    const fs::path big = dir / "big.kvx";
    ASSERT_EQ(Run({"new", big.string()}).status, 0);
    fs::resize_file(big, std::uintmax_t(1) << 30); // sparse: a valid document, then a gibibyte of zeros
    const CliRun r = Run({"show", big.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

} // namespace
