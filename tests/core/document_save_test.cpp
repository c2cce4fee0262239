// Saving a document onto every kind of name a user can pick: what happens,
// what the user is told, what becomes of the file that was there, and that
// no temporary file is left behind. The same save routine writes build
// files, service reports, PDF exports and the simulator's state.
#include "document_test_support.h"

#include "base/safe_save.h"

#include <grp.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Contents of any file that exists before a save, so that a failed save can be checked to have
// left it untouched.
const Bytes kOldBytes{'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e', '\n'};

// A missing or unreadable file gives an empty vector.
Bytes ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const Bytes& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Message text for an errno value, used in skip reasons.
std::string SystemText(int error) { return std::strerror(error); }

// Every name below a folder (recursive), so a leftover anywhere is seen.
std::set<std::string> NamesUnder(const fs::path& dir)
{
    // An error ends the walk quietly instead of throwing, and names are made relative to dir, so
    // the sets taken before and after a save compare directly.
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.insert(it->path().lexically_relative(dir).string());
    return names;
}

// What a case has made on disk before the save.
struct Prepared {
    std::string target; // the name given to the save
    fs::path real;      // the name that holds the data (the end of any links)
    std::string skip;   // why the machine cannot make this case
};

// A small tmpfs below the case folder, for a full or read-only file system.
// Mounting needs the right to do so; the case is skipped otherwise.
struct SmallFileSystem {
    fs::path at;
    bool mounted = false;
    std::string Mount(const fs::path& where, const char* size)
    {
        at = where;
        fs::create_directories(at);
        // Mounting fails without the needed privilege, and the message then becomes the case's
        // skip reason.
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, size) != 0)
            return "cannot mount a tmpfs here: " + SystemText(errno);
        mounted = true;
        return std::string();
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH unmounts lazily, so the detach succeeds even while something below the mount
        // is still open.
        if (mounted)
            ::umount2(at.c_str(), MNT_DETACH);
    }
};

