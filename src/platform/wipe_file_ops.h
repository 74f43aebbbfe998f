#pragma once
// File work of the free-space fill, behind a small interface so that tests can put a
// failing disk under the worker. Realisations use the OS API only (no Qt).
//
// Every name is opened relative to a directory handle and without following symbolic
// links, so a link planted on the volume cannot redirect the wipe elsewhere.
#include <cstdint>
#include <string>
#include <vector>

namespace oblivo {

using FileHandle = intptr_t;
constexpr FileHandle kNoHandle = -1;

// Which file system object a handle or path is: st_dev and st_ino on Linux.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

struct FreeSpace {
    int64_t available = 0; // free bytes the caller may write
    int64_t totalFree = 0;
    int64_t totalSize = 0;
};

// Results: 0 or a byte count on success, a negative errno-style code on failure.
class WipeFileOps {
public:
    virtual ~WipeFileOps() = default;

    // Free space of the volume that holds dir, asked through the handle, so a volume
    // unmounted under the fill is not confused with whatever is now at its path.
    virtual bool queryFreeSpace(FileHandle dir, FreeSpace &space) = 0;

    virtual FileHandle openRoot(const std::string &root, int &error) = 0;
    virtual bool identify(FileHandle handle, FileIdentity &id) = 0;
    // What path names now (following links, as a user's path would); false when nothing.
    virtual bool identifyPath(const std::string &path, FileIdentity &id) = 0;
    // Creates name in dir; an existing one counts as success only if it is a real directory.
    virtual int makeDirectory(FileHandle dir, const std::string &name) = 0;
    virtual FileHandle openDirectory(FileHandle dir, const std::string &name, int &error) = 0;
    // Creates or truncates a regular file for reading and writing, exclusively ours.
    // Writes bypass the page cache where the file system allows it.
    virtual FileHandle createFile(FileHandle dir, const std::string &name, int &error) = 0;
    // Hidden plus archive where the file system keeps such attributes; best effort.
    virtual void setHiddenArchive(FileHandle file) = 0;

    // Writes length bytes at offset, taken from chunk (chunkSize bytes) over and over, in
    // step with the file's chunks: file position p gets byte p % chunkSize.
    // Returns the bytes written (less than length only when the volume is full), or a
    // negative code when nothing could be written.
    virtual int64_t writeRepeated(FileHandle file, const uint8_t *chunk, int chunkSize,
                                  int64_t offset, int64_t length) = 0;
    virtual int flush(FileHandle file) = 0;
    // True while the file's writes reach the block device before they return (direct I/O
    // to a kernel file system): what was written needs no flush to be counted, and none
    // waits in a cache. False where a cache or a driver in user space sits between.
    virtual bool writesReachDevice(FileHandle file)
    {
        (void)file;
        return false;
    }
    virtual void close(FileHandle handle) = 0;

    // Names of the entries of dir that are not directories.
    virtual std::vector<std::string> listFiles(FileHandle dir) = 0;
    virtual int removeFile(FileHandle dir, const std::string &name) = 0;
    virtual int removeDirectory(FileHandle dir, const std::string &name) = 0;

    // For reusing the free entries of directories; where a system has no realisation,
    // nothing is listed and nothing created.
    static constexpr int kNotSupported = -100000;
    // True when the volume keeps directories and file records on a disk, where deleted
    // names and small contents stay until they are overwritten (not so in memory).
    virtual bool keepsRecordsOnDisk(FileHandle root)
    {
        (void)root;
        return false;
    }
    // Names of the real subdirectories of dir on the same volume (no links, no mounts).
    virtual std::vector<std::string> listDirectories(FileHandle dir)
    {
        (void)dir;
        return {};
    }
    // Creates an empty file under a name that must not exist yet, and closes it.
    virtual int createEntry(FileHandle dir, const std::string &name)
    {
        (void)dir;
        (void)name;
        return kNotSupported;
    }

    // True when the code means "no space left" (the normal end of a fill).
    static bool isVolumeFull(int code);
    // True when the code means "the file cannot grow further" (the next file goes on).
    static bool isFileTooBig(int code);
    static std::string errorText(int code);
};

// The operating system's realisation.
WipeFileOps &systemWipeFileOps();

} // namespace oblivo
