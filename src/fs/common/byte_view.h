#pragma once
// The one little-endian reader: a bounded view of bytes read from a volume. A field that
// lies (partly) outside the view reads as 0, so no parser indexes past what it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oblivo::fs {

class ByteView {
public:
    ByteView() = default;
    ByteView(const void *data, size_t size) : m_data(static_cast<const uint8_t *>(data)), m_size(data ? size : 0) {}

    size_t size() const { return m_size; }
    const uint8_t *data() const { return m_data; }
    bool has(size_t offset, size_t length) const { return offset <= m_size && length <= m_size - offset; }

    uint64_t le(size_t offset, int bytes) const
    {
        if (bytes <= 0 || bytes > 8 || !has(offset, size_t(bytes)))
            return 0;
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | m_data[offset + size_t(i)];
        return v;
    }
    uint8_t u8(size_t offset) const { return uint8_t(le(offset, 1)); }
    uint16_t u16(size_t offset) const { return uint16_t(le(offset, 2)); }
    uint32_t u32(size_t offset) const { return uint32_t(le(offset, 4)); }
    uint64_t u64(size_t offset) const { return le(offset, 8); }
    int8_t s8(size_t offset) const { return int8_t(u8(offset)); }
    int64_t s64(size_t offset) const { return int64_t(u64(offset)); }

    // True when the bytes at offset are exactly text (without its terminating NUL).
    bool matches(size_t offset, const char *text) const
    {
        const size_t n = std::strlen(text);
        return has(offset, n) && std::memcmp(m_data + offset, text, n) == 0;
    }

private:
    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
};

} // namespace oblivo::fs
