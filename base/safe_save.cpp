#include "base/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The kernel gives up after 40 links in one lookup; a chain that long is a cycle.
constexpr int kMaxLinkHops = 40;
// Short and fixed, so a target name of up to 255 bytes still leaves room for
// it in the same folder.
constexpr const char* kTempTemplate = ".korvel-XXXXXX";
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

SaveResult Failure(SaveStatus status, int error = 0) { return SaveResult{status, error}; }

} // namespace

SaveResult SaveResultFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return Failure(SaveStatus::PermissionDenied, error);
    case ENOSPC:
    case EDQUOT: return Failure(SaveStatus::NoSpace, error);
    case EROFS: return Failure(SaveStatus::ReadOnlyFileSystem, error);
    case ENOENT:
    case ENOTDIR: return Failure(SaveStatus::NoSuchFolder, error);
    case ENAMETOOLONG: return Failure(SaveStatus::NameTooLong, error);
    case ELOOP: return Failure(SaveStatus::TooManyLinks, error);
    case EISDIR: return Failure(SaveStatus::NotRegularFile, error);
    default: return Failure(SaveStatus::SystemError, error);
    }
}

namespace {

SaveResult FromErrno(int error) { return SaveResultFromErrno(error); }

// The name that is to be replaced, with every symbolic link on the way followed.
struct SaveTarget {
    std::string path;
    std::string folder;
    bool exists = false;
    struct stat info {};
};

SaveResult ResolveTarget(const std::string& path, SaveTarget& target)
{
    if (path.empty())
        return Failure(SaveStatus::NoSuchFolder, ENOENT);
    std::string current = path;
    for (int hop = 0;; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return FromErrno(errno);
            target.exists = false;
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            target.exists = true;
            target.info = info;
            break;
        }
        if (hop >= kMaxLinkHops)
            return Failure(SaveStatus::TooManyLinks, ELOOP);
        std::error_code ec;
        fs::path next = fs::read_symlink(fs::path(current), ec);
        if (ec)
            return FromErrno(ec.value());
        // A relative link is relative to the folder that holds the link.
        if (next.is_relative())
            next = fs::path(current).parent_path() / next;
        current = next.string();
    }
    const fs::path resolved(current);
    // "name/" names a folder: only a folder could be saved there.
    if (resolved.filename().empty())
        return Failure(SaveStatus::NotRegularFile, EISDIR);
    target.path = current;
    target.folder = resolved.has_parent_path() ? resolved.parent_path().string() : std::string(".");
    return {};
}

// What a plain write of the existing target would be refused for.
SaveResult CheckExistingFile(const SaveTarget& target)
{
    if (!S_ISREG(target.info.st_mode))
        return Failure(SaveStatus::NotRegularFile);
    // access() lets the superuser write anything; the mode bits say what the
    // file's owner meant.
    if ((target.info.st_mode & kWriteBits) == 0)
        return Failure(SaveStatus::ReadOnlyFile);
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        return FromErrno(errno);
    return {};
}

// Follows the path to the file a save would replace and refuses what a plain
// write of it would be refused for.
SaveResult ResolveWritableTarget(const std::string& path, SaveTarget& target)
{
    if (SaveResult r = ResolveTarget(path, target); !r.Ok())
        return r;
    return target.exists ? CheckExistingFile(target) : SaveResult{};
}

// The rights a new file gets from a plain write: 0666 less the umask. Read
// from /proc, because setting the umask to learn it would race with other
// threads creating files.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            unsigned mask = 0;
            if (status >> std::oct >> mask)
                return mode_t(0666 & ~mask);
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}

// Under a file-size limit (ulimit -f) the kernel kills a writer that passes it
// with SIGXFSZ unless the signal is ignored; ignored, the write fails with
// EFBIG and the save reports it like a full disk, the previous file whole and
// the temporary file removed. A handler the program installed is left alone.
void IgnoreFileSizeSignal()
{
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO)) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

SaveResult WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FromErrno(errno);
        }
        // A write that takes nothing means the device is full.
        if (n == 0)
            return Failure(SaveStatus::NoSpace, ENOSPC);
        p += n;
        size -= std::size_t(n);
    }
    return {};
}

