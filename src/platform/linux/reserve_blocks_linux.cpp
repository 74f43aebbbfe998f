// ext2/3/4: the block bitmap read with libext2fs through the block device, once frozen
// while the fill's files stand and once unmounted, when the free blocks are written.
#include "platform/reserve_blocks.h"
#include "platform/linux/mount_line.h"

#include <ext2fs/ext2fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace oblivo {

namespace {

constexpr long kExtMagic = 0xEF53;
constexpr int64_t kWriteSpan = 1 << 20;

using Status = ReserveResult::Status;

ReserveResult ending(Status status, std::string message)
{
    ReserveResult r;
    r.status = status;
    r.message = std::move(message);
    return r;
}

std::string errnoText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

std::string ext2Text(const std::string &what, errcode_t code)
{
    return what + ": " + error_message(code);
}

// The device node of a block device number, by its kernel name.
std::string deviceNodeOf(uint64_t number)
{
    const std::string uevent = "/sys/dev/block/" + std::to_string(major(number)) + ":"
        + std::to_string(minor(number)) + "/uevent";
    std::ifstream in(uevent);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("DEVNAME=", 0) == 0 && line.find("..") == std::string::npos)
            return "/dev/" + line.substr(8);
    }
    return {};
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Thaws on every way out, also when the writing failed or was stopped.
class Frozen {
public:
    explicit Frozen(int fd) : m_fd(fd) {}
    ~Frozen() { thaw(); }
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;
    int freeze()
    {
        if (::ioctl(m_fd, FIFREEZE, 0) != 0)
            return errno;
        m_frozen = true;
        m_since = std::chrono::steady_clock::now();
        return 0;
    }
    void thaw()
    {
        if (!m_frozen)
            return;
        ::ioctl(m_fd, FITHAW, 0);
        m_frozen = false;
        m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_since).count();
    }
    double seconds() const { return m_seconds; }

private:
    int m_fd;
    bool m_frozen = false;
    std::chrono::steady_clock::time_point m_since;
    double m_seconds = 0;
};

struct Ext2Closer {
    void operator()(ext2_filsys fs) const { ext2fs_close_free(&fs); }
};
using Ext2 = std::unique_ptr<struct struct_ext2_filsys, Ext2Closer>;

struct Collecting {
    std::vector<uint64_t> *blocks;
    bool all; // every block, else only the mapping blocks
};

int collectBlock(ext2_filsys, blk64_t *block, e2_blkcnt_t count, blk64_t, int, void *data)
{
    auto *c = static_cast<Collecting *>(data);
    if (c->all || count < 0)
        c->blocks->push_back(*block);
    return 0;
}

int collectEntry(ext2_ino_t, int, ext2_dir_entry *entry, int, int, char *, void *data)
{
    const int length = ext2fs_dirent_name_len(entry);
    const bool dots = (length == 1 && entry->name[0] == '.') || (length == 2 && entry->name[0] == '.' && entry->name[1] == '.');
    if (entry->inode != 0 && !dots)
        static_cast<std::vector<ext2_ino_t> *>(data)->push_back(entry->inode);
    return 0;
}

// The directory's blocks, and the mapping blocks of the regular files in it.
errcode_t collectDirectory(ext2_filsys fs, const std::string &name, std::vector<uint64_t> &blocks)
{
    ext2_ino_t dir = 0;
    if (ext2fs_lookup(fs, EXT2_ROOT_INO, name.c_str(), int(name.size()), nullptr, &dir) != 0)
        return 0; // no such directory: nothing to remember
    Collecting all{&blocks, true};
    if (const errcode_t rc = ext2fs_block_iterate3(fs, dir, BLOCK_FLAG_READ_ONLY, nullptr, collectBlock, &all))
        return rc;
    std::vector<ext2_ino_t> files;
    if (const errcode_t rc = ext2fs_dir_iterate2(fs, dir, 0, nullptr, collectEntry, &files))
        return rc;
    Collecting mapping{&blocks, false};
    for (const ext2_ino_t ino : files) {
        ext2_inode inode {};
        if (ext2fs_read_inode(fs, ino, &inode) != 0 || !LINUX_S_ISREG(inode.i_mode))
            continue;
        if (const errcode_t rc = ext2fs_block_iterate3(fs, ino, BLOCK_FLAG_READ_ONLY, nullptr, collectBlock, &mapping))
            return rc;
    }
    return 0;
}

