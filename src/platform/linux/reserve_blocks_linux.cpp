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
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace oblivo {

namespace {

// The statfs f_type value shared by ext2, ext3 and ext4.
constexpr long kExtMagic = 0xEF53;
// 1 MiB: the size of the pattern buffer and of the largest single write.
constexpr int64_t kWriteSpan = 1 << 20;
// The temporary directory at the volume root that cycleJournal creates and removes.
const char kJournalDir[] = "$oblivo.jnl";

using Status = ReserveResult::Status;

// Builds a result that carries only the status and message; every other field keeps its default.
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
    // The uevent file names the kernel device; for example, DEVNAME=sdb1 gives /dev/sdb1.
    const std::string uevent = "/sys/dev/block/" + std::to_string(major(number)) + ":"
        + std::to_string(minor(number)) + "/uevent";
    std::ifstream in(uevent);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test. A name containing ".." is rejected, so the path
        // stays under /dev.
        if (line.rfind("DEVNAME=", 0) == 0 && line.find("..") == std::string::npos)
            return "/dev/" + line.substr(8);
    }
    return {};
}

// Owns one descriptor and closes it on destruction. It cannot be copied; reset closes the previous
// descriptor before taking the new one.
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
    // Does not own the descriptor; it only freezes and thaws the file system through it.
    explicit Frozen(int fd) : m_fd(fd) {}
    ~Frozen() { thaw(); }
    Frozen(const Frozen &) = delete;
    Frozen &operator=(const Frozen &) = delete;
    int freeze()
    {
        // Returns the positive errno on failure and 0 on success.
        if (::ioctl(m_fd, FIFREEZE, 0) != 0)
            return errno;
        m_frozen = true;
        m_since = std::chrono::steady_clock::now();
        return 0;
    }
    void thaw()
    {
        // Safe to call twice; the second call returns at once. seconds() reports how long the
        // freeze lasted.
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
    // Lets an Ext2 pointer close and free the libext2fs handle when it is reset or destroyed.
    void operator()(ext2_filsys fs) const { ext2fs_close_free(&fs); }
};
using Ext2 = std::unique_ptr<struct struct_ext2_filsys, Ext2Closer>;

// The state collectBlock receives through its void pointer.
struct Collecting {
    std::vector<uint64_t> *blocks;
    bool all; // every block, else only the mapping blocks
};

int collectBlock(ext2_filsys, blk64_t *block, e2_blkcnt_t count, blk64_t, int, void *data)
{
    auto *c = static_cast<Collecting *>(data);
    // libext2fs reports blocks that hold the file's mapping with a negative block count. Data
    // blocks have counts of 0 and up, so all=false keeps only mapping blocks. Returning 0
    // continues the walk and changes nothing.
    if (c->all || count < 0)
        c->blocks->push_back(*block);
    return 0;
}

int collectEntry(ext2_ino_t, int, ext2_dir_entry *entry, int, int, char *, void *data)
{
    const int length = ext2fs_dirent_name_len(entry);
    const bool dots = (length == 1 && entry->name[0] == '.') || (length == 2 && entry->name[0] == '.' && entry->name[1] == '.');
    // Entries with inode 0 are unused slots; "." and ".." are skipped so the walk does not reach
    // the directory itself or its parent.
    if (entry->inode != 0 && !dots)
        static_cast<std::vector<ext2_ino_t> *>(data)->push_back(entry->inode);
    return 0;
}

