#include "platform/wipe_file_ops.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace oblivo {

namespace {

// O_DIRECT wants the buffer, the offset and the length aligned to the logical block
// size; 4096 covers the devices met in practice, and a refusal falls back to the cache.
constexpr int64_t kDirectAlign = 4096;

bool isDirect(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT) != 0;
}

// The errno of a failed write or create, as a negative code. The FAT driver in user space
// answers "operation not permitted" when it has no cluster left; the kernel never says
// that of a file we opened for writing, so on a FUSE volume it means full.
int writeFailure(int fd, int err)
{
    struct statfs st {};
    if (err == EPERM && ::fstatfs(fd, &st) == 0 && st.f_type == FUSE_SUPER_MAGIC)
        return -ENOSPC;
    return -err;
}

void clearDirect(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
}

// The chunk repeated over one aligned buffer, kept per thread and refreshed when the
// pattern changes: a few large segments per call instead of a thousand small ones,
// which FUSE file systems split into far more requests.
constexpr int64_t kRepeatBytes = 4 << 20;

const uint8_t *repeatedCopy(const uint8_t *chunk, int chunkSize)
{
    struct Buffer {
        uint8_t *data = nullptr;
        int chunkSize = 0;
        ~Buffer() { std::free(data); }
    };
    thread_local Buffer buffer;
    if (kRepeatBytes % chunkSize != 0)
        return nullptr;
    if (!buffer.data) {
        buffer.data = static_cast<uint8_t *>(std::aligned_alloc(kDirectAlign, std::size_t(kRepeatBytes)));
        if (!buffer.data)
            return nullptr;
    }
    if (buffer.chunkSize != chunkSize || std::memcmp(buffer.data, chunk, std::size_t(chunkSize)) != 0) {
        for (int64_t at = 0; at < kRepeatBytes; at += chunkSize)
            std::memcpy(buffer.data + at, chunk, std::size_t(chunkSize));
        buffer.chunkSize = chunkSize;
    }
    return buffer.data;
}

