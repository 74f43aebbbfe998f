#pragma once
// Where a volume's current file system keeps its own records: the areas a quick format
// must clear before the new file system is made. The new file system keeps these areas
// for itself, so the later fill of the free space never reaches them, yet they hold
// the old files' names and, on NTFS, the contents of small files.
#include "fs/common/extent.h"

#include <QList>
#include <QString>
#include <cstdint>

namespace oblivo::formatter {

using Extent = fs::Extent;
using VolumeReader = fs::VolumeReader;

struct MetadataMap {
    QString fileSystem;   // "NTFS", "exFAT", "FAT" or empty when not parsed
    QList<Extent> extents; // sorted, merged, inside the volume
};

// The old file system's metadata (NTFS: the whole master file table, its mirror and the
// log; exFAT: boot regions, FAT and the root directory; FAT: reserved sectors, FATs and
// the root directory), plus the head and the tail of the volume where any new file
// system puts its own structures and boot sector copies. Sector 0 is parsed only when
// probedType (libblkid's name of the volume's file system: ntfs, exfat, vfat, ...)
// agrees with its signature. Every walk is bounded by the volume and by what the file
// system allows, so any input ends in time proportional to the volume's clusters.
MetadataMap oldMetadataExtents(const VolumeReader &read, int64_t volumeSize, const QString &probedType);

// libblkid's name of the file system on device; empty when it cannot tell.
QString probeFileSystemType(const QString &device);

// The head of the volume that is always cleared: 16 MiB, or 1/64 of the volume when larger.
int64_t headClearLength(int64_t volumeSize);

// Sorts, merges overlapping or touching extents and clips them to [0, volumeSize).
QList<Extent> normalizeExtents(QList<Extent> extents, int64_t volumeSize);

} // namespace oblivo::formatter
