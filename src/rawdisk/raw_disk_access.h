#pragma once
// Raw volume I/O: geometry and identity queries and sector reads by drive letter.
// Plain functions over standard C++ only; one realisation per platform
// (linux/raw_disk_access_linux.cpp, windows/raw_disk_access_windows.cpp).
// No operation throws or shows anything: failures are false results or zeroed records.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace oblivo::rawdisk {

struct DiskGeometry {
    int32_t ClusterSize = 0;       // SectorsPerCluster * SectorSize
    int32_t SectorSize = 0;        // bytes per sector
    int32_t SectorsPerCluster = 0;
    int64_t TotalClusters = 0;
    int64_t FreeClusters = 0;
    int64_t TotalDiskSpace = 0;    // ClusterSize * TotalClusters
    int64_t FreeDiskSpace = 0;     // ClusterSize * FreeClusters
};

struct MediaIdentity {
    uint32_t SerialNumber = 0;
    std::string VolumeName;  // UTF-8
    std::string FileSystem;  // spelled as Windows reports it: "NTFS", "FAT32", "FAT", "exFAT", ...
};

struct TWinVersion {
    std::string Name;
    std::string Platform;     // "9x" or "NT"
    std::string ServicePack;
    int32_t MajorVersion = 0;
    int32_t MinorVersion = 0;
    int32_t BuildNumber = 0;
};

// Widths of one transfer on the DOS disk services; wider requests are split or refused.
constexpr uint64_t kMaxSectorsPerTransfer = 0xFFFF;
constexpr uint64_t kMaxFirstSector32 = 0xFFFFFFFFull;

// Where a drive letter's volume lives on a platform without drive letters.
struct VolumeLocation {
    std::string device;      // block device (or image file) to read
    std::string mountPoint;  // empty when the volume is not mounted
    int driveType = 0;       // GetDriveType value: 0 unknown, 1 no root, 2 removable, 3 fixed, ...
    std::string fsType;      // fallback identity when the device cannot be probed
    std::string label;
};
using VolumeLocator = std::function<bool(char letter, VolumeLocation &location)>;

// Installs how letters are found (ignored where the system has letters of its own).
void SetVolumeLocator(VolumeLocator locator);

// Drive type of the letter's root, as GetDriveType numbers it.
int GetDriveTypeOf(char letter);

std::string GetOSFamily();                 // "Win32S", "9x", "NT"; empty otherwise
TWinVersion GetWinVersion();
DiskGeometry GetDiskGeometry(char letter); // all zero on failure
MediaIdentity GetMediaIdentifier(char letter);

// Reads count sectors from firstSector (volume-relative) into buffer, which holds
// bufferSize bytes. True only when exactly count * sector size bytes were read; a
// request that does not fit the buffer is refused before any I/O.
bool ReadSectorsNT(uint8_t driveNumber, uint64_t firstSector, uint64_t count, void *buffer,
                   size_t bufferSize);
bool ReadSectorsVWin32(uint8_t driveNumber, uint64_t firstSector, uint64_t count, void *buffer,
                       size_t bufferSize);
// Cluster c covers the sectors c * SectorsPerCluster onwards; cluster 0 starts with the
// boot sector.
bool ReadClusters(uint8_t driveNumber, uint64_t cluster, uint64_t count, void *buffer,
                  size_t bufferSize);

// --- Platform-neutral helpers (raw_disk_common.cpp), shared by the realisations ---

inline char DriveLetterOf(uint8_t driveNumber) { return char(64 + driveNumber); }

// The version record for the values GetVersionExW reports.
TWinVersion WinVersionFrom(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build,
                           const std::string &servicePackText);
// True when the 9x system named so has the FAT32 disk service (7305h).
bool HasFat32DiskService(const std::string &versionName);

// Geometry from a volume's own parameter block (FAT12/16/32, exFAT, NTFS), in units of
// the device's sectors; FreeClusters stays 0. False for anything else.
bool GeometryFromBootSector(const uint8_t *sector, size_t size, int32_t deviceSectorSize,
                            DiskGeometry &geometry);
// Sets ClusterSize, TotalDiskSpace and FreeDiskSpace from the other fields.
void CompleteGeometry(DiskGeometry &geometry);
// The drive's sector size when count sectors from firstSector fit in bufferSize bytes
// and the byte offset fits a signed 64-bit file position; 0 when the read is refused.
uint64_t SectorSizeForRead(uint8_t driveNumber, uint64_t firstSector, uint64_t count, size_t bufferSize);

// Windows' spelling of a file system name from the prober's type and version.
std::string WindowsFileSystemName(const std::string &type, const std::string &version);
// The 32-bit serial a volume stores, from the prober's UUID text ("ABCD-1234" on FAT
// and exFAT, 16 hex digits on NTFS whose low half is the serial); 0 when unknown.
uint32_t SerialFromUuid(const std::string &type, const std::string &uuid);

} // namespace oblivo::rawdisk
