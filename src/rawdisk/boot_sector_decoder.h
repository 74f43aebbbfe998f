#pragma once
// Turns a drive's identity and its boot sector into the rows of the drive information
// panel and the cluster maximum of the viewer. Pure: the sector reads come in as functions.
#include "fs/info_row.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace oblivo {

struct DriveIdentity {
    QString volumeName;
    quint64 serialNumber = 0;
    QString fileSystem; // empty: no readable medium
};

struct BootDecoding {
    QList<InfoRow> rows;
    std::optional<qint32> clusterMaximum; // empty: the boot sector states none
};

// Reads sector 0 of the volume; nullopt when the read failed.
using SectorReader = std::function<std::optional<QByteArray>()>;

BootDecoding decodeBootSector(const DriveIdentity &identity, const QString &osFamily,
                              const SectorReader &readNT, const SectorReader &readVWin32);

// The single tables, for a sector of at least 512 bytes. The sector count rows carry
// the volume's size beside the count.
QList<InfoRow> fatBootRows(const QByteArray &sector);
QList<InfoRow> exfatBootRows(const QByteArray &sector);
QList<InfoRow> ntfsBootRows(const QByteArray &sector);
std::optional<qint32> fatClusterMaximum(const QByteArray &sector);
std::optional<qint32> ntfsClusterMaximum(const QByteArray &sector);

// sectors / sectorsPerCluster rounded half to even, bounded to [0, 2^31 - 1].
qint32 clusterMaximumOf(double sectors, double sectorsPerCluster);

// "%8.8x" in upper case: at least 8 hex digits.
QString hex8(quint64 value);

} // namespace oblivo
