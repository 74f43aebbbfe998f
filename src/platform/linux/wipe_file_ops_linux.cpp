#include "platform/wipe_file_ops.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace oblivo {

namespace {

class PosixWipeFileOps final : public WipeFileOps {
public:
    bool queryFreeSpace(const std::string &root, FreeSpace &space) override
    {
        struct statvfs st {};
        if (::statvfs(root.c_str(), &st) != 0)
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
        const int fd = ::openat(int(dir), name.c_str(),
                                O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            error = -errno;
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
        const int maxIov = std::min(IOV_MAX, 1024);
        std::vector<iovec> iov(static_cast<std::size_t>(maxIov));
        int64_t done = 0;
        while (done < length) {
            // Offsets inside the repeated pattern stay aligned with the chunk.
            int64_t pos = done;
            int count = 0;
            int64_t batch = 0;
            while (count < maxIov && pos < length) {
                const int64_t inChunk = pos % chunkSize;
                const int64_t n = std::min<int64_t>(chunkSize - inChunk, length - pos);
                iov[std::size_t(count)].iov_base = const_cast<uint8_t *>(chunk + inChunk);
                iov[std::size_t(count)].iov_len = std::size_t(n);
                ++count;
                pos += n;
                batch += n;
            }
            const ssize_t n = ::pwritev(int(file), iov.data(), count, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return done > 0 ? done : -errno;
            }
            if (n == 0)
                return done > 0 ? done : -ENOSPC;
            done += n;
            if (n < batch) {
                // A short write: one more try tells a full volume from a passing limit.
                continue;
            }
        }
        return done;
    }

    int flush(FileHandle file) override { return ::fdatasync(int(file)) == 0 ? 0 : -errno; }

    void close(FileHandle handle) override
    {
        if (handle >= 0)
            ::close(int(handle));
    }

    std::vector<std::string> listFiles(FileHandle dir) override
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
            if (::fstatat(int(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                continue;
            names.emplace_back(e->d_name);
        }
        ::closedir(d);
        return names;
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
    return code == -ENOSPC || code == -EDQUOT || code == -EFBIG;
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
