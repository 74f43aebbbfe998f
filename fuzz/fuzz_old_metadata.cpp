// Feeds arbitrary bytes as the start of a volume to the old-metadata walk of the
// formatter. The last 8 bytes choose how large the volume claims to be (beyond the
// bytes given it reads as a repeating pattern of them), so walks over huge volumes and
// looping chains are reached from small inputs.
#include "formatter/old_metadata.h"
#include "fs/volume_kind.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

using namespace oblivo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 16)
        return 0;
    uint64_t claim = 0;
    std::memcpy(&claim, data + size - 8, 8);
    const uint8_t *image = data;
    const size_t imageSize = size - 8;
    const int64_t volumeSize = int64_t(std::max<uint64_t>(imageSize, claim % (uint64_t(1) << 44)));
    int64_t readBytes = 0;
    const formatter::VolumeReader read = [&](int64_t offset, void *buffer, int64_t length) {
        if (offset < 0 || length < 0 || offset > volumeSize - length)
            __builtin_trap(); // the walk asked for bytes outside the volume
        readBytes += length;
        auto *out = static_cast<uint8_t *>(buffer);
        while (length > 0) {
            const size_t at = size_t(offset % int64_t(imageSize));
            const size_t n = std::min<size_t>(size_t(length), imageSize - at);
            std::memcpy(out, image + at, n);
            out += n, offset += int64_t(n), length -= int64_t(n);
        }
        return true;
    };
    // The prober agreeing, and not agreeing, with the signature.
    for (const char *type : {"ntfs", "exfat", "vfat", "ext4", ""}) {
        readBytes = 0;
        const formatter::MetadataMap map = formatter::oldMetadataExtents(read, volumeSize, QString::fromLatin1(type));
        int64_t end = 0;
        for (const formatter::Extent &e : map.extents) {
            if (e.offset < end || e.length <= 0 || e.offset > volumeSize - e.length)
                __builtin_trap();
            end = e.offset + e.length;
        }
        // Reads stay bounded whatever the input: a table of up to 1 MiB read once, or
        // 512 bytes per step of a walk no longer than a directory can be.
        if (readBytes > (int64_t(300) << 20))
            __builtin_trap();
    }
    return 0;
}
