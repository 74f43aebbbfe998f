/*
 * Builds the list of byte ranges a quick format clears. It always includes the volume's head and
 * tail, and adds whatever the shared fs parser finds in the first bytes, checked against
 * libblkid's probed type. The result comes back sorted and merged.
 */
#include "formatter/old_metadata.h"
#include "fs/volume_kind.h"
#include "platform/linux/blkid_probe.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace oblivo::formatter {

namespace {
constexpr int64_t kTailClear = 1 << 20;
}

int64_t headClearLength(int64_t volumeSize)
{
    // For example a 4 GiB volume clears 64 MiB, a 100 MiB volume 16 MiB, and an 8 MiB volume all
    // of its 8 MiB.
    return std::min(volumeSize, std::max<int64_t>(16 << 20, volumeSize / 64));
}

QList<Extent> normalizeExtents(QList<Extent> extents, int64_t volumeSize)
{
    const std::vector<Extent> merged = fs::normalizeExtents({extents.begin(), extents.end()}, volumeSize);
    return QList<Extent>(merged.begin(), merged.end());
}

QString probeFileSystemType(const QString &device)
{
    const auto probe = linux_platform::probeBlockDevice(QFile::encodeName(device).toStdString());
    return probe.ok ? QString::fromStdString(probe.type) : QString();
}

MetadataMap oldMetadataExtents(const VolumeReader &read, int64_t size, const QString &probedType)
{
    MetadataMap map;
    if (size <= 0)
        return map;
    fs::ExtentList out(size);
    out.add(0, headClearLength(size));
    // The tail is 1 MiB, or the whole volume when it is smaller, so a 512 KiB volume gets one
    // extent from 0.
    out.add(size - std::min(size, kTailClear), std::min(size, kTailClear));
    std::vector<uint8_t> head(std::min<int64_t>(fs::kHeadBytes, size), 0);
    // Fewer than 512 bytes, or a failed read, leave only the head and the tail; Ext4 and Unknown
    // keep those extents but leave fileSystem empty.
    if (head.size() >= 512 && read(0, head.data(), int64_t(head.size()))) {
        switch (fs::addOldMetadata(fs::ByteView(head.data(), head.size()), probedType.toStdString(), read, out)) {
        case fs::Kind::Ntfs: map.fileSystem = QStringLiteral("NTFS"); break;
        case fs::Kind::Exfat: map.fileSystem = QStringLiteral("exFAT"); break;
        case fs::Kind::Fat: map.fileSystem = QStringLiteral("FAT"); break;
        case fs::Kind::Ext4:
        case fs::Kind::Unknown: break;
        }
    }
    const std::vector<Extent> merged = fs::normalizeExtents(out.extents(), size);
    map.extents = QList<Extent>(merged.begin(), merged.end());
    return map;
}

} // namespace oblivo::formatter
