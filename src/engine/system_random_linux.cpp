/*
 * Fills a 32-bit value from getrandom and retries when a signal interrupts the call or it returns
 * fewer bytes; any other error throws.
 */
#include "engine/system_random.h"

#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace oblivo {

uint32_t systemRandom32()
{
    uint32_t value = 0;
    for (;;) {
        const ssize_t n = ::getrandom(&value, sizeof value, 0);
        if (n == ssize_t(sizeof value))
            return value;
        if (n < 0 && errno != EINTR)
            throw std::runtime_error("the system's random source cannot be read");
    }
}

} // namespace oblivo
