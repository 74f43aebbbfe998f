// Linux realisation of raw volume I/O. Drive letters reach their block devices through
// the installed locator; sectors are read with pread on the device opened read-only.
// This platform reads the way the device-path ("NT") realisation does, so it reports
// that family and every read goes through ReadSectorsNT. Reads bypass the page cache.
#include "rawdisk/raw_disk_access.h"
#include "platform/linux/blkid_probe.h"
#include "fs/volume_kind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace oblivo::rawdisk {

namespace {

VolumeLocator &locator()
{
    static VolumeLocator instance;
    return instance;
}

bool locate(char letter, VolumeLocation &location)
{
    if (letter < 'A' || letter > 'Z' || !locator())
        return false;
    location = {};
    return locator()(letter, location) && !location.device.empty();
}

class Fd {
public:
    explicit Fd(const std::string &path, int flags = 0) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags)) {}
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
private:
    int m_fd;
};

constexpr uint64_t kDirectAlign = 4096;
constexpr uint64_t kDirectChunk = uint64_t(1) << 20;

// Reads exactly size bytes at offset past every cache, so a volume that was just written
// (formatted) shows what the device holds: O_DIRECT through an aligned bounce buffer;
// where the file does not take O_DIRECT (an image on tmpfs), the cached pages of the
// range are dropped first. The end of the device fails.
bool readUncached(const std::string &path, uint8_t *buffer, uint64_t size, uint64_t offset)
{
    if (size > uint64_t(INT64_MAX) - offset)
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    const bool direct = fd >= 0;
    if (!direct)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const Fd owner(fd);
    if (!direct) {
        ::posix_fadvise(fd, off_t(offset), off_t(size), POSIX_FADV_DONTNEED);
        while (size > 0) {
            const size_t piece = size > (1u << 30) ? (1u << 30) : size_t(size);
            const ssize_t n = ::pread(fd, buffer, piece, off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer += n;
            size -= uint64_t(n);
            offset += uint64_t(n);
        }
        return true;
    }
    void *raw = nullptr;
    if (::posix_memalign(&raw, kDirectAlign, kDirectChunk + kDirectAlign) != 0)
        return false;
    const std::unique_ptr<void, decltype(&std::free)> bounce(raw, &std::free);
    while (size > 0) {
        const uint64_t start = offset - offset % kDirectAlign;
        const uint64_t skip = offset - start;
        const uint64_t want = std::min<uint64_t>(size, kDirectChunk - skip);
        const uint64_t span = (skip + want + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
        const ssize_t n = ::pread(fd, raw, size_t(span), off_t(start));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || uint64_t(n) < skip + 1)
            return false;
        const uint64_t got = std::min<uint64_t>(want, uint64_t(n) - skip);
        std::memcpy(buffer, static_cast<uint8_t *>(raw) + skip, size_t(got));
        buffer += got;
        size -= got;
        offset += got;
    }
    return true;
}

int64_t deviceBytes(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    if (!S_ISBLK(st.st_mode))
        return int64_t(st.st_size);
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || bytes > uint64_t(INT64_MAX))
        return 0;
    return int64_t(bytes);
}

int32_t deviceSectorSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return 0;
    if (!S_ISBLK(st.st_mode))
        return 512; // an image file
    int size = 0;
    if (::ioctl(fd, BLKSSZGET, &size) != 0 || size <= 0)
        return 0;
    return size;
}

} // namespace

void SetVolumeLocator(VolumeLocator l) { locator() = std::move(l); }

int GetDriveTypeOf(char letter)
{
    VolumeLocation location;
    if (!locate(letter, location))
        return 1; // no root directory
    return location.driveType;
}

std::string GetOSFamily() { return "NT"; }

TWinVersion GetWinVersion()
{
    TWinVersion v;
    v.Platform = "NT";
    return v;
}

