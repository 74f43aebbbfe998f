/*
 * Reads sector 0 of the component's selected drive through either raw-read path and hands it to
 * decodeBootSector, noting whether a read failed.
 */
#include "viewer/drive_decoding.h"
#include "rawdisk/raw_disk_access.h"
#include "rawdisk/raw_disk_access_component.h"

namespace oblivo {

DriveDecoding decodeSelectedDrive(const TRawDiskAccessComponent &component)
{
    DriveDecoding result;
    const quint8 drive = component.DriveNumber();
    // One whole sector of the volume, at least 512 bytes.
    const qsizetype size = std::max<qsizetype>(512, component.SectorSize());
    auto reader = [&](bool nt) -> SectorReader {
        // The reader is called inside decodeBootSector before this function returns, so the
        // reference to result stays valid; drive and size are copied in.
        return [&result, drive, size, nt]() -> std::optional<QByteArray> {
            QByteArray sector(size, '\0');
            const bool ok = nt ? rawdisk::ReadSectorsNT(drive, 0, 1, sector.data(), size_t(sector.size()))
                               : rawdisk::ReadSectorsVWin32(drive, 0, 1, sector.data(), size_t(sector.size()));
            if (!ok) {
                result.bootSectorUnreadable = true;
                return std::nullopt;
            }
            return sector;
        };
    };
    const DriveIdentity identity{component.VolumeName(), quint64(component.SerialNumber()),
                                 component.FileSystem()};
    // Only the BootDecoding part is assigned, so the unreadable flag that a failed read set during
    // the call is kept.
    static_cast<BootDecoding &>(result) = decodeBootSector(
        identity, QString::fromStdString(rawdisk::GetOSFamily()), reader(true), reader(false));
    return result;
}

} // namespace oblivo