// The free blocks: all of them, or those of only.
std::vector<uint64_t> freeBlocks(ext2_filsys fs, const std::vector<uint64_t> *only)
{
    std::vector<uint64_t> blocks;
    const blk64_t first = fs->super->s_first_data_block;
    const blk64_t end = ext2fs_blocks_count(fs->super); // one past the last
    if (only) {
        for (const uint64_t b : *only)
            if (b >= first && b < end && !ext2fs_test_block_bitmap2(fs->block_map, b))
                blocks.push_back(b);
        std::sort(blocks.begin(), blocks.end());
        blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
        return blocks;
    }
    blk64_t at = first;
    while (at < end) {
        blk64_t zero = 0;
        if (ext2fs_find_first_zero_block_bitmap2(fs->block_map, at, end - 1, &zero) != 0)
            break; // nothing free from here on
        blk64_t used = end;
        if (zero < end - 1) {
            blk64_t set = 0;
            if (ext2fs_find_first_set_block_bitmap2(fs->block_map, zero + 1, end - 1, &set) == 0)
                used = set;
        }
        for (blk64_t b = zero; b < used; ++b)
            blocks.push_back(b);
        at = used;
    }
    return blocks;
}

// The block device of the pinned number, checked after opening.
ReserveResult openDevice(uint64_t pinned, int flags, Fd &device, std::string &node)
{
    node = deviceNodeOf(pinned);
    if (node.empty())
        return ending(Status::Refused, "the chosen volume's block device cannot be found");
    const int fd = ::open(node.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return ending(Status::Failed, errnoText("Cannot open " + node, errno));
    device.reset(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || uint64_t(st.st_rdev) != pinned)
        return ending(Status::Refused, node + " is not the chosen volume's device");
    return ending(Status::Done, {});
}

// libext2fs reads through our descriptor, so it reads what we checked.
ReserveResult openExt(const Fd &device, Ext2 &fs)
{
    const std::string viaFd = "/proc/self/fd/" + std::to_string(device.get());
    ext2_filsys raw = nullptr;
    if (const errcode_t rc = ext2fs_open2(viaFd.c_str(), nullptr, EXT2_FLAG_64BITS, 0, 0, unix_io_manager, &raw))
        return ending(Status::Failed, ext2Text("Cannot read the file system", rc));
    fs.reset(raw);
    int sectorSize = 512;
    uint64_t deviceBytes = 0;
    if (::ioctl(device.get(), BLKSSZGET, &sectorSize) != 0 || ::ioctl(device.get(), BLKGETSIZE64, &deviceBytes) != 0)
        return ending(Status::Failed, errnoText("Cannot ask the device its geometry", errno));
    const int64_t blockSize = EXT2_BLOCK_SIZE(fs->super);
    if (blockSize % sectorSize != 0 || blockSize < 1024
        || ext2fs_blocks_count(fs->super) > deviceBytes / uint64_t(blockSize))
        return ending(Status::Refused, "the file system does not fit its device");
    if (const errcode_t rc = ext2fs_read_block_bitmap(fs.get()))
        return ending(Status::Failed, ext2Text("Cannot read the block bitmap", rc));
    return ending(Status::Done, {});
}

// Every pass to every block of the sorted list, each pass flushed.
ReserveResult writePasses(const ReserveRequest &request, int fd, const std::vector<uint64_t> &blocks, int64_t blockSize)
{
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> buffer(static_cast<uint8_t *>(std::aligned_alloc(4096, kWriteSpan)));
    if (!buffer || request.patternSize <= 0)
        return ending(Status::Failed, "no memory for the pattern");
    for (const uint8_t *pass : request.passes) {
        for (int64_t at = 0; at < kWriteSpan; at += request.patternSize)
            std::memcpy(buffer.get() + at, pass, size_t(std::min<int64_t>(request.patternSize, kWriteSpan - at)));
        for (size_t i = 0; i < blocks.size();) {
            if (request.stopRequested && request.stopRequested())
                return ending(Status::Stopped, "stopped");
            // One run of neighbouring blocks, at most one buffer long.
            size_t n = 1;
            while (i + n < blocks.size() && blocks[i + n] == blocks[i] + n && int64_t(n + 1) * blockSize <= kWriteSpan)
                ++n;
            const int64_t length = int64_t(n) * blockSize;
            ssize_t w;
            do
                w = ::pwrite(fd, buffer.get(), size_t(length), off_t(int64_t(blocks[i]) * blockSize));
            while (w < 0 && errno == EINTR);
            if (w != length)
                return ending(Status::Failed, errnoText("Write error on the device", w < 0 ? errno : EIO));
            i += n;
        }
        if (::fdatasync(fd) != 0)
            return ending(Status::Failed, errnoText("Write error on the device", errno));
    }
    return ending(Status::Done, {});
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class Ext2ReserveWriter final : public ReserveBlockWriter {
public:
    ReserveResult survey(const ReserveRequest &request) override
    {
        const int root = int(request.root);
        struct statfs fsInfo {};
        if (root < 0 || ::fstatfs(root, &fsInfo) != 0)
            return ending(Status::Failed, errnoText("The volume's root cannot be asked", errno));
        if (fsInfo.f_type != kExtMagic)
            return ending(Status::NotApplicable, "not an ext2/3/4 file system");
        struct stat rootStat {};
        if (::fstat(root, &rootStat) != 0)
            return ending(Status::Failed, errnoText("The volume's root cannot be asked", errno));
        if (request.pinnedDevice == 0 || uint64_t(rootStat.st_dev) != request.pinnedDevice)
            return ending(Status::Refused, "the mounted volume is not the one chosen");
        Fd device;
        std::string node;
        if (ReserveResult r = openDevice(request.pinnedDevice, O_RDONLY, device, node); r.status != Status::Done)
            return r;

        Frozen frozen(root);
        if (const int e = frozen.freeze())
            return ending(Status::Failed, errnoText("Cannot freeze the file system", e));
        Ext2 fs;
        if (ReserveResult r = openExt(device, fs); r.status != Status::Done)
            return r;
        ReserveResult result;
        result.blockSize = EXT2_BLOCK_SIZE(fs->super);
        const uint64_t total = ext2fs_blocks_count(fs->super);
        if (double(ext2fs_free_blocks_count(fs->super)) > request.maxFreeShare * double(total))
            return ending(Status::Failed, "the fill left " + std::to_string(ext2fs_free_blocks_count(fs->super))
                                              + " blocks free, more than a reserve");
        result.blocks = freeBlocks(fs.get(), nullptr);
        if (!request.collectDir.empty()) {
            if (const errcode_t rc = collectDirectory(fs.get(), request.collectDir, result.blocks))
                return ending(Status::Failed, ext2Text("Cannot read " + request.collectDir, rc));
        }
        fs.reset();
        frozen.thaw();
        result.status = Status::Done;
        result.seconds = frozen.seconds();
        return result;
    }

    ReserveResult writeFree(const ReserveRequest &request, const std::vector<uint64_t> &blocks) override
    {
        if (request.pinnedDevice == 0)
            return ending(Status::Refused, "the volume is not pinned");
        MountLine mount;
        const int mounts = mountLinesOf(request.pinnedDevice, request.mountPoint, mount);
        if (mount.type.empty())
            return ending(Status::Refused, "the chosen volume is no longer mounted at " + request.mountPoint);
        if (mounts != 1)
            return ending(Status::Failed, "the volume is mounted in more than one place");
        struct stat at {};
        if (::stat(request.mountPoint.c_str(), &at) != 0 || uint64_t(at.st_dev) != request.pinnedDevice)
            return ending(Status::Refused, "the mounted volume is not the one chosen");

        const auto since = std::chrono::steady_clock::now();
        ::sync();
        if (::umount2(request.mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0)
            return ending(Status::Failed, errnoText("Cannot unmount " + request.mountPoint, errno));
        ReserveResult result = writeUnmounted(request, blocks);
        // Mounted again as it was, whatever happened above.
        if (::mount(mount.source.c_str(), request.mountPoint.c_str(), mount.type.c_str(), mount.flags,
                    mount.superOptions.empty() ? nullptr : mount.superOptions.c_str())
            != 0) {
            const int e = errno;
            return ending(Status::Failed, errnoText("Cannot mount " + mount.source + " at " + request.mountPoint + " again", e));
        }
        result.seconds = secondsSince(since);
        return result;
    }

private:
    ReserveResult writeUnmounted(const ReserveRequest &request, const std::vector<uint64_t> &blocks)
    {
        // Exclusive: nobody mounts it while we write.
        Fd device;
        std::string node;
        if (ReserveResult r = openDevice(request.pinnedDevice, O_RDWR | O_EXCL | O_DIRECT, device, node); r.status != Status::Done)
            return r;
        Ext2 fs;
        if (ReserveResult r = openExt(device, fs); r.status != Status::Done)
            return r;
        const int64_t blockSize = EXT2_BLOCK_SIZE(fs->super);
        const std::vector<uint64_t> chosen = freeBlocks(fs.get(), &blocks);
        fs.reset();
        ReserveResult result = writePasses(request, device.get(), chosen, blockSize);
        if (result.status == Status::Done) {
            result.blocksWritten = int64_t(chosen.size());
            result.blockSize = blockSize;
        }
        return result;
    }
};

} // namespace

ReserveBlockWriter &systemReserveBlockWriter()
{
    static Ext2ReserveWriter writer;
    return writer;
}

} // namespace oblivo
