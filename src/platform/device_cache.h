#pragma once
// The block device's own cache. A file system driver in user space (FUSE) writes the
// files' data into it; asking the driver to flush a file stalls its one request loop
// until the device has everything, while writing the cache out from here leaves the
// driver free to go on taking the fill's writes.
#include <QString>
#include <functional>

namespace oblivo {

// Whether the file system of that kernel type writes its files' data through the block
// device's cache ("fuseblk", "fuse.exfat", ...).
bool writesThroughDeviceCache(const QString &fsType);

// Writes out what the cache of the block device at that path holds and waits for it.
// 0, or a negative error code.
int flushDeviceCache(const QString &device);

// The flush a fill of that volume uses in place of its files' own: empty unless its file
// system writes through the device's cache.
std::function<int()> deviceCacheFlush(const QString &fsType, const QString &device);

} // namespace oblivo
