// Windows realisation of raw volume I/O: the volume device path on the NT family, the
// VWIN32 DOS disk services on the 9x family. Letters are the system's own, so the
// locator is not used here.
#include "rawdisk/raw_disk_access.h"

#include <windows.h>
#include <winioctl.h>

#include <vector>

namespace oblivo::rawdisk {

namespace {

#pragma pack(push, 1)
// This register image is sent to VWIN32 and read back in place; packing keeps its layout byte for
// byte. The result is the carry bit in reg_Flags.
struct DIOC_REGISTERS {
    DWORD reg_EBX;
    DWORD reg_EDX;
    DWORD reg_ECX;
    DWORD reg_EAX;
    DWORD reg_EDI;
    DWORD reg_ESI;
    DWORD reg_Flags;
};
// The packet for the DOS sector read: the start sector, a 16-bit count and the buffer address
// passed as a 32-bit value.
struct DISKIO {
    DWORD dwStartSector;
    WORD wSectors;
    DWORD dwBuffer;
};
#pragma pack(pop)

constexpr DWORD kVwin32DiosDosInt25 = 2;
constexpr DWORD kVwin32DiosDosDriveInfo = 6;
constexpr DWORD kCarryFlag = 1;

// Shared by every call. A failed open leaves it invalid, so the next call tries again.
HANDLE g_vwin32 = INVALID_HANDLE_VALUE; // process-wide, opened at first use on 9x

std::wstring rootPath(char letter)
{
    std::wstring root;
    root += wchar_t(letter);
    root += L":\\";
    return root;
}

std::string toUtf8(const wchar_t *text)
{
    // The first call measures the text with its terminator, and n <= 1 covers both empty text and
    // failure. L"DATA" gives n = 5 and a 4-byte string; the second call writes the terminator into
    // the string's own trailing slot.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

bool queryVersion(OSVERSIONINFOW &info)
{
    // GetVersionExW needs dwOSVersionInfoSize set in a zeroed record before the call.
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
#ifdef _MSC_VER
#pragma warning(suppress : 4996)
#endif
    return GetVersionExW(&info) != 0;
}

bool VWin32DeviceControl(DWORD controlCode, DIOC_REGISTERS &registers)
{
    if (g_vwin32 == INVALID_HANDLE_VALUE) {
        // Outside the 9x family the device is never opened and each request fails at once.
        if (GetOSFamily() != "9x")
            return false;
        g_vwin32 = CreateFileW(L"\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (g_vwin32 == INVALID_HANDLE_VALUE)
            return false;
    }
    DWORD returned = 0;
    // The same register block serves as input and output, so callers read the flags back from it.
    return DeviceIoControl(g_vwin32, controlCode, &registers, sizeof(registers), &registers,
                           sizeof(registers), &returned, nullptr) != 0;
}

// One DOS read of at most 65535 sectors below sector 2^32.
bool readDosPiece(uint8_t driveNumber, uint32_t first, uint16_t count, void *buffer, bool fat32Service)
{
    DISKIO packet{first, count, DWORD(reinterpret_cast<uintptr_t>(buffer))};
    DIOC_REGISTERS r{};
    // The FAT32 service takes the 1-based drive number in EDX. The fallback below puts the 0-based
    // drive in EAX, so drive 3 ('C') becomes 2. Both need the call to succeed and the carry flag
    // clear.
    if (fat32Service) {
        r.reg_EAX = 0x7305;
        r.reg_EBX = DWORD(reinterpret_cast<uintptr_t>(&packet));
        r.reg_ECX = 0xFFFFFFFF;
        r.reg_EDX = driveNumber;
        r.reg_ESI = 0;
        r.reg_Flags = 0;
        return VWin32DeviceControl(kVwin32DiosDosDriveInfo, r) && !(r.reg_Flags & kCarryFlag);
    }
    r.reg_EAX = DWORD(driveNumber) - 1;
    r.reg_EBX = DWORD(reinterpret_cast<uintptr_t>(&packet));
    r.reg_ECX = 0xFFFFFFFF;
    r.reg_Flags = 0;
    return VWin32DeviceControl(kVwin32DiosDosInt25, r) && !(r.reg_Flags & kCarryFlag);
}

// Bytes of the open volume; -1 when the system does not say.
int64_t volumeLength(HANDLE volume)
{
    GET_LENGTH_INFORMATION info{};
    DWORD returned = 0;
    // The disk length query is tried first; a file size is used only when it is positive. A result
    // of -1 makes ReadSectorsNT skip its bound check.
    if (DeviceIoControl(volume, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof(info), &returned, nullptr))
        return int64_t(info.Length.QuadPart);
    LARGE_INTEGER end{};
    if (GetFileSizeEx(volume, &end) && end.QuadPart > 0)
        return int64_t(end.QuadPart);
    return -1;
}

} // namespace

void SetVolumeLocator(VolumeLocator) {}

int GetDriveTypeOf(char letter)
{
    // The value is passed through unchanged; 0 (unknown) and 1 (no root) are what ClusterReader
    // refuses as a bad drive.
    return int(GetDriveTypeW(rootPath(letter).c_str()));
}

std::string GetOSFamily()
{
    OSVERSIONINFOW info;
    if (!queryVersion(info))
        return {};
    // A failed query or any other platform id gives an empty family, which ReadClusters treats
    // like NT.
    switch (info.dwPlatformId) {
    case 0: return "Win32S";
    case 1: return "9x";
    case 2: return "NT";
    default: return {};
    }
}

TWinVersion GetWinVersion()
{
    OSVERSIONINFOW info;
    if (!queryVersion(info))
        return {};
    return WinVersionFrom(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                          info.dwBuildNumber, toUtf8(info.szCSDVersion));
}

DiskGeometry GetDiskGeometry(char letter)
{
    DiskGeometry g;
    DWORD spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceW(rootPath(letter).c_str(), &spc, &bps, &freeClusters, &totalClusters))
        return g;
    // A cluster size above INT32_MAX returns the all-zero record, so later reads see SectorSize 0
    // and refuse.
    if (uint64_t(spc) * bps > 0x7FFFFFFFu)
        return g;
    g.SectorsPerCluster = int32_t(spc);
    g.SectorSize = int32_t(bps);
    g.TotalClusters = int64_t(totalClusters);
    g.FreeClusters = int64_t(freeClusters);
    CompleteGeometry(g);
    return g;
}

MediaIdentity GetMediaIdentifier(char letter)
{
    MediaIdentity id;
    wchar_t name[256] = {}, fs[256] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    // 255 of 256 characters are offered, so both buffers stay terminated; failure leaves a zero
    // serial and empty strings.
    if (!GetVolumeInformationW(rootPath(letter).c_str(), name, 255, &serial, &maxComponent, &flags, fs, 255))
        return id;
    id.SerialNumber = serial;
    id.VolumeName = toUtf8(name);
    id.FileSystem = toUtf8(fs);
    return id;
}

bool ReadSectorsNT(uint8_t driveNumber, uint64_t firstSector, uint64_t count, void *buffer,
                   size_t bufferSize)
{
    const char letter = DriveLetterOf(driveNumber);
    // Too-large requests are refused here, before the device is opened.
    const uint64_t sectorSize = SectorSizeForRead(driveNumber, firstSector, count, bufferSize);
    if (sectorSize == 0)
        return false;
    const wchar_t path[] = {L'\\', L'\\', L'.', L'\\', wchar_t(letter), L':', 0};
    // The volume path \\.\X: is opened for reading only, and shares both reading and writing so
    // that a volume in use can still be opened.
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Reads stop at the volume's real end, not at what the file system claims.
    const int64_t length = volumeLength(h);
    const uint64_t first = firstSector * sectorSize;
    // SectorSizeForRead already bounded both products, so neither wraps. On a 1048576-byte volume
    // with 512-byte sectors, first sector 2040 with 8 sectors ends exactly at the end; 9 sectors
    // are refused.
    if (length >= 0 && (first > uint64_t(length) || count * sectorSize > uint64_t(length) - first)) {
        CloseHandle(h);
        return false;
    }
    LARGE_INTEGER offset;
    offset.QuadPart = LONGLONG(first);
    if (!SetFilePointerEx(h, offset, nullptr, FILE_BEGIN)) {
        CloseHandle(h);
        return false;
    }
    // ReadFile takes a 32-bit size: large transfers go in pieces, each one whole sectors.
    uint8_t *out = static_cast<uint8_t *>(buffer);
    uint64_t left = count * sectorSize;
    // The piece size is 1 GiB rounded down to whole sectors: 2^30 bytes for 512- or 4096-byte
    // sectors.
    const uint64_t maxPiece = (uint64_t(1) << 30) / sectorSize * sectorSize;
    bool ok = true;
    while (ok && left > 0) {
        const DWORD piece = DWORD(left < maxPiece ? left : maxPiece);
        DWORD read = 0;
        // A short read ends the loop with false. Only count * sectorSize bytes are written, even
        // when the buffer is larger.
        ok = ReadFile(h, out, piece, &read, nullptr) && read == piece;
        out += piece;
        left -= piece;
    }
    CloseHandle(h);
    return ok;
}

bool ReadSectorsVWin32(uint8_t driveNumber, uint64_t firstSector, uint64_t count, void *buffer,
                       size_t bufferSize)
{
    const uint64_t sectorSize = SectorSizeForRead(driveNumber, firstSector, count, bufferSize);
    // The DOS services address 32-bit sectors: a run that reaches 2^32 is refused, never wrapped.
    if (sectorSize == 0 || firstSector > kMaxFirstSector32 || count > kMaxFirstSector32 + 1 - firstSector)
        return false;
    const bool fat32Capable = HasFat32DiskService(GetWinVersion().Name);
    uint8_t *out = static_cast<uint8_t *>(buffer);
    while (count > 0) {
        // 70000 sectors go as 65535 and then 4465.
        const uint16_t piece = uint16_t(count < kMaxSectorsPerTransfer ? count : kMaxSectorsPerTransfer);
        // Each piece tries the FAT32 service first when the version allows it, and falls back to
        // the older DOS read if that fails.
        bool ok = fat32Capable && readDosPiece(driveNumber, uint32_t(firstSector), piece, out, true);
        if (!ok)
            ok = readDosPiece(driveNumber, uint32_t(firstSector), piece, out, false);
        if (!ok)
            return false;
        out += uint64_t(piece) * sectorSize;
        firstSector += piece;
        count -= piece;
    }
    return true;
}

} // namespace oblivo::rawdisk
