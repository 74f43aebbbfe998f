#include "rawdisk/drive_decoding.h"
#include "rawdisk/raw_disk_access.h"
#include "rawdisk/raw_disk_access_component.h"

#include <algorithm>

namespace oblivo {

DriveDecoding decodeSelectedDrive(const ClusterReader &component)
{
    DriveDecoding result;
    const quint8 drive = component.DriveNumber();
    // One whole sector of the volume, at least 512 bytes.
    const qsizetype size = std::max<qsizetype>(512, component.SectorSize());
    auto reader = [&](bool nt) -> SectorReader {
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
    static_cast<BootDecoding &>(result) = decodeBootSector(
        identity, QString::fromStdString(rawdisk::GetOSFamily()), reader(true), reader(false));
    // The viewer's range is the last cluster of this volume, as its geometry counts
    // them, never what an earlier drive or a boot sector's own sums left behind.
    const qint64 last = component.TotalClusters() - 1;
    result.clusterMaximum = qint32(std::clamp<qint64>(last, 0, 2147483647));
    return result;
}

} // namespace oblivo