// prepare builds the case on disk, using the mount where needed; reason is the text expected after
// "Failed to save document.\n".
struct SaveCase {
    const char* name;
    std::function<Prepared(const fs::path& dir, SmallFileSystem& mount)> prepare;
    const char* reason; // nullptr: the save succeeds
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

Prepared ExistingFile(const fs::path& dir, const std::string& leaf)
{
    WriteAll(dir / leaf, kOldBytes);
    return {(dir / leaf).string(), dir / leaf, {}};
}

// The three long names are 246, 251 and 252 letters plus ".kvx", giving 250-, 255- and 256-byte
// leaf names: 255 still saves, and 256 is refused. For link cases, real is the end of the chain,
// where the data must land while the link itself stays a link.
const SaveCase kSaveCases[] = {
    {"RegularFile", [](const fs::path& d, SmallFileSystem&) { return ExistingFile(d, "doc.kvx"); }, nullptr},
    {"NewFile",
     [](const fs::path& d, SmallFileSystem&) {
         return Prepared{(d / "new.kvx").string(), d / "new.kvx", {}};
     },
     nullptr},
    {"LinkChainToAFileElsewhere",
     [](const fs::path& d, SmallFileSystem&) {
         // Each relative link is read from the folder that holds it.
         fs::create_directories(d / "sub");
         WriteAll(d / "sub" / "real.kvx", kOldBytes);
         // inner.kvx is resolved inside sub, and link.kvx names sub/inner.kvx from dir, so
         // real.kvx is reached through two links.
         fs::create_symlink("real.kvx", d / "sub" / "inner.kvx");
         fs::create_symlink("sub/inner.kvx", d / "link.kvx");
         return Prepared{(d / "link.kvx").string(), d / "sub" / "real.kvx", {}};
     },
     nullptr},
    {"LinkToAMissingFile",
     [](const fs::path& d, SmallFileSystem&) {
         // The link points at nothing; a successful save creates made.kvx beside it.
         fs::create_symlink("made.kvx", d / "link.kvx");
         return Prepared{(d / "link.kvx").string(), d / "made.kvx", {}};
     },
     nullptr},
    {"Name250Bytes",
     [](const fs::path& d, SmallFileSystem&) { return ExistingFile(d, std::string(246, 'n') + ".kvx"); }, nullptr},
    {"Name255Bytes",
     [](const fs::path& d, SmallFileSystem&) { return ExistingFile(d, std::string(251, 'n') + ".kvx"); }, nullptr},
    {"Name256Bytes",
     [](const fs::path& d, SmallFileSystem&) {
         const fs::path p = d / (std::string(252, 'n') + ".kvx");
         return Prepared{p.string(), p, {}};
     },
     "File name too long"},
    {"Folder",
     [](const fs::path& d, SmallFileSystem&) {
         // The folder has an entry inside, so it is not empty.
         fs::create_directories(d / "taken.kvx" / "inside");
         return Prepared{(d / "taken.kvx").string(), d / "taken.kvx", {}};
     },
     "Not a regular file"},
    {"Fifo",
     [](const fs::path& d, SmallFileSystem&) {
         const fs::path p = d / "pipe.kvx";
         if (::mkfifo(p.c_str(), 0644) != 0)
             return Prepared{{}, {}, "mkfifo: " + SystemText(errno)};
         return Prepared{p.string(), p, {}};
     },
     "Not a regular file"},
    {"Socket",
     [](const fs::path& d, SmallFileSystem&) {
         const fs::path p = d / "sock.kvx";
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // sun_path holds a fixed number of bytes including the terminator, so a longer temporary
         // path cannot be bound and the case is skipped.
         if (p.string().size() >= sizeof addr.sun_path)
             return Prepared{{}, {}, "the temporary folder's path is too long for a socket"};
         std::strcpy(addr.sun_path, p.c_str());
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         // errno is kept before close, which could overwrite it.
         const int error = errno;
         if (s >= 0)
             ::close(s);
         if (!bound)
             return Prepared{{}, {}, "socket: " + SystemText(error)};
         return Prepared{p.string(), p, {}};
     },
     "Not a regular file"},
    {"DeviceNode",
     [](const fs::path& d, SmallFileSystem&) {
         // The null device's numbers (1, 3): what "korvel-cli new /dev/null" met.
         const fs::path p = d / "null.kvx";
         // Making a device node usually needs privilege; a failure skips the case instead of
         // failing it.
         if (::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
             return Prepared{{}, {}, "mknod: " + SystemText(errno)};
         return Prepared{p.string(), p, {}};
     },
     "Not a regular file"},
    {"LinkToAFifo",
     [](const fs::path& d, SmallFileSystem&) {
         const fs::path p = d / "pipe";
         if (::mkfifo(p.c_str(), 0644) != 0)
             return Prepared{{}, {}, "mkfifo: " + SystemText(errno)};
         fs::create_symlink("pipe", d / "link.kvx");
         return Prepared{(d / "link.kvx").string(), p, {}};
     },
     "Not a regular file"},
    {"ReadOnlyFile",
     [](const fs::path& d, SmallFileSystem&) {
         Prepared p = ExistingFile(d, "locked.kvx");
         // Every write bit is removed from the existing file.
         fs::permissions(p.real, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return p;
     },
     "Read-only file"},
    {"MissingFolder",
     [](const fs::path& d, SmallFileSystem&) {
         const fs::path p = d / "no" / "such" / "x.kvx";
         return Prepared{p.string(), p, {}};
     },
     "No such folder"},
    {"FileInPlaceOfTheFolder",
     [](const fs::path& d, SmallFileSystem&) {
         WriteAll(d / "plain", kOldBytes);
         const fs::path p = d / "plain" / "x.kvx";
         // real is the plain file that stands where the folder should be; it must keep its old
         // bytes.
         return Prepared{p.string(), d / "plain", {}};
     },
     "No such folder"},
    {"LinkCycle",
     [](const fs::path& d, SmallFileSystem&) {
         // The two links name each other, so resolving either one never ends.
         fs::create_symlink("b.kvx", d / "a.kvx");
         fs::create_symlink("a.kvx", d / "b.kvx");
         return Prepared{(d / "a.kvx").string(), d / "a.kvx", {}};
     },
     "Too many levels of symbolic links"},
    {"FullFileSystem",
     [](const fs::path& d, SmallFileSystem& m) {
         if (std::string why = m.Mount(d / "small", "size=64k"); !why.empty())
             return Prepared{{}, {}, why};
         // doc.kvx is written before the filling, so there is an old file whose bytes must
         // survive.
         Prepared p = ExistingFile(m.at, "doc.kvx");
         // Fill every page that is left.
         std::FILE* filler = std::fopen((m.at / "filler").c_str(), "wb");
         const std::vector<char> page(4096, 'f');
         // 4096-byte pages are written and flushed until one fails, leaving no room for the save's
         // new copy.
         while (filler && std::fwrite(page.data(), 1, page.size(), filler) == page.size() && std::fflush(filler) == 0) {
         }
         if (filler)
             std::fclose(filler);
         return p;
     },
     "No space left on device"},
    {"ReadOnlyFileSystem",
     [](const fs::path& d, SmallFileSystem& m) {
         if (std::string why = m.Mount(d / "small", "size=64k"); !why.empty())
             return Prepared{{}, {}, why};
         Prepared p = ExistingFile(m.at, "doc.kvx");
         // The file system is remounted read-only only after doc.kvx is written, so a file exists
         // to be replaced.
         if (::mount(nullptr, m.at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") != 0)
             return Prepared{{}, {}, "cannot remount read-only: " + SystemText(errno)};
         return p;
     },
     "Read-only file system"},
};

class SaveTargetTest : public DocumentTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // The folder is named after the process id and the case, so cases and concurrent runs
        // never share files.
        dir = fs::temp_directory_path() /
              ("korvel_save_" + std::to_string(::getpid()) + "_" + std::string(GetParam().name));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // Removal errors are ignored rather than thrown.
        fs::remove_all(dir, ec);
        DocumentTest::TearDown();
    }
    fs::path dir;
};

TEST_P(SaveTargetTest, OutcomeMessageAndThePreviousFile)
{
    const SaveCase& c = GetParam();
    SmallFileSystem mount;
    // The mount object lives in the test body, so it is unmounted when the body ends, before
    // TearDown removes the folder.
    const Prepared p = c.prepare(dir, mount);
    if (!p.skip.empty())
        GTEST_SKIP() << p.skip;

    const std::string earlierPath = (dir / "earlier.kvx").string();
    // The document gets a previous path first, so a failed save can be seen to keep it.
    doc.SetPathName(earlierPath);
    doc.SetName(0, "Saved now");
    // The bytes the save must write, taken after the rename that changes the document.
    const Bytes wanted = doc.SaveToBytes();
    std::error_code ec;
    // symlink_status does not follow links, so a link is compared as a link; the error code turns
    // a missing path into not_found instead of an exception.
    const fs::file_status targetBefore = fs::symlink_status(p.target, ec);
    const fs::file_status realBefore = fs::symlink_status(p.real, ec);
    const fs::perms rightsBefore = realBefore.permissions();
    // Only a regular file has bytes to compare afterwards.
    const Bytes realBytesBefore = fs::is_regular_file(realBefore) ? ReadAll(p.real) : Bytes();
    std::set<std::string> namesBefore = NamesUnder(dir);

    const bool saved = doc.OnSaveDocument(p.target);

    if (!c.reason) {
        EXPECT_TRUE(saved);
        // front() is only evaluated when the expectation fails, that is, when there is a message
        // to show.
        EXPECT_TRUE(prompt.Messages().empty()) << prompt.Messages().front().text;
        EXPECT_EQ(doc.GetPathName(), p.target);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p.real)));
        EXPECT_EQ(ReadAll(p.real), wanted);
        // A target that existed keeps its type, so a link is still a link after the data lands at
        // its end; a new target becomes a regular file.
        EXPECT_EQ(fs::symlink_status(p.target).type(),
                  fs::exists(targetBefore) ? targetBefore.type() : fs::file_type::regular)
            << "a link stays a link";
        if (fs::exists(realBefore)) {
            EXPECT_EQ(fs::status(p.real).permissions(), rightsBefore);
        }
        // The real file is the one new name a successful save may add.
        namesBefore.insert(p.real.lexically_relative(dir).string());
    } else {
        EXPECT_FALSE(saved);
        // Exactly one message: the fixed first line, then the case's reason ending with a full
        // stop.
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{"Failed to save document.\n" + std::string(c.reason) + "."});
        EXPECT_EQ(doc.GetPathName(), earlierPath);
        // A failed save keeps the earlier path and leaves the document modified.
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(fs::symlink_status(p.target, ec).type(), targetBefore.type());
        EXPECT_EQ(fs::symlink_status(p.real, ec).type(), realBefore.type()) << "left as it was";
        if (fs::is_regular_file(realBefore)) {
            EXPECT_EQ(ReadAll(p.real), realBytesBefore);
        }
    }
    // Checked on both branches: the save leaves no extra name, temporary or otherwise.
    EXPECT_EQ(NamesUnder(dir), namesBefore) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveTargetTest, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the rights of the user who saves ----

