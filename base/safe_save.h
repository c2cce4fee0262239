#pragma once
// The one way every file of the programs is saved: documents, build files,
// service reports, PDF exports and the simulator's state dump. The bytes go
// to a temporary file beside the target, are flushed to the disk and renamed
// over the target, so a failure at any step leaves the previous file whole.
//
// Only a regular file is replaced. A device node, FIFO, socket or folder of
// that name is refused and left alone (a rename would put a plain file in
// place of /dev/null). A symbolic link is followed: the file it points to is
// replaced and the link stays. A file whose write bits are all clear is
// refused as a plain write by its owner would be, also for the superuser,
// for whom access() allows everything. The replacement keeps the previous
// file's access rights and, where the process may set them, its owner.
//
// Paths are UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class SaveStatus {
    Ok,
    NotRegularFile,     // the target is a folder, device node, FIFO or socket
    ReadOnlyFile,       // the target's write bits are all clear
    PermissionDenied,   // the file or its folder may not be written (EACCES, EPERM)
    NoSpace,            // the file system or the user's quota is full (ENOSPC, EDQUOT)
    ReadOnlyFileSystem, // EROFS
    NoSuchFolder,       // the folder does not exist or a part of the path is a file
    NameTooLong,        // ENAMETOOLONG
    TooManyLinks,       // a cycle of symbolic links (ELOOP)
    SystemError,        // any other failure; systemError holds its errno
};

struct SaveResult {
    SaveStatus status = SaveStatus::Ok;
    int systemError = 0; // the errno behind the status, 0 where none was involved

    bool Ok() const { return status == SaveStatus::Ok; }
};

// The reason in the words the system uses ("No space left on device"), as a
// sentence without a final full stop, for the line after a save message.
std::string SaveFailureText(const SaveResult& result);

// The status of a failed system call's errno, for files written in other
// ways than a save (appended logs).
SaveResult SaveResultFromErrno(int error);

// Everything that can be known without writing: the target (after following
// symbolic links) is a regular file that may be written or does not exist
// yet, and its folder takes new files. A program that would spend time before
// saving (polling a unit) asks first.
SaveResult CheckSaveTarget(const std::string& path);

// Whether a save waits until the bytes are on the disk. A file a user keeps
// must survive a power cut right after the save; a file rewritten after every
// frame and read only while the program runs (the simulator's state) must
// not add a disk flush to each reply.
enum class SaveDurability {
    Synced,
    Unsynced,
};

// Writes size bytes to path through a temporary file and a rename.
SaveResult SaveFileAtomically(const std::string& path, const void* data, std::size_t size,
                              SaveDurability durability = SaveDurability::Synced);
SaveResult SaveFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                              SaveDurability durability = SaveDurability::Synced);
SaveResult SaveFileAtomically(const std::string& path, const std::string& text,
                              SaveDurability durability = SaveDurability::Synced);
