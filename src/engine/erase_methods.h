#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace oblivo {

constexpr int kPassBufferSize = 32768;
constexpr int kChunkSize = 16384; // the part of each pass buffer that reaches the disk
constexpr int kEraseMethodCount = 7;
using EraseMethod = uint8_t;

// 32-bit linear congruential generator; not cryptographic, one value per pass buffer.
class RandomSource {
public:
    void seed(uint32_t state) { m_state = state; }
    uint32_t state() const { return m_state; }
    // One step, then the upper half of state * n: a value in 0..n-1.
    uint32_t draw(uint32_t n);
    // Seed from the high-resolution clock's low 32 bits.
    void seedFromClock();
    // Seed from the system's cryptographic random source and return the seed, so a wipe
    // can record it and the last pass can be rebuilt for verification.
    uint32_t seedFromSystem();

private:
    uint32_t m_state = 0;
};

// N contiguous pass buffers of 32768 bytes each, in pass order.
class PassList {
public:
    explicit PassList(int passes);
    int count() const { return m_count; }
    int last() const { return m_count - 1; }
    uint8_t *pass(int i) { return m_block.data() + std::size_t(i) * kPassBufferSize; }
    const uint8_t *pass(int i) const { return m_block.data() + std::size_t(i) * kPassBufferSize; }

private:
    int m_count;
    std::vector<uint8_t> m_block;
};

// The wizard's caption of a method; empty for an index outside 0..6.
QString MethodCaption(int method);
// Number of passes of a method (0 for an index outside 0..6).
int PassCount(int method);

void FillTriplet(uint8_t *buffer, uint8_t a, uint8_t b, uint8_t c);

// The method's pass buffers, random values drawn in pass order; nothing for an unknown method.
std::optional<PassList> BuildPasses(int method, RandomSource &random);

// The byte every position of the method's last pass holds when the generator was seeded
// with seed; empty for an unknown method or a last pass that is not one value repeated.
std::optional<uint8_t> LastPassByte(int method, uint32_t seed);

// Each pass's pattern as a report names it, for the generator seeded with seed:
// "0x00", "0x92 0x49 0x24" (a triplet), "random 0x3C", "complement 0xC3".
QStringList PassPatterns(int method, uint32_t seed);

} // namespace oblivo