class SaveRights : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("korvel_save_rights_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SaveRights, ReplacementKeepsTheRightsAndOwnerOfTheFileItReplaces)
{
    const fs::path path = dir / "shared.kvx";
    WriteAll(path, kOldBytes);
    // Group write plus the set-group bit, so the test sees whether the replacement carries the
    // full mode over.
    const auto rights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::group_write | fs::perms::set_gid;
    fs::permissions(path, rights);
    // The superuser saving someone's file gives it back to them.
    const bool root = ::geteuid() == 0;
    // Without the superuser, the test can only check that the save keeps the caller's own ids.
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 4321 : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << SystemText(errno);
    }
    fs::permissions(path, rights); // chown clears the set-group bit

    // SaveFileAtomically writes a string straight to a path, with no document involved.
    ASSERT_TRUE(SaveFileAtomically(path.string(), std::string("new")).Ok());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(fs::status(path).permissions(), rights);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(ReadAll(path), (Bytes{'n', 'e', 'w'}));
}

TEST_F(SaveRights, AnotherUsersFileOrFolderIsRefusedAsAPlainWriteWouldBe)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to act as another user";
    // Owned by the superuser, readable by all, in a folder everyone may write to.
    const fs::path open = dir / "open";
    fs::create_directories(open);
    // open is writable by everyone, so renaming a new file over root.kvx would be allowed; the
    // save must still refuse, because root.kvx itself grants others no write.
    fs::permissions(open, fs::perms::all);
    WriteAll(open / "root.kvx", kOldBytes);
    fs::permissions(open / "root.kvx",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // A folder only its owner may write to.
    const fs::path closed = dir / "closed";
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // dir is opened to everyone so that the unprivileged child can reach both folders.
    fs::permissions(dir, fs::perms::all);

    struct Case {
        fs::path target;
        SaveStatus expected;
    };
    const Case cases[] = {
        {open / "root.kvx", SaveStatus::PermissionDenied},  // the folder would let a rename through
        {closed / "new.kvx", SaveStatus::PermissionDenied}, // no new name in that folder
        {open / "mine.kvx", SaveStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        // A forked child drops to user and group 65534, so the test process keeps its own rights.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // nobody/nogroup
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(100);
            // The pre-save check and the save must agree. The child exits with the status value
            // itself, or with 100 or 101 for its own failures, so those two codes are read first.
            const SaveResult pre = CheckSaveTarget(c.target.string());
            const SaveResult r = SaveFileAtomically(c.target.string(), std::string("new"));
            ::_exit(pre.status == r.status ? int(r.status) : 101);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 100) << "cannot become another user";
        ASSERT_NE(WEXITSTATUS(status), 101) << "the check before saving disagrees with the save";
        EXPECT_EQ(WEXITSTATUS(status), int(c.expected));
    }
    // The refused file keeps its old bytes, and mine.kvx is the only new name.
    EXPECT_EQ(ReadAll(open / "root.kvx"), kOldBytes);
    EXPECT_EQ(NamesUnder(dir), (std::set<std::string>{"closed", "open", "open/mine.kvx", "open/root.kvx"}));
}

