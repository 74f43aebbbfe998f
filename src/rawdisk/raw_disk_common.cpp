/*
 * Platform-neutral parts of raw volume access, used by each platform's realisation. Windows
 * version records and names are built from the raw GetVersionExW values, and those names decide
 * whether the FAT32 disk service may be tried. Geometry comes either from a parsed boot sector or
 * from system counts, finished by CompleteGeometry, which clamps every product. ReadClusters
 * converts a cluster run to sectors and sends it to the 9x or NT sector reader. Each sector reader
 * calls SectorSizeForRead, which looks the geometry up again and refuses any request that would
 * overrun the buffer.
 */
#include "rawdisk/raw_disk_access.h"
#include "fs/volume_kind.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace oblivo::rawdisk {

namespace {

// Both copies are lowered byte by byte with the C library's tolower, so only single-byte letters
// fold; an empty needle always matches.
bool containsNoCase(const std::string &text, const char *needle)
{
    std::string t = text, n = needle;
    auto lower = [](std::string &s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    };
    lower(t);
    lower(n);
    return t.find(n) != std::string::npos;
}

// Cluster bytes and cluster count in the device's sector units.
bool setGeometry(uint64_t clusterBytes, uint64_t totalClusters, int32_t deviceSectorSize,
                 DiskGeometry &g)
{
    // Refused cases: a non-positive device sector, a zero cluster, a cluster that is not a whole
    // number of device sectors (2048-byte clusters on 4096-byte sectors), and a cluster count
    // whose byte total would overflow int64.
    if (deviceSectorSize <= 0 || clusterBytes == 0 || clusterBytes > 0x7FFFFFFFu
        || clusterBytes % uint64_t(deviceSectorSize) != 0
        || totalClusters > uint64_t(INT64_MAX) / clusterBytes)
        return false;
    g = {};
    g.SectorSize = deviceSectorSize;
    // For example, 4096-byte clusters on a 512-byte device give 8 sectors per cluster.
    g.SectorsPerCluster = int32_t(clusterBytes / uint64_t(deviceSectorSize));
    g.TotalClusters = int64_t(totalClusters);
    g.FreeClusters = 0;
    CompleteGeometry(g);
    return true;
}

} // namespace

TWinVersion WinVersionFrom(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build,
                           const std::string &servicePackText)
{
    TWinVersion v;
    v.MajorVersion = int32_t(major);
    v.MinorVersion = int32_t(minor);
    v.BuildNumber = int32_t(build);
    if (platformId == 1) {
        v.Platform = "9x";
        // Only these three minors get a name below; any other 9x minor keeps the full build value
        // and an empty Name.
        if (minor == 0 || minor == 10 || minor == 90)
            v.BuildNumber = int32_t(build & 0xFFFF);
        if (minor == 0) {
            // "C" is tested before "B", so a text holding both names OSR2. Only the B branch sets
            // a service pack, which the line below appends: "Windows 95 with Service Pack 1".
            if (containsNoCase(servicePackText, "C")) {
                v.Name = "Windows 95 OSR2";
            } else if (containsNoCase(servicePackText, "B")) {
                v.Name = "Windows 95";
                v.ServicePack = "Service Pack 1";
            } else {
                v.Name = "Windows 95 Original";
            }
        } else if (minor == 10) {
            v.Name = containsNoCase(servicePackText, "A") ? "Windows 98 Second Edition" : "Windows 98";
        } else if (minor == 90) {
            v.Name = "Windows ME";
        }
        if (!v.ServicePack.empty())
            v.Name += " with " + v.ServicePack;
    } else if (platformId == 2) {
        v.Platform = "NT";
    }
    return v;
}

bool HasFat32DiskService(const std::string &versionName)
{
    // The test is a substring match: "Windows 98 Second Edition" and "Windows ME" qualify, while
    // "Windows 95 Original" and "Windows 95 with Service Pack 1" do not.
    return containsNoCase(versionName, "95 OSR2") || containsNoCase(versionName, "98")
        || containsNoCase(versionName, "ME");
}