DiskGeometry GetDiskGeometry(char letter)
{
    DiskGeometry g;
    VolumeLocation location;
    if (!locate(letter, location))
        return g;
    const Fd fd(location.device);
    int32_t sectorSize = fd.ok() ? deviceSectorSize(fd.get()) : 0;
    const int64_t volumeBytes = fd.ok() ? deviceBytes(fd.get()) : 0;
    // The file system's own division of the volume, when the device can be read.
    DiskGeometry boot;
    bool haveBoot = false;
    if (fd.ok() && sectorSize > 0) {
        std::vector<uint8_t> head(fs::kHeadBytes);
        const size_t headBytes = volumeBytes > 0 && uint64_t(volumeBytes) < head.size() ? size_t(volumeBytes) : head.size();
        haveBoot = headBytes >= 512 && readUncached(location.device, head.data(), headBytes, 0)
            && GeometryFromBootSector(head.data(), headBytes, sectorSize, boot);
    }
    // Clusters are counted from the volume's first sector: every cluster-sized block of
    // the device up to its end can be shown, whatever the file system counts.
    auto clustersOfVolume = [&](int64_t clusterBytes, int64_t fallback) {
        return volumeBytes > 0 && clusterBytes > 0 ? volumeBytes / clusterBytes : fallback;
    };

    if (!location.mountPoint.empty()) {
        struct statvfs st {};
        if (::statvfs(location.mountPoint.c_str(), &st) != 0)
            return g;
        if (sectorSize == 0)
            sectorSize = 512; // mounted, but the device is not readable by this user
        const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
        uint64_t clusterBytes = haveBoot ? uint64_t(boot.ClusterSize) : unit < uint64_t(sectorSize) ? uint64_t(sectorSize) : unit;
        clusterBytes -= clusterBytes % uint64_t(sectorSize);
        if (clusterBytes == 0 || clusterBytes > INT32_MAX || unit == 0 || st.f_blocks > UINT64_MAX / unit)
            return g;
        // Root may write the blocks reserved for root, so its free figure is f_bfree.
        const uint64_t freeBlocks = ::geteuid() == 0 ? st.f_bfree : st.f_bavail;
        g.SectorSize = sectorSize;
        g.SectorsPerCluster = int32_t(clusterBytes / uint64_t(sectorSize));
        g.TotalClusters = clustersOfVolume(int64_t(clusterBytes), int64_t(uint64_t(st.f_blocks) * unit / clusterBytes));
        g.FreeClusters = int64_t(std::min<uint64_t>(freeBlocks, UINT64_MAX / unit) * unit / clusterBytes);
        CompleteGeometry(g);
        return g;
    }

    // Not mounted: the volume's own parameter block says how it is divided.
    if (!haveBoot)
        return g;
    g = boot;
    g.TotalClusters = clustersOfVolume(g.ClusterSize, g.TotalClusters);
    CompleteGeometry(g);
    return g;
}

MediaIdentity GetMediaIdentifier(char letter)
{
    MediaIdentity id;
    VolumeLocation location;
    if (!locate(letter, location))
        return id;
    const auto probe = linux_platform::probeBlockDevice(location.device);
    if (probe.ok && !probe.type.empty()) {
        id.FileSystem = WindowsFileSystemName(probe.type, probe.version);
        id.VolumeName = probe.label;
        id.SerialNumber = SerialFromUuid(probe.type, probe.uuid);
    } else if (!location.mountPoint.empty() && !location.fsType.empty()) {
        // Mounted but not probeable by this user: what the mount table knows.
        id.FileSystem = WindowsFileSystemName(location.fsType, {});
        id.VolumeName = location.label;
    }
    return id;
}

bool ReadSectorsNT(uint8_t driveNumber, uint64_t firstSector, uint64_t count, void *buffer,
                   size_t bufferSize)
{
    const char letter = DriveLetterOf(driveNumber);
    const uint64_t sectorSize = SectorSizeForRead(driveNumber, firstSector, count, bufferSize);
    if (sectorSize == 0)
        return false;
    VolumeLocation location;
    if (!locate(letter, location))
        return false;
    return readUncached(location.device, static_cast<uint8_t *>(buffer), count * sectorSize, firstSector * sectorSize);
}

bool ReadSectorsVWin32(uint8_t, uint64_t, uint64_t, void *, size_t)
{
    return false; // no DOS disk services here
}

} // namespace oblivo::rawdisk
