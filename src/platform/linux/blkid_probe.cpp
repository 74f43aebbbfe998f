/*
 * Opens a libblkid probe on the path with superblock probing for type, label, UUID and version,
 * and copies those values into a BlockProbe. ok is set only when the safe probe returns 0. A value
 * blkid does not report stays an empty string. A probe that was created is freed on both the
 * success and failure paths.
 */
#include "platform/linux/blkid_probe.h"

#include <blkid/blkid.h>

namespace oblivo::linux_platform {

BlockProbe probeBlockDevice(const std::string &path)
{
    BlockProbe result;
    blkid_probe pr = blkid_new_probe_from_filename(path.c_str());
    if (!pr)
        return result;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE
                                              | BLKID_SUBLKS_UUID | BLKID_SUBLKS_VERSION);
    // blkid_do_safeprobe returns 0 only for one unambiguous result; it returns 1 when nothing was
    // found and a negative value on ambiguity or error.
    if (blkid_do_safeprobe(pr) == 0) {
        result.ok = true;
        auto value = [pr](const char *name) {
            const char *data = nullptr;
            // A value can be absent, for example a volume with no label; it becomes an empty
            // string.
            if (blkid_probe_lookup_value(pr, name, &data, nullptr) == 0 && data)
                return std::string(data);
            return std::string();
        };
        result.type = value("TYPE");
        result.label = value("LABEL");
        result.uuid = value("UUID");
        result.version = value("VERSION");
    }
    blkid_free_probe(pr);
    return result;
}

} // namespace oblivo::linux_platform
