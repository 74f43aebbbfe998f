/*
 * Parses the NTFS boot sector and finds the master file table's and the log's extents. The table's
 * first record is read, its update sequence is applied, and the run list of its unnamed $DATA
 * attribute is decoded. addMetadata adds those runs, the first 16 records, the mirror's first 4
 * records, and the runs that record 2 describes.
 */
#include "fs/ntfs/ntfs_boot.h"
#include "fs/common/checked.h"

namespace oblivo::fs::ntfs {

namespace {

// This cap bounds the loop over a run list.
constexpr int kMaxRuns = 1 << 16;

// Applies the update sequence of a file record; false when it is damaged.
bool applyFixups(std::vector<uint8_t> &rec)
{
    const ByteView v(rec.data(), rec.size());
    const size_t usaOfs = v.u16(4), usaCount = v.u16(6);
    constexpr size_t stride = 512;
    // The array must hold a check value plus one entry per 512-byte stride, and every stride it
    // names must lie inside the record.
    if (usaCount < 2 || usaOfs + usaCount * 2 > rec.size() || (usaCount - 1) * stride > rec.size())
        return false;
    for (size_t i = 1; i < usaCount; ++i) {
        // The last two bytes of stride i must equal the check value. For a 1024-byte record with
        // usaCount 3, these are bytes 510 and 1022.
        const size_t end = i * stride - 2;
        if (rec[end] != rec[usaOfs] || rec[end + 1] != rec[usaOfs + 1])
            return false;
        // The original bytes of stride i are restored from entry i of the array.
        rec[end] = rec[usaOfs + 2 * i];
        rec[end + 1] = rec[usaOfs + 2 * i + 1];
    }
    return true;
}

std::vector<uint8_t> readRecord(const VolumeReader &read, int64_t offset, int64_t length, int64_t size)
{
    // The bound is written as offset > size - length so that offset + length cannot overflow. Any
    // failure yields an empty record, which dataRuns rejects.
    if (offset < 0 || length <= 0 || offset > size - length)
        return {};
    std::vector<uint8_t> b(size_t(length), 0);
    if (!read(offset, b.data(), length))
        return {};
    return b;
}

} // namespace

bool hasSignature(ByteView s) { return s.matches(3, "NTFS    "); }

uint64_t sectorsPerCluster(uint8_t code)
{
    // The byte is itself the count up to 0x80; above that, 256 - code is a shift, so 0xF8 gives
    // 2^8 = 256. A code of 0 returns 0.
    if (code <= 0x80)
        return code;
    const int shift = 256 - code;
    return shift <= 24 ? uint64_t(1) << shift : 0;
}

int64_t recordBytes(int8_t code, int64_t clusterBytes)
{
    if (code > 0) {
        const auto bytes = checkedMul(code, clusterBytes);
        return bytes ? *bytes : 0;
    }
    // A negative code is a power of two: 0xF6 (-10) gives 1024 bytes. A code of 0 gives shift 0,
    // outside 9..31, so 0.
    const int shift = -int(code);
    return shift >= 9 && shift <= 31 ? int64_t(1) << shift : 0;
}

std::optional<Boot> parse(ByteView s)
{
    if (s.size() < 512 || !hasSignature(s))
        return std::nullopt;
    Boot b;
    b.bytesPerSector = s.u16(11);
    b.sectorsPerCluster = sectorsPerCluster(s.u8(13));
    // Sizes are only checked, not rejected, for the MFT and record fields; addMetadata checks
    // recordBytes and mftCluster itself.
    if (!isPowerOfTwo(b.bytesPerSector) || b.bytesPerSector < 256 || b.bytesPerSector > 4096
        || b.sectorsPerCluster == 0)
        return std::nullopt;
    // The product is at most 4096 * 2^24 = 2^36 bytes.
    b.clusterBytes = int64_t(b.bytesPerSector) * int64_t(b.sectorsPerCluster); // at most 2^36
    b.totalSectors = s.u64(40);
    b.mftCluster = s.s64(48);
    b.mirrorCluster = s.s64(56);
    b.recordBytes = recordBytes(s.s8(64), b.clusterBytes);
    b.indexBlockBytes = recordBytes(s.s8(68), b.clusterBytes);
    b.serial = s.u64(72);
    return b;
}

std::vector<Extent> dataRuns(std::vector<uint8_t> rec, int64_t clusterBytes)
{
    std::vector<Extent> out;
    // The record is taken by value, so fixups change only this copy.
    if (rec.size() < 64 || !ByteView(rec.data(), rec.size()).matches(0, "FILE") || !applyFixups(rec))
        return out;
    const ByteView v(rec.data(), rec.size());
    // The first attribute's offset is stored at byte 20. Each attribute starts with its type and
    // then its length, and the walk steps by that length.
    size_t at = v.u16(20);
    while (v.has(at, 16)) {
        const uint32_t type = v.u32(at);
        const uint32_t len = v.u32(at + 4);
        // The walk ends at the 0xFFFFFFFF end marker, at a length too short to move forward, or at
        // an attribute running past the record.
        if (type == 0xFFFFFFFFu || len < 16 || !v.has(at, len))
            break;
        const bool nonResident = v.u8(at + 8) != 0;
        // The attribute must be type 0x80, non-resident, with name length 0 (unnamed) and long
        // enough to hold the run-list offset at +32.
        if (type == 0x80 && nonResident && v.u8(at + 9) == 0 && len >= 64) {
            size_t p = at + v.u16(at + 32);
            const size_t end = at + len;
            int64_t lcn = 0;
            for (int runs = 0; p < end && v.u8(p) != 0 && runs < kMaxRuns; ++runs) {
                const int header = v.u8(p);
                // In each run header, the low nibble is the byte width of the cluster count and
                // the high nibble the byte width of the signed offset.
                const int lenBytes = header & 0x0F, ofsBytes = header >> 4;
                if (lenBytes == 0 || lenBytes > 8 || ofsBytes > 8 || p + 1 + lenBytes + ofsBytes > end)
                    break;
                const uint64_t count = v.le(p + 1, lenBytes);
                if (ofsBytes > 0) {
                    uint64_t delta = v.le(p + 1 + lenBytes, ofsBytes);
                    // The offset is a signed delta from the previous run's cluster: 2 bytes of
                    // 0xFFF0 become -16.
                    if (ofsBytes < 8 && (delta >> (8 * ofsBytes - 1)) & 1)
                        delta |= ~uint64_t(0) << (8 * ofsBytes); // sign extension
                    const auto next = checkedAdd(lcn, int64_t(delta));
                    if (!next)
                        break;
                    lcn = *next;
                    const auto offset = checkedMul(lcn, clusterBytes);
                    const auto length = count <= uint64_t(INT64_MAX) ? checkedMul(int64_t(count), clusterBytes)
                                                                     : std::nullopt;
                    // A negative cluster still serves as the base for the next delta but adds no
                    // extent. A run with no offset bytes adds nothing and leaves lcn unchanged.
                    if (lcn >= 0 && offset && length)
                        out.push_back({*offset, *length});
                }
                // One run takes its header byte plus both fields.
                p += size_t(1 + lenBytes + ofsBytes);
            }
            // Only the first unnamed $DATA attribute is decoded.
            break;
        }
        at += len;
    }
    return out;
}

void addMetadata(const Boot &b, const VolumeReader &read, ExtentList &out)
{
    const int64_t size = out.volumeSize();
    // mftCluster is at most size / clusterBytes, so mftOffset below cannot overflow.
    if (b.recordBytes < 512 || b.recordBytes > 65536 || b.mftCluster <= 0 || b.mftCluster > size / b.clusterBytes)
        return;
    const int64_t mftOffset = b.mftCluster * b.clusterBytes;
    // The whole master file table; at least its first records when the map is unreadable.
    const std::vector<Extent> mft = dataRuns(readRecord(read, mftOffset, b.recordBytes, size), b.clusterBytes);
    for (const Extent &e : mft)
        out.add(e.offset, e.length);
    // The first 16 records are added even when the run list yields nothing or places them
    // elsewhere.
    out.add(mftOffset, 16 * b.recordBytes);
    // The mirror's first 4 records are added only when its cluster is positive and its byte offset
    // does not overflow.
    if (b.mirrorCluster > 0) {
        if (const auto offset = checkedMul(b.mirrorCluster, b.clusterBytes))
            out.add(*offset, 4 * b.recordBytes);
    }
    // The log holds copies of records that were changed, names and small contents among them.
    const auto logRecord = checkedAdd(mft.empty() ? mftOffset : mft.front().offset, 2 * b.recordBytes);
    if (logRecord)
        for (const Extent &e : dataRuns(readRecord(read, *logRecord, b.recordBytes, size), b.clusterBytes))
            out.add(e.offset, e.length);
}

} // namespace oblivo::fs::ntfs