// The directory's blocks, and the mapping blocks of the regular files in it.
errcode_t collectDirectory(ext2_filsys fs, const std::string &name, std::vector<uint64_t> &blocks)
{
    ext2_ino_t dir = 0;
    // Looks only in the root directory. A missing directory returns 0, meaning success with
    // nothing added.
    if (ext2fs_lookup(fs, EXT2_ROOT_INO, name.c_str(), int(name.size()), nullptr, &dir) != 0)
        return 0; // no such directory: nothing to remember
    Collecting all{&blocks, true};
    // First the directory's own blocks, both data and mapping, then its entries.
    if (const errcode_t rc = ext2fs_block_iterate3(fs, dir, BLOCK_FLAG_READ_ONLY, nullptr, collectBlock, &all))
        return rc;
    std::vector<ext2_ino_t> files;
    if (const errcode_t rc = ext2fs_dir_iterate2(fs, dir, 0, nullptr, collectEntry, &files))
        return rc;
    Collecting mapping{&blocks, false};
    for (const ext2_ino_t ino : files) {
        ext2_inode inode {};
        // Entries whose inode cannot be read, and any that are not regular files, are skipped.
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
    // Blocks before s_first_data_block, such as block 0 on a volume with 1 KiB blocks, are never
    // reported.
    const blk64_t first = fs->super->s_first_data_block;
    const blk64_t end = ext2fs_blocks_count(fs->super); // one past the last
    if (only) {
        // Keeps only listed blocks that are in range and free in the bitmap now. Sorting and
        // deduplicating follow because the list can name a block more than once.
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
        // Walks runs instead of single bits. For example, with blocks 100 to 149 free and 150 in
        // use, zero is 100 and set is 150, blocks 100 to 149 are pushed, and the scan goes on from
        // 150.
        if (ext2fs_find_first_zero_block_bitmap2(fs->block_map, at, end - 1, &zero) != 0)
            break; // nothing free from here on
        blk64_t used = end;
        // When the first free block is the last block, no set block can follow it, and used stays
        // end.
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
    // The node is found again from the pinned device number rather than from a path.
    node = deviceNodeOf(pinned);
    if (node.empty())
        return ending(Status::Refused, "the chosen volume's block device cannot be found");
    // O_NOFOLLOW makes the open fail if the node is a symbolic link.
    const int fd = ::open(node.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return ending(Status::Failed, errnoText("Cannot open " + node, errno));
    device.reset(fd);
    struct stat st {};
    // fstat on the open descriptor checks that it is a block device with the pinned number. A node
    // replaced between lookup and open is refused.
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || uint64_t(st.st_rdev) != pinned)
        return ending(Status::Refused, node + " is not the chosen volume's device");
    return ending(Status::Done, {});
}

// libext2fs reads through our descriptor, so it reads what we checked.
ReserveResult openExt(const Fd &device, Ext2 &fs)
{
    // The /proc/self/fd path makes libext2fs open the same device this descriptor has open.
    const std::string viaFd = "/proc/self/fd/" + std::to_string(device.get());
    ext2_filsys raw = nullptr;
    // Opened without a read-write flag. EXT2_FLAG_64BITS allows 64-bit block counts.
    if (const errcode_t rc = ext2fs_open2(viaFd.c_str(), nullptr, EXT2_FLAG_64BITS, 0, 0, unix_io_manager, &raw))
        return ending(Status::Failed, ext2Text("Cannot read the file system", rc));
    fs.reset(raw);
    int sectorSize = 512;
    uint64_t deviceBytes = 0;
    if (::ioctl(device.get(), BLKSSZGET, &sectorSize) != 0 || ::ioctl(device.get(), BLKGETSIZE64, &deviceBytes) != 0)
        return ending(Status::Failed, errnoText("Cannot ask the device its geometry", errno));
    const int64_t blockSize = EXT2_BLOCK_SIZE(fs->super);
    // The block size must be a multiple of the sector size and at least 1024, and the blocks must
    // fit on the device. For example, 4096-byte blocks on a 1 GiB device allow at most 262144
    // blocks.
    if (blockSize % sectorSize != 0 || blockSize < 1024
        || ext2fs_blocks_count(fs->super) > deviceBytes / uint64_t(blockSize))
        return ending(Status::Refused, "the file system does not fit its device");
    // freeBlocks needs the block bitmap loaded.
    if (const errcode_t rc = ext2fs_read_block_bitmap(fs.get()))
        return ending(Status::Failed, ext2Text("Cannot read the block bitmap", rc));
    return ending(Status::Done, {});
}

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// One aligned span holding the pattern over and over.
Buffer patternSpan(const uint8_t *pattern, int patternSize)
{
    // 4096-byte alignment suits the O_DIRECT writes in writeUnmounted.
    Buffer buffer(static_cast<uint8_t *>(std::aligned_alloc(4096, kWriteSpan)));
    if (buffer && patternSize > 0)
        for (int64_t at = 0; at < kWriteSpan; at += patternSize)
            std::memcpy(buffer.get() + at, pattern, size_t(std::min<int64_t>(patternSize, kWriteSpan - at)));
    return buffer;
}

// The root the request holds, on the pinned ext2/3/4 volume: Done, or why not.
ReserveResult checkRoot(const ReserveRequest &request)
{
    // request.root is a descriptor of the mounted volume's root directory.
    const int root = int(request.root);
    struct statfs fsInfo {};
    if (root < 0 || ::fstatfs(root, &fsInfo) != 0)
        return ending(Status::Failed, errnoText("The volume's root cannot be asked", errno));
    // A file system that is not ext2/3/4 is reported as NotApplicable rather than Failed.
    if (fsInfo.f_type != kExtMagic)
        return ending(Status::NotApplicable, "not an ext2/3/4 file system");
    struct stat rootStat {};
    if (::fstat(root, &rootStat) != 0)
        return ending(Status::Failed, errnoText("The volume's root cannot be asked", errno));
    // A pinned number of 0 is refused, as is a root whose st_dev differs from it.
    if (request.pinnedDevice == 0 || uint64_t(rootStat.st_dev) != request.pinnedDevice)
        return ending(Status::Refused, "the mounted volume is not the one chosen");
    return ending(Status::Done, {});
}

// Every pass to every block of the sorted list, each pass flushed.
ReserveResult writePasses(const ReserveRequest &request, int fd, const std::vector<uint64_t> &blocks, int64_t blockSize)
{
    // Each pass is a pattern. Every block is written with it, and the data is synced before the
    // next pass begins.
    for (const uint8_t *pass : request.passes) {
        const Buffer buffer = patternSpan(pass, request.patternSize);
        if (!buffer || request.patternSize <= 0)
            return ending(Status::Failed, "no memory for the pattern");
        for (size_t i = 0; i < blocks.size();) {
            // A stop request is checked before each write.
            if (request.stopRequested && request.stopRequested())
                return ending(Status::Stopped, "stopped");
            // One run of neighbouring blocks, at most one buffer long.
            size_t n = 1;
            // A run is consecutive block numbers no longer than 1 MiB. With 4096-byte blocks that
            // is at most 256 blocks, and blocks 10, 11, 12, 20 become one 3-block write and one
            // 1-block write.
            while (i + n < blocks.size() && blocks[i + n] == blocks[i] + n && int64_t(n + 1) * blockSize <= kWriteSpan)
                ++n;
            const int64_t length = int64_t(n) * blockSize;
            ssize_t w;
            // A write interrupted by a signal is retried. A short write counts as a failure and is
            // reported as EIO.
            do
                w = ::pwrite(fd, buffer.get(), size_t(length), off_t(int64_t(blocks[i]) * blockSize));
            while (w < 0 && errno == EINTR);
            if (w != length)
                return ending(Status::Failed, errnoText("Write error on the device", w < 0 ? errno : EIO));
            i += n;
        }
        // Syncing after every pass makes each pattern reach the device before the next one covers
        // it.
        if (::fdatasync(fd) != 0)
            return ending(Status::Failed, errnoText("Write error on the device", errno));
    }
    return ending(Status::Done, {});
}

// The blocks of a file's data (flags 0) or of its extended attributes (FIEMAP_FLAG_XATTR).
void blocksOf(int fd, uint32_t flags, int64_t blockSize, std::vector<uint64_t> &blocks)
{
    // One call returns at most 32 extents.
    constexpr uint32_t kExtents = 32;
    std::vector<uint8_t> space(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(space.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    // FIEMAP_FLAG_SYNC flushes the file first, so extents not yet placed on disk get physical
    // addresses.
    map->fm_flags = flags | FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    // If the ioctl fails, blocks is left unchanged.
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
        return;
    for (uint32_t e = 0; e < map->fm_mapped_extents; ++e) {
        const fiemap_extent &x = map->fm_extents[e];
        // Covers every block an extent touches. An extent at byte 8192 with length 5000, with
        // 4096-byte blocks, yields blocks 2 and 3.
        for (uint64_t b = x.fe_physical / uint64_t(blockSize); b * uint64_t(blockSize) < x.fe_physical + x.fe_length; ++b)
            blocks.push_back(b);
    }
}

// A directory of our own at the root and its files, removed on every way out.
class JournalFiles {
public:
    // Opens the directory the caller created with mkdirat; m_dir is -1 when that open fails.
    explicit JournalFiles(int root)
        : m_root(root), m_dir(::openat(root, kJournalDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    ~JournalFiles() { removeAll(); }
    JournalFiles(const JournalFiles &) = delete;
    JournalFiles &operator=(const JournalFiles &) = delete;
    int dir() const { return m_dir; }
    int fd(int i) const { return m_fds[size_t(i)]; }
    // Creates file j<i>; O_EXCL makes this fail if the name already exists.
    int create(int i)
    {
        const std::string name = "j" + std::to_string(i);
        const int fd = ::openat(m_dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only descriptors that opened are kept. removeAll unlinks by position, so names match as
        // long as creates run from 0 upward.
        if (fd >= 0)
            m_fds.push_back(fd);
        return fd;
    }
    void removeAll()
    {
        // Can be called more than once: once the descriptors are cleared and m_dir is -1, a later
        // call does nothing.
        for (size_t i = 0; i < m_fds.size(); ++i) {
            ::close(m_fds[i]);
            ::unlinkat(m_dir, ("j" + std::to_string(i)).c_str(), 0);
        }
        m_fds.clear();
        // The directory is removed after its files, since AT_REMOVEDIR needs it empty.
        if (m_dir >= 0) {
            ::close(m_dir);
            ::unlinkat(m_root, kJournalDir, AT_REMOVEDIR);
            m_dir = -1;
        }
    }

private:
    int m_root;
    int m_dir;
    std::vector<int> m_fds;
};

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Implements the three steps for ext2/3/4. survey lists the free blocks while the volume is
// frozen, cycleJournal pushes the pattern through the journal, and writeFree unmounts the volume,
// writes the blocks that are still free, and mounts it again.
class Ext2ReserveWriter final : public ReserveBlockWriter {
public:
    ReserveResult survey(const ReserveRequest &request) override
    {
        // Checks that the root is an ext volume on the pinned device before the device is opened.
        if (ReserveResult r = checkRoot(request); r.status != Status::Done)
            return r;
        const int root = int(request.root);
        Fd device;
        std::string node;
        if (ReserveResult r = openDevice(request.pinnedDevice, O_RDONLY, device, node); r.status != Status::Done)
            return r;

        // The freeze is taken through the mounted root before libext2fs reads the device, so the
        // bitmap on disk holds still while it is read. An early return thaws through the
        // destructor.
        Frozen frozen(root);
        if (const int e = frozen.freeze())
            return ending(Status::Failed, errnoText("Cannot freeze the file system", e));
        Ext2 fs;
        if (ReserveResult r = openExt(device, fs); r.status != Status::Done)
            return r;
        ReserveResult result;
        result.blockSize = EXT2_BLOCK_SIZE(fs->super);
        const uint64_t total = ext2fs_blocks_count(fs->super);
        // Too much free space fails the survey. For example, a maxFreeShare of 0.01 on 1,000,000
        // blocks allows at most 10,000 free blocks.
        if (double(ext2fs_free_blocks_count(fs->super)) > request.maxFreeShare * double(total))
            return ending(Status::Failed, "the fill left " + std::to_string(ext2fs_free_blocks_count(fs->super))
                                              + " blocks free, more than a reserve");
        result.blocks = freeBlocks(fs.get(), nullptr);
        // The journal inode's size is reported so the caller can pass it to cycleJournal.
        if (ext2fs_has_feature_journal(fs->super) && fs->super->s_journal_inum != 0) {
            ext2_inode journal {};
            if (ext2fs_read_inode(fs.get(), fs->super->s_journal_inum, &journal) == 0)
                result.journalBytes = int64_t(EXT2_I_SIZE(&journal));
        }
        // The named directory's blocks are appended even though they are in use now.
        // writeUnmounted later keeps only the ones that are free by then.
        if (!request.collectDir.empty()) {
            if (const errcode_t rc = collectDirectory(fs.get(), request.collectDir, result.blocks))
                return ending(Status::Failed, ext2Text("Cannot read " + request.collectDir, rc));
        }
        // libext2fs is closed before the thaw, so it reads nothing from a live file system.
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
        // Returns the number of mounts of the device and fills mount from the line for the mount
        // point.
        const int mounts = mountLinesOf(request.pinnedDevice, request.mountPoint, mount);
        if (mount.type.empty())
            return ending(Status::Refused, "the chosen volume is no longer mounted at " + request.mountPoint);
        // Exactly one mount of the device is required before it is unmounted.
        if (mounts != 1)
            return ending(Status::Failed, "the volume is mounted in more than one place");
        struct stat at {};
        // The mount point must still resolve to the pinned device.
        if (::stat(request.mountPoint.c_str(), &at) != 0 || uint64_t(at.st_dev) != request.pinnedDevice)
            return ending(Status::Refused, "the mounted volume is not the one chosen");

        const auto since = std::chrono::steady_clock::now();
        ::sync();
        // UMOUNT_NOFOLLOW makes the call fail if the mount point is a symbolic link.
        if (::umount2(request.mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0)
            return ending(Status::Failed, errnoText("Cannot unmount " + request.mountPoint, errno));
        // The write result is kept aside; the volume is mounted again whatever that result is.
        ReserveResult result = writeUnmounted(request, blocks);
        // Mounted again as it was, whatever happened above.
        if (::mount(mount.source.c_str(), request.mountPoint.c_str(), mount.type.c_str(), mount.flags,
                    mount.superOptions.empty() ? nullptr : mount.superOptions.c_str())
            != 0) {
            const int e = errno;
            return ending(Status::Failed, errnoText("Cannot mount " + mount.source + " at " + request.mountPoint + " again", e));
        }
        // The time covers the sync, unmount, writing and the new mount.
        result.seconds = secondsSince(since);
        return result;
    }

    ReserveResult cycleJournal(const ReserveRequest &request, int64_t journalBytes) override
    {
        if (ReserveResult r = checkRoot(request); r.status != Status::Done)
            return r;
        // The last pass's pattern fills the attribute values.
        if (journalBytes <= 0 || request.passes.empty() || request.patternSize <= 0)
            return ending(Status::NotApplicable, "no journal");
        const int root = int(request.root);
        struct statvfs vfs {};
        if (::fstatvfs(root, &vfs) != 0 || vfs.f_bsize < 1024)
            return ending(Status::Failed, errnoText("The volume's root cannot be asked", errno));
        const int64_t blockSize = int64_t(vfs.f_bsize);
        // mkdirat fails when the directory already exists, so a directory left over from an
        // earlier run stops this one.
        if (::mkdirat(root, kJournalDir, 0700) != 0)
            return ending(Status::Failed, errnoText(std::string("Cannot create ") + kJournalDir, errno));
        JournalFiles files(root);
        if (files.dir() < 0)
            return ending(Status::Failed, errnoText(std::string("Cannot open ") + kJournalDir, errno));

        // Metadata is what the journal logs: an attribute too large for the inode takes a
        // block of its own, and rewriting it logs that block. One file per block logged,
        // all of them rewritten per transaction, until the attribute blocks alone came to
        // a little more than the log (inode, descriptor and commit blocks come on top).
        const int64_t valueSize = blockSize - 128;
        // One file per 8 journal blocks, kept between 16 and 512. A 128 MiB journal with 4 KiB
        // blocks gives 4096, clamped to 512; a 1 MiB journal gives 32.
        const int count = int(std::clamp<int64_t>(journalBytes / blockSize / 8, 16, 512));
        std::vector<char> value(static_cast<size_t>(valueSize));
        for (int64_t at = 0; at < valueSize; at += request.patternSize)
            std::memcpy(value.data() + at, request.passes.back(), size_t(std::min<int64_t>(request.patternSize, valueSize - at)));
        for (int i = 0; i < count; ++i)
            if (files.create(i) < 0)
                return ending(Status::Failed, errnoText("Cannot create a file in " + std::string(kJournalDir), errno));
        const auto since = std::chrono::steady_clock::now();
        // A target 1/16 above the journal size: 128 MiB gives 136 MiB.
        const int64_t target = journalBytes + journalBytes / 16;
        int64_t logged = 0;
        // Each round logs count blocks. 512 files of 4096 bytes make 2 MiB per round, so 68 rounds
        // reach 136 MiB.
        for (uint32_t round = 0; logged < target; ++round) {
            if (request.stopRequested && request.stopRequested())
                return ending(Status::Stopped, "stopped");
            for (int i = 0; i < count; ++i) {
                // Each value differs from every other and from the last: equal ones would
                // share a block, and an unchanged one is not written.
                const uint32_t mark[2] = {round, uint32_t(i)};
                // The round and file index overwrite the first 8 bytes of the value.
                std::memcpy(value.data(), mark, sizeof mark);
                if (::fsetxattr(files.fd(i), "user.oblivo", value.data(), value.size(), 0) != 0)
                    return ending(Status::Failed, errnoText("Cannot write through the journal", errno));
            }
            // syncfs pushes each round out before the next one starts.
            if (::syncfs(root) != 0)
                return ending(Status::Failed, errnoText("Cannot write through the journal", errno));
            // Only the attribute blocks are counted, not the inode, descriptor or commit blocks.
            logged += int64_t(count) * blockSize;
        }
        ReserveResult result;
        result.status = Status::Done;
        result.journalBytes = journalBytes;
        result.journalBytesLogged = logged;
        result.blockSize = blockSize;
        // The attribute blocks and the directory's are free again afterwards, and hold
        // neither the pattern alone: the caller writes them with the other free blocks.
        for (int i = 0; i < count; ++i)
            blocksOf(files.fd(i), FIEMAP_FLAG_XATTR, blockSize, result.blocks);
        blocksOf(files.dir(), 0, blockSize, result.blocks);
        // The files and directory are removed and then synced, so their blocks are free on disk
        // before the caller writes them.
        files.removeAll();
        if (::syncfs(root) != 0)
            return ending(Status::Failed, errnoText("Cannot write through the journal", errno));
        result.seconds = secondsSince(since);
        return result;
    }

private:
    // Runs between unmount and remount. It reads the bitmap again and writes only those given
    // blocks that are free now.
    ReserveResult writeUnmounted(const ReserveRequest &request, const std::vector<uint64_t> &blocks)
    {
        // Exclusive: nobody mounts it while we write.
        Fd device;
        std::string node;
        // O_EXCL on a block device fails while it is mounted or held open exclusively elsewhere.
        // O_DIRECT writes bypass the page cache, using the 4096-aligned buffer.
        if (ReserveResult r = openDevice(request.pinnedDevice, O_RDWR | O_EXCL | O_DIRECT, device, node); r.status != Status::Done)
            return r;
        Ext2 fs;
        if (ReserveResult r = openExt(device, fs); r.status != Status::Done)
            return r;
        const int64_t blockSize = EXT2_BLOCK_SIZE(fs->super);
        const std::vector<uint64_t> chosen = freeBlocks(fs.get(), &blocks);
        // libext2fs is needed only for the bitmap, so it is closed before writing.
        fs.reset();
        ReserveResult result = writePasses(request, device.get(), chosen, blockSize);
        if (result.status == Status::Done) {
            // blocksWritten counts the blocks written in each pass, not blocks times passes.
            result.blocksWritten = int64_t(chosen.size());
            result.blockSize = blockSize;
        }
        return result;
    }
};

} // namespace

ReserveBlockWriter &systemReserveBlockWriter()
{
    // A single function-local instance, built on first use and returned by reference.
    static Ext2ReserveWriter writer;
    return writer;
}

} // namespace oblivo