// Gives the temporary file the rights (and owner) of the file it replaces.
SaveResult TakeOverRights(int fd, const SaveTarget& target)
{
    if (!target.exists)
        return ::fchmod(fd, NewFileMode()) == 0 ? SaveResult{} : FromErrno(errno);
    if (target.info.st_uid != ::geteuid() || target.info.st_gid != ::getegid()) {
        // Only the superuser may give a file away; everyone else keeps
        // ownership of the replacement, as a copy would.
        [[maybe_unused]] const int ignored = ::fchown(fd, target.info.st_uid, target.info.st_gid);
    }
    // After the chown, which clears the set-user and set-group bits.
    return ::fchmod(fd, target.info.st_mode & 07777) == 0 ? SaveResult{} : FromErrno(errno);
}

void SyncFolder(const std::string& folder)
{
    // The rename is durable once the folder is on the disk; a file system
    // that cannot sync folders still has the file.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string SaveFailureText(const SaveResult& result)
{
    switch (result.status) {
    case SaveStatus::Ok: return std::string();
    case SaveStatus::NotRegularFile: return "Not a regular file";
    case SaveStatus::ReadOnlyFile: return "Read-only file";
    case SaveStatus::PermissionDenied: return "Permission denied";
    case SaveStatus::NoSpace: return result.systemError == EDQUOT ? "Disk quota exceeded" : "No space left on device";
    case SaveStatus::ReadOnlyFileSystem: return "Read-only file system";
    case SaveStatus::NoSuchFolder: return "No such folder";
    case SaveStatus::NameTooLong: return "File name too long";
    case SaveStatus::TooManyLinks: return "Too many levels of symbolic links";
    case SaveStatus::SystemError: break;
    }
    if (result.systemError == EFBIG)
        return "File too large"; // a file-size limit (ulimit -f) or the file system's own
    return result.systemError != 0 ? std::string(std::strerror(result.systemError)) : std::string("Unknown error");
}

SaveResult CheckSaveTarget(const std::string& path)
{
    SaveTarget target;
    if (SaveResult r = ResolveWritableTarget(path, target); !r.Ok())
        return r;
    struct stat folder {};
    if (::stat(target.folder.c_str(), &folder) != 0)
        return FromErrno(errno);
    if (!S_ISDIR(folder.st_mode))
        return Failure(SaveStatus::NoSuchFolder, ENOTDIR);
    // The temporary file is created in the folder, so it must take new names.
    if (::faccessat(AT_FDCWD, target.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return FromErrno(errno);
    return {};
}

SaveResult SaveFileAtomically(const std::string& path, const void* data, std::size_t size, SaveDurability durability)
{
    SaveTarget target;
    if (SaveResult r = ResolveWritableTarget(path, target); !r.Ok())
        return r;

    IgnoreFileSizeSignal();
    // Beside the target, so the rename stays on one file system.
    std::string temp = (fs::path(target.folder) / kTempTemplate).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return FromErrno(errno);

    SaveResult result = WriteAll(fd, data, size);
    if (result.Ok())
        result = TakeOverRights(fd, target);
    // Some file systems only find out at fsync or close that the disk is full.
    const bool sync = durability == SaveDurability::Synced;
    if (result.Ok() && sync && ::fsync(fd) != 0)
        result = FromErrno(errno);
    // Linux releases the descriptor even when close is interrupted.
    if (::close(fd) != 0 && errno != EINTR && result.Ok())
        result = FromErrno(errno);
    if (result.Ok() && ::rename(temp.c_str(), target.path.c_str()) != 0)
        result = FromErrno(errno);
    if (!result.Ok()) {
        ::unlink(temp.c_str());
        return result;
    }
    if (sync)
        SyncFolder(target.folder);
    return result;
}

SaveResult SaveFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                              SaveDurability durability)
{
    return SaveFileAtomically(path, bytes.data(), bytes.size(), durability);
}

SaveResult SaveFileAtomically(const std::string& path, const std::string& text, SaveDurability durability)
{
    return SaveFileAtomically(path, text.data(), text.size(), durability);
}
