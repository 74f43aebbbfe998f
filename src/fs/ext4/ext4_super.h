#pragma once
// ext2/3/4: the superblock at byte 1024, as far as the volume's division into blocks goes.
#include "fs/common/byte_view.h"

#include <cstdint>
#include <optional>

namespace oblivo::fs::ext4 {

constexpr size_t kSuperblockOffset = 1024;

struct Super {
    uint64_t blockCount = 0;
    int64_t blockBytes = 0;
};

// head holds the volume's first 2048 bytes or more.
std::optional<Super> parse(ByteView head);

} // namespace oblivo::fs::ext4
