#include "formatter/old_metadata.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace oblivo::formatter {

namespace {

constexpr int64_t kTailClear = 1 << 20;
constexpr int kMaxRuns = 1 << 16;

uint16_t u16(const QByteArray &b, int at) { return uint8_t(b[at]) | uint16_t(uint8_t(b[at + 1])) << 8; }
uint32_t u32(const QByteArray &b, int at) { return u16(b, at) | uint32_t(u16(b, at + 2)) << 16; }
uint64_t u64(const QByteArray &b, int at) { return u32(b, at) | uint64_t(u32(b, at + 4)) << 32; }

QByteArray readBlock(const VolumeReader &read, int64_t offset, int64_t length, int64_t volumeSize)
{
    if (offset < 0 || length <= 0 || length > (64 << 20) || offset > volumeSize - length)
        return {};
    QByteArray b(length, '\0');
    if (!read(offset, b.data(), length))
        return {};
    return b;
}

// Applies the update sequence of an NTFS record; false when it is damaged.
bool applyFixups(QByteArray &rec)
{
    const int usaOfs = u16(rec, 4), usaCount = u16(rec, 6);
    if (usaCount < 2 || usaOfs + usaCount * 2 > rec.size())
        return false;
    const int stride = 512;
    if ((usaCount - 1) * stride > rec.size())
        return false;
    for (int i = 1; i < usaCount; ++i) {
        const int end = i * stride - 2;
        if (rec[end] != rec[usaOfs] || rec[end + 1] != rec[usaOfs + 1])
            return false;
        rec[end] = rec[usaOfs + 2 * i];
        rec[end + 1] = rec[usaOfs + 2 * i + 1];
    }
    return true;
}

// The clusters of the unnamed $DATA attribute of an MFT record, as byte extents.
QList<Extent> ntfsDataRuns(QByteArray rec, int64_t clusterSize)
{
    QList<Extent> out;
    if (rec.size() < 64 || !rec.startsWith("FILE") || !applyFixups(rec))
        return out;
    int at = u16(rec, 20);
    while (at >= 0 && at + 16 <= rec.size()) {
        const uint32_t type = u32(rec, at);
        const uint32_t len = u32(rec, at + 4);
        if (type == 0xffffffffu || len < 16 || at + int64_t(len) > rec.size())
            break;
        const bool nonResident = rec[at + 8] != 0;
        const int nameLength = uint8_t(rec[at + 9]);
        if (type == 0x80 && nonResident && nameLength == 0 && len >= 64) {
            int p = at + u16(rec, at + 32);
            const int end = at + int(len);
            int64_t lcn = 0;
            for (int runs = 0; p < end && rec[p] != 0 && runs < kMaxRuns; ++runs) {
                const int header = uint8_t(rec[p]);
                const int lenBytes = header & 0x0f, ofsBytes = header >> 4;
                if (lenBytes == 0 || lenBytes > 8 || ofsBytes > 8 || p + 1 + lenBytes + ofsBytes > end)
                    break;
                uint64_t count = 0;
                for (int i = 0; i < lenBytes; ++i)
                    count |= uint64_t(uint8_t(rec[p + 1 + i])) << (8 * i);
                if (ofsBytes > 0) {
                    uint64_t delta = 0;
                    for (int i = 0; i < ofsBytes; ++i)
                        delta |= uint64_t(uint8_t(rec[p + 1 + lenBytes + i])) << (8 * i);
                    if (ofsBytes < 8 && (delta >> (8 * ofsBytes - 1)) & 1)
                        delta |= ~uint64_t(0) << (8 * ofsBytes); // sign extension
                    lcn += int64_t(delta);
                    if (lcn >= 0 && count < (uint64_t(1) << 40))
                        out.append({lcn * clusterSize, int64_t(count) * clusterSize});
                }
                p += 1 + lenBytes + ofsBytes;
            }
            break;
        }
        at += int(len);
    }
    return out;
}

void addNtfs(const QByteArray &boot, const VolumeReader &read, int64_t size, QList<Extent> &out)
{
    const int bps = u16(boot, 11);
    int spc = uint8_t(boot[13]);
    if (spc > 0x80)
        spc = 1 << (256 - spc);
    if (bps < 256 || bps > 4096 || (bps & (bps - 1)) || spc == 0)
        return;
    const int64_t cluster = int64_t(bps) * spc;
    const int64_t mftLcn = int64_t(u64(boot, 48));
    const int64_t mirrLcn = int64_t(u64(boot, 56));
    const int8_t perRecord = int8_t(boot[64]);
    const int64_t recordSize = perRecord > 0 ? perRecord * cluster : (perRecord > -31 ? int64_t(1) << -perRecord : 0);
    if (recordSize < 512 || recordSize > 65536 || mftLcn <= 0 || mftLcn > size / cluster)
        return;
    const int64_t mftOffset = mftLcn * cluster;
    // The whole master file table; at least its first records when the map is unreadable.
    const QList<Extent> mft = ntfsDataRuns(readBlock(read, mftOffset, recordSize, size), cluster);
    out += mft;
    out.append({mftOffset, 16 * recordSize});
    if (mirrLcn > 0)
        out.append({mirrLcn * cluster, 4 * recordSize});
    // The log holds copies of records that were changed, names and small contents among them.
    const int64_t logRecord = mft.isEmpty() ? mftOffset + 2 * recordSize : mft.first().offset + 2 * recordSize;
    out += ntfsDataRuns(readBlock(read, logRecord, recordSize, size), cluster);
}

void addExfat(const QByteArray &boot, const VolumeReader &read, int64_t size, QList<Extent> &out)
{
    const int bpsShift = uint8_t(boot[108]), spcShift = uint8_t(boot[109]);
    if (bpsShift < 9 || bpsShift > 12 || spcShift > 25 - bpsShift)
        return;
    const int64_t bps = int64_t(1) << bpsShift;
    const int64_t cluster = bps << spcShift;
    const int64_t fatOffset = int64_t(u32(boot, 80)) * bps;
    const int64_t heap = int64_t(u32(boot, 88)) * bps;
    const uint32_t clusterCount = u32(boot, 92);
    // Boot regions and the FATs.
    out.append({0, heap});
    // The root directory's cluster chain.
    uint32_t c = u32(boot, 96);
    for (uint32_t steps = 0; c >= 2 && c < clusterCount + 2 && steps < clusterCount; ++steps) {
        out.append({heap + int64_t(c - 2) * cluster, cluster});
        const QByteArray entry = readBlock(read, fatOffset + int64_t(c) * 4, 4, size);
        if (entry.size() != 4)
            break;
        c = u32(entry, 0);
    }
}

void addFat(const QByteArray &boot, const VolumeReader &read, int64_t size, QList<Extent> &out)
{
    const int bps = u16(boot, 11), spc = uint8_t(boot[13]);
    const int reserved = u16(boot, 14), fats = uint8_t(boot[16]), rootEntries = u16(boot, 17);
    int64_t fatSectors = u16(boot, 22);
    if (fatSectors == 0)
        fatSectors = u32(boot, 36);
    if (bps < 512 || bps > 4096 || spc == 0 || reserved == 0 || fats == 0)
        return;
    const int64_t dataStart = (reserved + fats * fatSectors) * bps + int64_t(rootEntries) * 32;
    out.append({0, dataStart});
    if (rootEntries == 0) {
        // FAT32: the root directory is a cluster chain.
        const int64_t cluster = int64_t(bps) * spc;
        const int64_t fatOffset = int64_t(reserved) * bps;
        const int64_t maxCluster = (size - dataStart) / cluster + 2;
        uint32_t c = u32(boot, 44) & 0x0fffffff;
        for (int64_t steps = 0; c >= 2 && c < maxCluster && steps < maxCluster; ++steps) {
            out.append({dataStart + int64_t(c - 2) * cluster, cluster});
            const QByteArray entry = readBlock(read, fatOffset + int64_t(c) * 4, 4, size);
            if (entry.size() != 4)
                break;
            c = u32(entry, 0) & 0x0fffffff;
        }
    }
}

} // namespace

