/*
 * Works out which file system a volume's first kHeadBytes describe, and how that file system
 * divides the volume into clusters. kindFromSignature tries the NTFS, exFAT, FAT and ext4 checks
 * in that order, and the first one that accepts head decides the kind. parseGeometry and
 * addOldMetadata both start from that kind. addOldMetadata also asks kindFromProbe for the kind
 * the prober named, and reads no metadata unless the two kinds agree.
 */
#include "fs/volume_kind.h"
#include "fs/exfat/exfat_boot.h"
#include "fs/ext4/ext4_super.h"
#include "fs/fat/fat_boot.h"
#include "fs/ntfs/ntfs_boot.h"

namespace oblivo::fs {

Kind kindFromSignature(ByteView head)
{
    // The first check that accepts head wins. If more than one check could accept the same head,
    // this order decides which kind it is given.
    if (ntfs::hasSignature(head))
        return Kind::Ntfs;
    if (exfat::hasSignature(head))
        return Kind::Exfat;
    if (fat::hasSignature(head))
        return Kind::Fat;
    // ext4 has no separate signature test: a superblock that parses counts as the signature.
    if (ext4::parse(head))
        return Kind::Ext4;
    return Kind::Unknown;
}

Kind kindFromProbe(const std::string &type)
{
    if (type == "ntfs")
        return Kind::Ntfs;
    if (type == "exfat")
        return Kind::Exfat;
    if (type == "vfat" || type == "msdos")
        return Kind::Fat;
    if (type == "ext2" || type == "ext3" || type == "ext4")
        return Kind::Ext4;
    return Kind::Unknown;
}

std::optional<BootGeometry> parseGeometry(ByteView head)
{
    BootGeometry g;
    g.kind = kindFromSignature(head);
    switch (g.kind) {
    case Kind::Ntfs:
        // A sector count above INT64_MAX is rejected as inconsistent. The cluster count is whole
        // volume sectors divided by sectors per cluster; for example, 1,000,000 sectors at 8 per
        // cluster gives 125,000.
        if (const auto b = ntfs::parse(head); b && b->totalSectors <= uint64_t(INT64_MAX)) {
            g.bytesPerSector = b->bytesPerSector;
            g.clusterBytes = b->clusterBytes;
            g.clusters = b->totalSectors / b->sectorsPerCluster;
            return g;
        }
        return std::nullopt;
    case Kind::Exfat:
        if (const auto b = exfat::parse(head)) {
            g.bytesPerSector = b->bytesPerSector;
            g.clusterBytes = b->clusterBytes;
            g.clusters = b->clusterCount;
            return g;
        }
        return std::nullopt;
    case Kind::Ext4:
        if (const auto s = ext4::parse(head)) {
            // ext4 has no separate sector and cluster sizes here, so the block size fills both
            // fields.
            g.bytesPerSector = s->blockBytes;
            g.clusterBytes = s->blockBytes;
            g.clusters = s->blockCount;
            return g;
        }
        return std::nullopt;
    case Kind::Fat:
    // An Unknown head still gets a FAT parameter-block parse. If that parse succeeds, the kind is
    // changed to Fat below.
    case Kind::Unknown:
        // FAT volumes need not carry the FAT signature text: the parameter block decides.
        if (const auto b = fat::parse(head)) {
            g.kind = Kind::Fat;
            g.bytesPerSector = b->bytesPerSector;
            g.clusterBytes = b->clusterBytes;
            g.clusters = b->dataClusters;
            return g;
        }
        return std::nullopt;
    }
    // Reached only when kind holds a value outside the enum's listed cases.
    return std::nullopt;
}

Kind addOldMetadata(ByteView head, const std::string &probedType, const VolumeReader &read, ExtentList &out)
{
    const Kind kind = kindFromSignature(head);
    // An NTFS signature in head with a probed type of "vfat" returns Unknown and adds no extents.
    // So does a head that no check recognizes.
    if (kind == Kind::Unknown || kind != kindFromProbe(probedType))
        return Kind::Unknown;
    switch (kind) {
    case Kind::Ntfs:
        if (const auto b = ntfs::parse(head))
            ntfs::addMetadata(*b, read, out);
        break;
    case Kind::Exfat:
        if (const auto b = exfat::parse(head))
            exfat::addMetadata(*b, read, out);
        break;
    case Kind::Fat:
        if (const auto b = fat::parse(head))
            fat::addMetadata(*b, read, out);
        break;
    // ext4 is recognized and returned, but this path adds no metadata extents for it.
    case Kind::Ext4:
    case Kind::Unknown:
        break;
    }
    return kind;
}

} // namespace oblivo::fs
