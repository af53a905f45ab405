/*
 * Draws a pattern through a raster operation onto 1-bit rows. The operation code is looked up in a
 * table that gives a kernel and whether the pattern is inverted; the pattern is then copied,
 * inverted if need be, into one process-wide buffer that the word loop reads. Each rectangle is
 * clipped and worked through in 32-bit words, with masks protecting the pixels outside it.
 */
#include "rop_pattern.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace render {

namespace {

enum class Kernel { Copy, Or, NotAnd, Xor, NotOr, And, NotXor };

struct RopEntry {
    WORD rop;
    Kernel kernel;
    bool invertPattern;
};

// The operations on not P run the kernel of the matching operation on P with
// the pattern inverted.
constexpr std::array<RopEntry, 12> kRops = {{
    {0xF0F0, Kernel::Copy, false},
    {0x0F0F, Kernel::Copy, true},
    {0xFAFA, Kernel::Or, false},
    {0xAFAF, Kernel::Or, true},
    {0x5F5F, Kernel::NotAnd, false},
    {0xF5F5, Kernel::NotAnd, true},
    {0x5A5A, Kernel::Xor, false},
    {0xA5A5, Kernel::NotXor, false},
    {0x0505, Kernel::NotOr, false},
    {0x5050, Kernel::NotOr, true},
    {0xA0A0, Kernel::And, false},
    {0x0A0A, Kernel::And, true},
}};

// Only the low 16 bits of the code take part in the match; the high half is ignored.
const RopEntry* Find(DWORD rop4) {
    for (const RopEntry& e : kRops)
        if (e.rop == (rop4 & 0xFFFF)) return &e;
    return nullptr;
}

std::uint32_t Apply(Kernel k, std::uint32_t d, std::uint32_t p) {
    switch (k) {
    case Kernel::Copy: return p;
    case Kernel::Or: return d | p;
    case Kernel::NotAnd: return ~(d & p);
    case Kernel::Xor: return d ^ p;
    case Kernel::NotOr: return ~(d | p);
    case Kernel::And: return d & p;
    case Kernel::NotXor: return ~(d ^ p);
    }
    return d;
}

// Words hold pixel 0 in their top bit, as the bytes hold them.
std::uint32_t Load(const BYTE* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}
void Store(BYTE* b, std::uint32_t w) {
    b[0] = static_cast<BYTE>(w >> 24);
    b[1] = static_cast<BYTE>(w >> 16);
    b[2] = static_cast<BYTE>(w >> 8);
    b[3] = static_cast<BYTE>(w);
}

// Keeps the result in 0 to n - 1 for negative input too, where % alone would go negative: Mod(-1,
// 12) is 11.
LONG Mod(LONG a, LONG n) { return ((a % n) + n) % n; }

// The process's one copy of the pattern in the form the kernels read.
std::array<BYTE, 96 * 12> g_pattern;

}  // namespace

bool IsPatternRop(DWORD rop4) { return Find(rop4) != nullptr; }

void PatternRop(BYTE* bits, LONG stride, SIZEL size, const RECTL& bounds, const std::vector<RECTL>& rects,
                const PatternBits& pattern, POINTL origin, DWORD rop4) {
    const RopEntry* rop = Find(rop4);
    const DWORD rowBytes = pattern.width / 8;
    const size_t patternBytes = static_cast<size_t>(rowBytes) * pattern.height;
    // These checks also protect the arithmetic below: a zero width or height would divide by zero
    // in Mod, and a larger pattern would overrun the shared buffer.
    if (rop == nullptr || bits == nullptr || pattern.rows == nullptr || pattern.width % 32 != 0 || rowBytes == 0 ||
        pattern.height == 0 || patternBytes > g_pattern.size())
        return;
    for (size_t i = 0; i < patternBytes; ++i)
        g_pattern[i] = rop->invertPattern ? static_cast<BYTE>(~pattern.rows[i]) : pattern.rows[i];
    const LONG words = static_cast<LONG>(rowBytes / 4);

    for (const RECTL& clip : rects) {
        const RECTL r{std::max({clip.left, bounds.left, LONG{0}}), std::max({clip.top, bounds.top, LONG{0}}),
                      std::min({clip.right, bounds.right, size.cx}), std::min({clip.bottom, bounds.bottom, size.cy})};
        if (r.left >= r.right || r.top >= r.bottom) continue;
        const LONG first = r.left / 32, last = (r.right - 1) / 32;
        // Pixel 0 is the top bit. For left 40 and right 70, words 1 and 2 are touched: the left
        // mask 0x00FFFFFF drops pixels 32 to 39 and the right mask 0xFC000000 keeps 64 to 69.
        const std::uint32_t leftMask = ~std::uint32_t{0} >> (r.left % 32);
        const std::uint32_t rightMask = ~std::uint32_t{0} << (31 - (r.right - 1) % 32);
        const LONG startWord = Mod((origin.x + r.left) / 32, words);
        for (LONG y = r.top; y < r.bottom; ++y) {
            const BYTE* prow = g_pattern.data() + static_cast<size_t>(Mod(y + origin.y, static_cast<LONG>(pattern.height))) * rowBytes;
            BYTE* row = bits + static_cast<std::ptrdiff_t>(y) * stride;
            LONG pw = startWord;
            for (LONG w = first; w <= last; ++w, pw = (pw + 1) % words) {
                std::uint32_t mask = ~std::uint32_t{0};
                // A rectangle inside a single word gets both masks.
                if (w == first) mask &= leftMask;
                if (w == last) mask &= rightMask;
                BYTE* at = row + static_cast<std::ptrdiff_t>(w) * 4;
                const std::uint32_t d = Load(at);
                const std::uint32_t result = Apply(rop->kernel, d, Load(prow + pw * 4));
                // The whole word is read and written back even where masked, so each row's memory
                // must extend to a full 32-bit word.
                Store(at, (d & ~mask) | (result & mask));
            }
        }
    }
}

}  // namespace render
