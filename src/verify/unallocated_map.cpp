/*
 * Opens the device as a raw image with The Sleuth Kit, detects the file system and walks its
 * unallocated blocks, with onBlock merging them into the byte ranges of an UnallocatedMap. The
 * cluster size is the library's block size, or comes from the boot sector on FAT and exFAT, and
 * must be a whole multiple of the block size. Any failure sets error and leaves whatever fields
 * were already filled.
 */
#include "verify/unallocated_map.h"

#include <tsk/libtsk.h>

#include <cstring>
#include <memory>

namespace oblivo {

namespace {

// Reaches the walk callback through its void pointer; unit is the file system's block size in
// bytes.
struct WalkState {
    UnallocatedMap *map;
    const std::atomic_bool *stop;
    int64_t unit;
};

TSK_WALK_RET_ENUM onBlock(const TSK_FS_BLOCK *block, void *ptr)
{
    auto *state = static_cast<WalkState *>(ptr);
    if (state->stop && state->stop->load(std::memory_order_relaxed))
        return TSK_WALK_STOP;
    if (!(block->flags & TSK_FS_BLOCK_FLAG_UNALLOC))
        return TSK_WALK_CONT;
    const int64_t offset = int64_t(block->addr) * state->unit;
    auto &ranges = state->map->ranges;
    // Blocks arrive in address order, so a block starting where the last range ends extends it:
    // blocks 10 and 11 with unit 4096 become one range at offset 40960 of 8192 bytes.
    if (!ranges.empty() && ranges.back().offset + ranges.back().length == offset)
        ranges.back().length += state->unit;
    else
        ranges.push_back({offset, state->unit});
    state->map->unallocatedBytes += state->unit;
    return TSK_WALK_CONT;
}

// FAT and exFAT: the library tracks sectors; the cluster is in the boot sector.
int64_t fatClusterSize(TSK_IMG_INFO *image)
{
    uint8_t boot[512] = {};
    if (tsk_img_read(image, 0, reinterpret_cast<char *>(boot), sizeof boot) != ssize_t(sizeof boot))
        return 0;
    // exFAT: the size is 2 to the sum of two shift bytes, refused when the first lies outside
    // 9..12 or the sum exceeds 25; shifts 9 and 3 give 4096.
    if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0) {
        if (boot[108] < 9 || boot[108] > 12 || boot[109] > 25 - boot[108])
            return 0;
        return int64_t(1) << (boot[108] + boot[109]);
    }
    // FAT: a two-byte little-endian value times one byte, so 512 × 8 gives 4096; a zero result is
    // refused by the caller.
    const int64_t sector = boot[11] | (boot[12] << 8);
    return sector * boot[13];
}

std::string tskError(const char *what)
{
    const char *e = tsk_error_get();
    std::string text = what;
    if (e && *e)
        text += std::string(": ") + e;
    // Clears the library's error state so a later failure does not repeat this message.
    tsk_error_reset();
    return text;
}

} // namespace

UnallocatedMap mapUnallocated(const std::string &device, const std::atomic_bool *stop)
{
    UnallocatedMap map;
    std::unique_ptr<TSK_IMG_INFO, void (*)(TSK_IMG_INFO *)> image(
        tsk_img_open_sing(device.c_str(), TSK_IMG_TYPE_RAW, 0), tsk_img_close);
    if (!image) {
        map.error = tskError("The volume cannot be opened");
        return map;
    }
    // Declared after image so it is destroyed first, closing the file system before the image it
    // reads from.
    std::unique_ptr<TSK_FS_INFO, void (*)(TSK_FS_INFO *)> fs(
        tsk_fs_open_img(image.get(), 0, TSK_FS_TYPE_DETECT), tsk_fs_close);
    if (!fs) {
        map.error = tskError("The file system is not one whose free space can be read");
        return map;
    }
    map.fileSystem = tsk_fs_type_toname(fs->ftype);
    map.allocationUnit = fs->block_size;
    map.clusterSize = fs->block_size;
    if (TSK_FS_TYPE_ISFAT(fs->ftype)) // FAT and exFAT: the library counts sectors
        map.clusterSize = fatClusterSize(image.get());
    // A positive multiple of the block size is required because the caller divides the unallocated
    // bytes by clusterSize.
    if (map.clusterSize <= 0 || map.clusterSize % fs->block_size != 0) {
        map.error = "The volume's cluster size cannot be read";
        return map;
    }
    map.volumeBytes = int64_t(fs->last_block_act + 1) * fs->block_size;

    WalkState state{&map, stop, int64_t(fs->block_size)};
    // Walks only unallocated content blocks, by address alone, so the library reads no block data.
    const auto flags = TSK_FS_BLOCK_WALK_FLAG_ENUM(TSK_FS_BLOCK_WALK_FLAG_UNALLOC | TSK_FS_BLOCK_WALK_FLAG_CONT
                                                   | TSK_FS_BLOCK_WALK_FLAG_AONLY);
    if (tsk_fs_block_walk(fs.get(), fs->first_block, fs->last_block_act, flags, onBlock, &state) != 0)
        map.error = tskError("The file system's allocation cannot be read");
    return map;
}

} // namespace oblivo
