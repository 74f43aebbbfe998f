/*
 * Gets 32 bits from rand_s, which defining _CRT_RAND_S before the includes makes visible; a
 * nonzero result throws.
 */
#define _CRT_RAND_S
#include "engine/system_random.h"

#include <cstdlib>
#include <stdexcept>

namespace oblivo {

uint32_t systemRandom32()
{
    unsigned int value = 0;
    if (rand_s(&value) != 0)
        throw std::runtime_error("the system's random source cannot be read");
    return value;
}

} // namespace oblivo