void CompleteGeometry(DiskGeometry &g)
{
    // Products that do not fit stay at the largest value instead of wrapping.
    int64_t cluster = 0;
    // For example, 8 sectors of 512 bytes give 4096. A cluster larger than INT32_MAX becomes 0,
    // which also makes both space totals 0.
    if (__builtin_mul_overflow(int64_t(g.SectorsPerCluster), int64_t(g.SectorSize), &cluster)
        || cluster > INT32_MAX)
        cluster = 0;
    g.ClusterSize = int32_t(cluster);
    // A total that overflows int64 is clamped to INT64_MAX.
    if (__builtin_mul_overflow(cluster, g.TotalClusters, &g.TotalDiskSpace))
        g.TotalDiskSpace = INT64_MAX;
    if (__builtin_mul_overflow(cluster, g.FreeClusters, &g.FreeDiskSpace))
        g.FreeDiskSpace = INT64_MAX;
}

bool GeometryFromBootSector(const uint8_t *s, size_t size, int32_t deviceSectorSize,
                            DiskGeometry &geometry)
{
    if (!s || size < 512)
        return false;
    const auto g = fs::parseGeometry(fs::ByteView(s, size));
    // Fails when the parser recognises no layout or when setGeometry refuses the sizes; on failure
    // the geometry record is left untouched.
    return g && setGeometry(uint64_t(g->clusterBytes), g->clusters, deviceSectorSize, geometry);
}

uint64_t SectorSizeForRead(uint8_t driveNumber, uint64_t firstSector, uint64_t count, size_t bufferSize)
{
    const DiskGeometry g = GetDiskGeometry(DriveLetterOf(driveNumber));
    if (g.SectorSize <= 0)
        return 0;
    const uint64_t sectorSize = uint64_t(g.SectorSize);
    // With a 65536-byte buffer and 512-byte sectors, at most 128 sectors are allowed. The
    // firstSector limit keeps firstSector * sectorSize within a signed file offset.
    if (count > bufferSize / sectorSize || firstSector > uint64_t(INT64_MAX) / sectorSize)
        return 0;
    return sectorSize;
}

bool ReadClusters(uint8_t driveNumber, uint64_t cluster, uint64_t count, void *buffer,
                  size_t bufferSize)
{
    const DiskGeometry g = GetDiskGeometry(DriveLetterOf(driveNumber));
    if (g.SectorSize <= 0 || g.SectorsPerCluster <= 0)
        return false;
    const uint64_t spc = uint64_t(g.SectorsPerCluster);
    // These checks keep cluster * spc and count * spc from wrapping before they are passed on as
    // sector numbers.
    if (cluster > UINT64_MAX / spc || count > UINT64_MAX / spc)
        return false;
    // Only the "9x" family goes to VWIN32; every other answer, including an empty one, takes the
    // NT path.
    if (GetOSFamily() == "9x")
        return ReadSectorsVWin32(driveNumber, cluster * spc, count * spc, buffer, bufferSize);
    return ReadSectorsNT(driveNumber, cluster * spc, count * spc, buffer, bufferSize);
}

std::string WindowsFileSystemName(const std::string &type, const std::string &version)
{
    if (type == "ntfs")
        return "NTFS";
    if (type == "exfat")
        return "exFAT";
    // The FAT types become "FAT32" only when the version says so; any other version, such as FAT12
    // or FAT16, becomes "FAT".
    if (type == "vfat" || type == "msdos")
        return version == "FAT32" ? "FAT32" : "FAT";
    // Any other type is passed on upper-cased, so "ext4" becomes "EXT4".
    std::string upper = type;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

uint32_t SerialFromUuid(const std::string &type, const std::string &uuid)
{
    std::string hex;
    for (char c : uuid) {
        if (c == '-')
            continue;
        // Dashes are dropped, and any other non-hex character makes the serial unknown (0).
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return 0;
        hex += c;
    }
    if (hex.size() < 8)
        return 0;
    // "ABCD-1234" becomes "ABCD1234", whose first 8 digits give 0xABCD1234. On NTFS the last 8
    // digits are used, so "0123456789ABCDEF" yields 0x89ABCDEF.
    const std::string digits = type == "ntfs" ? hex.substr(hex.size() - 8) : hex.substr(0, 8);
    return uint32_t(std::stoul(digits, nullptr, 16));
}

} // namespace oblivo::rawdisk