// ---- the check before a long job ----

TEST_F(SaveRights, CheckBeforeALongJobFindsTheRefusalsAndWritesNothing)
{
    // Each kind of target is made once: a file, a folder, a file with only the owner's read bit,
    // and a link to the first file.
    WriteAll(dir / "old.txt", kOldBytes);
    fs::create_directories(dir / "taken.txt");
    WriteAll(dir / "locked.txt", kOldBytes);
    fs::permissions(dir / "locked.txt", fs::perms::owner_read);
    fs::create_symlink("old.txt", dir / "link.txt");
    // A link to a writable file passes, the folder gives NotRegularFile, the locked file
    // ReadOnlyFile, and a path through a missing folder NoSuchFolder.
    const std::pair<std::string, SaveStatus> cases[] = {
        {"old.txt", SaveStatus::Ok},
        {"new.txt", SaveStatus::Ok},
        {"link.txt", SaveStatus::Ok},
        {"taken.txt", SaveStatus::NotRegularFile},
        {"locked.txt", SaveStatus::ReadOnlyFile},
        {"no/such.txt", SaveStatus::NoSuchFolder},
    };
    const std::set<std::string> before = NamesUnder(dir);
    for (const auto& [leaf, status] : cases) {
        EXPECT_EQ(CheckSaveTarget((dir / leaf).string()).status, status) << leaf;
        // The check alone must create nothing, which is checked after every case.
        EXPECT_EQ(NamesUnder(dir), before) << leaf;
    }
    // Nor may it change an existing file.
    EXPECT_EQ(ReadAll(dir / "old.txt"), kOldBytes);
}

} // namespace
