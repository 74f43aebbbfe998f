#pragma once
// The information rows of a boot sector, one table per file system, for a sector of at
// least 512 bytes.
#include "fs/common/byte_view.h"
#include "fs/info_row.h"

#include <QList>
#include <cstdint>

namespace oblivo::fs {

struct BootRows {
    QList<InfoRow> rows;
    qsizetype sectorCountRow = -1; // the row that gets the volume's size beside it
    int64_t volumeBytes = 0;       // that size, as the file system states it; 0: unknown
};

BootRows fatRows(ByteView sector);
BootRows exfatRows(ByteView sector);
BootRows ntfsRows(ByteView sector);

// "%8.8x" in upper case: at least 8 hex digits.
QString hex8(quint64 value);

} // namespace oblivo::fs