class PosixWipeFileOps final : public WipeFileOps {
public:
    // The names in dir (not . and ..) whose own stat, links not followed, passes keep.
    template <typename Keep>
    static std::vector<std::string> entriesOf(FileHandle dir, Keep keep)
    {
        std::vector<std::string> names;
        const int fd = ::openat(int(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return names;
        DIR *d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return names;
        }
        while (dirent *e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st {};
            if (::fstatat(int(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && keep(st))
                names.emplace_back(e->d_name);
        }
        ::closedir(d);
        return names;
    }

    bool queryFreeSpace(FileHandle dir, FreeSpace &space) override
    {
        struct statvfs st {};
        if (::fstatvfs(int(dir), &st) != 0)
            return false;
        const int64_t unit = int64_t(st.f_frsize ? st.f_frsize : st.f_bsize);
        space.totalSize = int64_t(st.f_blocks) * unit;
        space.totalFree = int64_t(st.f_bfree) * unit;
        // Root may also write the blocks reserved for root; leaving them out would
        // leave them unwiped.
        space.available = ::geteuid() == 0 ? space.totalFree : int64_t(st.f_bavail) * unit;
        return true;
    }

    FileHandle openRoot(const std::string &root, int &error) override
    {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        error = fd < 0 ? -errno : 0;
        return fd;
    }

    bool identify(FileHandle handle, FileIdentity &id) override
    {
        struct stat st {};
        if (::fstat(int(handle), &st) != 0)
            return false;
        id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
        return true;
    }

    bool identifyPath(const std::string &path, FileIdentity &id) override
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
        return true;
    }

    int makeDirectory(FileHandle dir, const std::string &name) override
    {
        if (::mkdirat(int(dir), name.c_str(), 0700) == 0)
            return 0;
        if (errno != EEXIST)
            return -errno;
        struct stat st {};
        if (::fstatat(int(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return -errno;
        return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
    }

    FileHandle openDirectory(FileHandle dir, const std::string &name, int &error) override
    {
        const int fd = ::openat(int(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        error = fd < 0 ? -errno : 0;
        return fd;
    }

    FileHandle createFile(FileHandle dir, const std::string &name, int &error) override
    {
        const int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
        int fd = ::openat(int(dir), name.c_str(), flags | O_DIRECT, 0600);
        if (fd < 0 && errno == EINVAL) // the file system takes no direct I/O
            fd = ::openat(int(dir), name.c_str(), flags, 0600);
        if (fd < 0) {
            error = writeFailure(int(dir), errno);
            return kNoHandle;
        }
        // A FIFO or device under that name is not ours to write into.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            error = -EINVAL;
            return kNoHandle;
        }
        error = 0;
        return fd;
    }

    void setHiddenArchive(FileHandle file) override
    {
        // ntfs-3g exposes the NTFS attribute word; other file systems have none.
        const uint32_t attributes = 0x22;
        const unsigned char be[4] = {0, 0, 0, static_cast<unsigned char>(attributes)};
        ::fsetxattr(int(file), "system.ntfs_attrib_be", be, sizeof be, 0);
    }

    int64_t writeRepeated(FileHandle file, const uint8_t *chunk, int chunkSize, int64_t offset,
                          int64_t length) override
    {
        const int fd = int(file);
        // The source is either the repeated buffer (span kRepeatBytes) or the chunk itself.
        const uint8_t *source = repeatedCopy(chunk, chunkSize);
        int64_t span = source ? kRepeatBytes : chunkSize;
        if (!source)
            source = chunk;
        if (isDirect(fd)) {
            const bool aligned = offset % kDirectAlign == 0 && length % kDirectAlign == 0
                && chunkSize % kDirectAlign == 0 && reinterpret_cast<uintptr_t>(source) % kDirectAlign == 0;
            if (!aligned)
                clearDirect(fd);
        }
        const int maxIov = std::min(IOV_MAX, 1024);
        std::vector<iovec> iov(static_cast<std::size_t>(maxIov));
        int64_t done = 0;
        while (done < length) {
            // Offsets inside the repeated pattern stay aligned with the file's chunks.
            int64_t pos = done;
            int count = 0;
            while (count < maxIov && pos < length && pos - done < (64ll << 20)) {
                const int64_t inSpan = (offset + pos) % chunkSize;
                const int64_t n = std::min<int64_t>(span - inSpan, length - pos);
                iov[std::size_t(count)].iov_base = const_cast<uint8_t *>(source + inSpan);
                iov[std::size_t(count)].iov_len = std::size_t(n);
                ++count;
                pos += n;
            }
            const ssize_t n = ::pwritev(fd, iov.data(), count, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int code = writeFailure(fd, errno);
                if (isDirect(fd) && (code == -EINVAL || isVolumeFull(code))) {
                    // Refused, or the last blocks: the cache path fills what is left in
                    // smaller pieces and tells a full volume apart.
                    clearDirect(fd);
                    continue;
                }
                return done > 0 ? done : code;
            }
            if (n == 0)
                return done > 0 ? done : -ENOSPC;
            done += n;
            if (done % kDirectAlign != 0 && isDirect(fd))
                clearDirect(fd);
            // A short write goes round again: one more try tells a full volume from a
            // passing limit.
        }
        return done;
    }

    int flush(FileHandle file) override { return ::fdatasync(int(file)) == 0 ? 0 : writeFailure(int(file), errno); }

    bool writesReachDevice(FileHandle file) override
    {
        // Direct I/O through FUSE ends in the driver process, which writes through the
        // block device's cache.
        struct statfs st {};
        return isDirect(int(file)) && ::fstatfs(int(file), &st) == 0 && st.f_type != FUSE_SUPER_MAGIC;
    }

    void close(FileHandle handle) override
    {
        if (handle >= 0)
            ::close(int(handle));
    }

    std::vector<std::string> listFiles(FileHandle dir) override
    {
        return entriesOf(dir, [](const struct stat &st) { return !S_ISDIR(st.st_mode); });
    }

    bool keepsRecordsOnDisk(FileHandle root) override
    {
        struct statfs st {};
        return ::fstatfs(int(root), &st) == 0 && st.f_type != TMPFS_MAGIC && st.f_type != RAMFS_MAGIC;
    }

    std::vector<std::string> listDirectories(FileHandle dir) override
    {
        // Only directories of this volume: a mount below it is another volume.
        struct stat self {};
        if (::fstat(int(dir), &self) != 0)
            return {};
        return entriesOf(dir, [&self](const struct stat &st) { return S_ISDIR(st.st_mode) && st.st_dev == self.st_dev; });
    }

    int createEntry(FileHandle dir, const std::string &name) override
    {
        const int fd = ::openat(int(dir), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return writeFailure(int(dir), errno);
        ::close(fd);
        return 0;
    }

    int removeFile(FileHandle dir, const std::string &name) override
    {
        return ::unlinkat(int(dir), name.c_str(), 0) == 0 ? 0 : -errno;
    }

    int removeDirectory(FileHandle dir, const std::string &name) override
    {
        return ::unlinkat(int(dir), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
    }
};

} // namespace

bool WipeFileOps::isVolumeFull(int code)
{
    return code == -ENOSPC || code == -EDQUOT;
}

bool WipeFileOps::isFileTooBig(int code)
{
    return code == -EFBIG;
}

std::string WipeFileOps::errorText(int code)
{
    return std::strerror(-code);
}

WipeFileOps &systemWipeFileOps()
{
    static PosixWipeFileOps ops;
    return ops;
}

} // namespace oblivo
