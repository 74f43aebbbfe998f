#pragma once
#include <cstdint>

namespace oblivo {

// 32 bits from the operating system's cryptographic random source.
uint32_t systemRandom32();

} // namespace oblivo
