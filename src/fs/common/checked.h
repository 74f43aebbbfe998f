#pragma once
// Offset arithmetic on values read from a volume: every product and sum is checked, and
// a result that does not fit is no result.
#include <cstdint>
#include <optional>

namespace oblivo::fs {

inline std::optional<int64_t> checkedMul(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

inline std::optional<int64_t> checkedAdd(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// a * b + c, or nothing when any step overflows.
inline std::optional<int64_t> checkedMulAdd(int64_t a, int64_t b, int64_t c)
{
    const auto p = checkedMul(a, b);
    return p ? checkedAdd(*p, c) : std::nullopt;
}

// An unsigned field as a signed quantity, when it fits.
inline std::optional<int64_t> asSigned(uint64_t v)
{
    if (v > uint64_t(INT64_MAX))
        return std::nullopt;
    return int64_t(v);
}

inline bool isPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

} // namespace oblivo::fs
