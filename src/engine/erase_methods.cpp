/*
 * Builds the in-memory pass buffers for each erase method and names their patterns for reports. A
 * fixed table maps each method index to a caption and an ordered list of pass specs. BuildPasses
 * turns those specs into contiguous 32768-byte buffers, drawing one random byte per random pass
 * from a RandomSource. Because the draws happen in pass order, seeding with the same value
 * rebuilds the same buffers; LastPassByte and PassPatterns depend on this.
 */
#include "engine/erase_methods.h"
#include "engine/system_random.h"

#include <array>
#include <chrono>
#include <cstring>

namespace oblivo {

namespace {

// How a pass is filled: with one constant byte, a fresh random byte, 255 minus the latest random
// byte, or three bytes repeated.
enum class Kind : uint8_t { Constant, Random, Complement, Triplet };

struct PassSpec {
    Kind kind;
    uint8_t a = 0, b = 0, c = 0;
};

// K sets only a; b and c stay 0 and are read only for triplets.
constexpr PassSpec K(uint8_t v) { return {Kind::Constant, v}; }
constexpr PassSpec R{Kind::Random};
constexpr PassSpec C{Kind::Complement};
constexpr PassSpec T1{Kind::Triplet, 0x92, 0x49, 0x24};
constexpr PassSpec T2{Kind::Triplet, 0x49, 0x24, 0x92};
constexpr PassSpec T3{Kind::Triplet, 0x24, 0x92, 0x49};
constexpr PassSpec T4{Kind::Triplet, 0x6D, 0xB6, 0x55};
constexpr PassSpec T5{Kind::Triplet, 0xB6, 0x55, 0x6D};
constexpr PassSpec T6{Kind::Triplet, 0x55, 0x6D, 0xB6};

struct Method {
    const char *caption;
    std::vector<PassSpec> passes;
};

const std::array<Method, kEraseMethodCount> &methods()
{
    // The table holds exactly kEraseMethodCount entries, and an entry's position is the method
    // index that the wizard stores and passes in.
    static const std::array<Method, kEraseMethodCount> table{{
        {"One Pass Zeros (quick)", {K(0x00)}},
        {"One Pass Random (quick)", {R}},
        {"Russian GOST P50739-95 (2 passes - quick)", {K(0x00), R}},
        {"British HMG IS5 (3 passes - slow)", {K(0x00), K(0xFF), R}},
        {"US Department of Defense DoD 5220.22-M(E) (3 passes - slow)", {R, C, R}},
        {"US Department of Defense DoD 5220.22-M(ECE) (8 passes - very slow)",
         {K(0x00), K(0xFF), K(0x55), K(0xAA), K(0x00), K(0xFF), K(0x55), K(0xAA)}},
        {"Peter Gutmann (35 passes - extremely slow)",
         {T1, R, R, R, K(0x55), K(0xAA), T1, T2, T3,
          K(0x00), K(0x11), K(0x22), K(0x33), K(0x44), K(0x55), K(0x66), K(0x77),
          K(0x88), K(0x99), K(0xAA), K(0xBB), K(0xCC), K(0xDD), K(0xEE), K(0xFF),
          T1, T2, T3, T4, T5, T6, R, R, R, R}},
    }};
    return table;
}

} // namespace

uint32_t RandomSource::draw(uint32_t n)
{
    // Example: state 0 steps to 1, and (1 * 255) >> 32 is 0. Because state * n stays below n *
    // 2^32, the result is always below n.
    m_state = m_state * 134775813u + 1u;
    return static_cast<uint32_t>((uint64_t(m_state) * n) >> 32);
}

void RandomSource::seedFromClock()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    seed(static_cast<uint32_t>(now));
}

uint32_t RandomSource::seedFromSystem()
{
    seed(systemRandom32());
    return m_state;
}

// A single zero-filled block of passes * 32768 bytes; pass(i) points at offset i * 32768.
PassList::PassList(int passes)
    : m_count(passes), m_block(std::size_t(passes) * kPassBufferSize, 0)
{
}

QString MethodCaption(int method)
{
    if (method < 0 || method >= kEraseMethodCount)
        return {};
    return QString::fromLatin1(methods()[method].caption);
}

int PassCount(int method)
{
    if (method < 0 || method >= kEraseMethodCount)
        return 0;
    return int(methods()[method].passes.size());
}

void FillTriplet(uint8_t *buffer, uint8_t a, uint8_t b, uint8_t c)
{
    const uint8_t t[3] = {a, b, c};
    // Position k takes t[k % 3], so the pattern restarts at each buffer's start. 32768 is 3 *
    // 10922 + 2, so a buffer ends on a, b.
    for (int k = 0; k < kPassBufferSize; ++k)
        buffer[k] = t[k % 3];
}

std::optional<PassList> BuildPasses(int method, RandomSource &random)
{
    if (method < 0 || method >= kEraseMethodCount)
        return std::nullopt;
    const auto &plan = methods()[method].passes;
    PassList list(int(plan.size()));
    // A complement pass reads the latest random draw. Before any random pass that draw is 0, so
    // the complement is 0xFF.
    uint8_t previousDraw = 0;
    for (int i = 0; i < list.count(); ++i) {
        uint8_t *buffer = list.pass(i);
        const PassSpec &p = plan[std::size_t(i)];
        switch (p.kind) {
        case Kind::Constant:
            std::memset(buffer, p.a, kPassBufferSize);
            break;
        case Kind::Random:
            previousDraw = static_cast<uint8_t>(random.draw(255));
            std::memset(buffer, previousDraw, kPassBufferSize);
            break;
        case Kind::Complement:
            std::memset(buffer, 255 - previousDraw, kPassBufferSize);
            break;
        case Kind::Triplet:
            FillTriplet(buffer, p.a, p.b, p.c);
            break;
        }
    }
    return list;
}

std::optional<uint8_t> LastPassByte(int method, uint32_t seed)
{
    RandomSource random;
    random.seed(seed);
    const auto list = BuildPasses(method, random);
    if (!list)
        return std::nullopt;
    const uint8_t *last = list->pass(list->last());
    // Only the first kChunkSize bytes, the part that reaches the disk, are compared. A triplet
    // last pass with differing bytes therefore yields nothing.
    for (int k = 1; k < kChunkSize; ++k)
        if (last[k] != last[0])
            return std::nullopt;
    return last[0];
}

QStringList PassPatterns(int method, uint32_t seed)
{
    RandomSource random;
    random.seed(seed);
    const auto list = BuildPasses(method, random);
    if (!list)
        return {};
    // arg gives lowercase digits, so toUpper turns 0x3c into 0X3C and the replace puts the prefix
    // back, giving 0x3C.
    const auto hex = [](uint8_t v) { return QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")); };
    const auto &plan = methods()[method].passes;
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        const uint8_t *b = list->pass(i);
        switch (plan[std::size_t(i)].kind) {
        // Constant, random and complement passes repeat one byte, so b[0] names them; a triplet is
        // named by its first three bytes.
        case Kind::Constant: names << hex(b[0]); break;
        case Kind::Random: names << QStringLiteral("random ") + hex(b[0]); break;
        case Kind::Complement: names << QStringLiteral("complement ") + hex(b[0]); break;
        case Kind::Triplet: names << hex(b[0]) + QLatin1Char(' ') + hex(b[1]) + QLatin1Char(' ') + hex(b[2]); break;
        }
    }
    return names;
}

} // namespace oblivo
