#pragma once
// Following a cluster chain of a FAT or exFAT table without trusting it: at most
// maxSteps clusters, only numbers in [2, limit), and a loop ends the walk as soon as it
// is seen (Brent's method: constant memory, at most twice the chain's length in steps).
#include <cstdint>

namespace oblivo::fs {

// next(c, &n) reads the entry of cluster c; false ends the walk. visit(c) is called for
// every cluster of the chain, each at most once.
template <typename Next, typename Visit>
void walkChain(uint32_t first, uint64_t limit, uint64_t maxSteps, Next &&next, Visit &&visit)
{
    uint32_t c = first, tortoise = first;
    uint64_t power = 1, lambda = 0;
    for (uint64_t steps = 0; c >= 2 && c < limit && steps < maxSteps; ++steps) {
        visit(c);
        uint32_t n = 0;
        if (!next(c, &n))
            return;
        c = n;
        if (c == tortoise)
            return; // back at a cluster already visited
        if (++lambda == power) {
            tortoise = c;
            power *= 2;
            lambda = 0;
        }
    }
}

} // namespace oblivo::fs