int64_t headClearLength(int64_t volumeSize)
{
    return std::min(volumeSize, std::max<int64_t>(16 << 20, volumeSize / 64));
}

QList<Extent> normalizeExtents(QList<Extent> extents, int64_t volumeSize)
{
    QList<Extent> clipped;
    for (Extent e : extents) {
        if (e.length <= 0 || e.offset >= volumeSize || e.offset < 0)
            continue;
        e.length = std::min(e.length, volumeSize - e.offset);
        clipped.append(e);
    }
    std::sort(clipped.begin(), clipped.end(), [](const Extent &a, const Extent &b) { return a.offset < b.offset; });
    QList<Extent> merged;
    for (const Extent &e : clipped) {
        if (!merged.isEmpty() && e.offset <= merged.last().offset + merged.last().length) {
            Extent &m = merged.last();
            m.length = std::max(m.offset + m.length, e.offset + e.length) - m.offset;
        } else {
            merged.append(e);
        }
    }
    return merged;
}

MetadataMap oldMetadataExtents(const VolumeReader &read, int64_t size)
{
    MetadataMap map;
    QList<Extent> out;
    out.append({0, headClearLength(size)});
    out.append({size - std::min(size, kTailClear), std::min(size, kTailClear)});
    const QByteArray boot = readBlock(read, 0, 512, size);
    if (boot.size() == 512) {
        if (boot.mid(3, 8) == "NTFS    ") {
            map.fileSystem = QStringLiteral("NTFS");
            addNtfs(boot, read, size, out);
        } else if (boot.mid(3, 8) == "EXFAT   ") {
            map.fileSystem = QStringLiteral("exFAT");
            addExfat(boot, read, size, out);
        } else if (uint8_t(boot[510]) == 0x55 && uint8_t(boot[511]) == 0xaa
                   && (boot.mid(54, 3) == "FAT" || boot.mid(82, 5) == "FAT32")) {
            map.fileSystem = QStringLiteral("FAT");
            addFat(boot, read, size, out);
        }
    }
    map.extents = normalizeExtents(out, size);
    return map;
}

} // namespace oblivo::formatter
