// Linux realisation of raw volume I/O. Drive letters reach their block devices through
// the installed locator; sectors are read with pread on the device opened read-only.
// This platform reads the way the device-path ("NT") realisation does, so it reports
// that family and every read goes through ReadSectorsNT.
#include "rawdisk/raw_disk_access.h"
#include "platform/linux/blkid_probe.h"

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
    explicit Fd(const std::string &path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
private:
    int m_fd;
};

// Reads exactly size bytes at offset; short reads are continued, the end of the device fails.
bool preadAll(int fd, uint8_t *buffer, uint64_t size, uint64_t offset)
{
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

TDiskGeometry GetDiskGeometry(char letter)
{
    TDiskGeometry g;
    VolumeLocation location;
    if (!locate(letter, location))
        return g;
    const Fd fd(location.device);
    int32_t sectorSize = fd.ok() ? deviceSectorSize(fd.get()) : 0;

    if (!location.mountPoint.empty()) {
        struct statvfs st {};
        if (::statvfs(location.mountPoint.c_str(), &st) != 0)
            return g;
        if (sectorSize == 0)
            sectorSize = 512; // mounted, but the device is not readable by this user
        const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
        uint64_t clusterBytes = unit < uint64_t(sectorSize) ? uint64_t(sectorSize) : unit;
        clusterBytes -= clusterBytes % uint64_t(sectorSize);
        if (clusterBytes == 0 || clusterBytes > INT32_MAX)
            return g;
        // Root may write the blocks reserved for root, so its free figure is f_bfree.
        const uint64_t freeBlocks = ::geteuid() == 0 ? st.f_bfree : st.f_bavail;
        g.SectorSize = sectorSize;
        g.SectorsPerCluster = int32_t(clusterBytes / uint64_t(sectorSize));
        g.TotalClusters = int64_t(uint64_t(st.f_blocks) * unit / clusterBytes);
        g.FreeClusters = int64_t(uint64_t(freeBlocks) * unit / clusterBytes);
        CompleteGeometry(g);
        return g;
    }

    // Not mounted: the volume's own parameter block says how it is divided.
    if (!fd.ok() || sectorSize == 0)
        return g;
    std::vector<uint8_t> sector(size_t(sectorSize < 512 ? 512 : sectorSize));
    if (!preadAll(fd.get(), sector.data(), sector.size(), 0))
        return g;
    if (!GeometryFromBootSector(sector.data(), sector.size(), sectorSize, g))
        g = {};
    return g;
}

TMediaIdentifier GetMediaIdentifier(char letter)
{
    TMediaIdentifier id;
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
    const Fd fd(location.device);
    if (!fd.ok())
        return false;
    return preadAll(fd.get(), static_cast<uint8_t *>(buffer), count * sectorSize, firstSector * sectorSize);
}

bool ReadSectorsVWin32(uint8_t, uint64_t, uint64_t, void *, size_t)
{
    return false; // no DOS disk services here
}

} // namespace oblivo::rawdisk
