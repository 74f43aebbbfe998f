#include "fs/ext4/ext4_super.h"

namespace oblivo::fs::ext4 {

std::optional<Super> parse(ByteView head)
{
    constexpr size_t sb = kSuperblockOffset;
    if (!head.has(sb, 1024) || head.u16(sb + 0x38) != 0xEF53)
        return std::nullopt;
    const uint32_t logBlock = head.u32(sb + 0x18);
    if (logBlock > 6) // blocks of 1 KiB to 64 KiB
        return std::nullopt;
    Super s;
    s.blockBytes = int64_t(1024) << logBlock;
    s.blockCount = head.u32(sb + 0x04);
    // The high half counts only with the 64-bit feature.
    if (head.u32(sb + 0x60) & 0x80)
        s.blockCount |= uint64_t(head.u32(sb + 0x150)) << 32;
    return s;
}

} // namespace oblivo::fs::ext4
