// Pattern raster operations on a 1-bit surface, checked pixel by pixel
// against the operation's truth table.
#include <gtest/gtest.h>

#include <vector>

#include "rop_pattern.h"

namespace {

constexpr LONG kWidth = 96, kHeight = 6, kStride = kWidth / 8;

bool Bit(const BYTE* rows, LONG stride, LONG x, LONG y) { return (rows[y * stride + x / 8] >> (7 - x % 8)) & 1; }

// The surface before: a pattern of its own, so every operation changes something.
std::vector<BYTE> Surface() {
    std::vector<BYTE> s(kStride * kHeight);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<BYTE>(0x5A ^ (i * 37));
    return s;
}

// A pattern whose rows all differ.
std::vector<BYTE> Pattern(DWORD width, DWORD height) {
    std::vector<BYTE> p(width / 8 * height);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<BYTE>(i * 11 + 3);
    return p;
}

// The operation from its code: the rop's low byte is its result for
// P = 0xF0, S = 0xCC, D = 0xAA, so bit (P << 2 | S << 1 | D); these
// operations do not depend on S.
bool Truth(DWORD rop4, bool p, bool d) {
    const int index = (p ? 4 : 0) | (d ? 1 : 0);
    return (rop4 >> index) & 1;
}

TEST(PatternRop, EveryOperationMatchesItsTruthTableInsideTheRectangleOnly) {
    const DWORD rops[] = {0xF0F0, 0x0F0F, 0xFAFA, 0xAFAF, 0x5F5F, 0xF5F5,
                          0x5A5A, 0xA5A5, 0x0505, 0x5050, 0xA0A0, 0x0A0A};
    const auto pattern = Pattern(32, 32);
    const RECTL rect{5, 1, 77, 5};
    const POINTL origin{3, 7};
    for (const DWORD rop : rops) {
        ASSERT_TRUE(render::IsPatternRop(rop));
        const auto before = Surface();
        auto after = before;
        render::PatternRop(after.data(), kStride, {kWidth, kHeight}, rect, {rect},
                           {pattern.data(), 32, 32}, origin, rop);
        long wrong = 0;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x) {
                const bool d = Bit(before.data(), kStride, x, y);
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                // The pattern keeps the surface's grid: within a word, the
                // same bit position (one word per pattern row here).
                const bool p = Bit(pattern.data(), 4, x % 32, (y + origin.y) % 32);
                wrong += Bit(after.data(), kStride, x, y) != (inside ? Truth(rop, p, d) : d);
            }
        EXPECT_EQ(wrong, 0) << std::hex << rop;
    }
}

TEST(PatternRop, RowEdgesKeepTheirPixels) {
    // A fill from x = 0 to x = 21 keeps pixels 22-31 of the first word.
    std::vector<BYTE> s(8, 0x00);
    const std::vector<BYTE> ones(4 * 32, 0xFF);
    render::PatternRop(s.data(), 8, {64, 1}, {0, 0, 22, 1}, {{0, 0, 22, 1}}, {ones.data(), 32, 32}, {0, 0}, 0xF0F0);
    EXPECT_EQ(s[0], 0xFF);
    EXPECT_EQ(s[1], 0xFF);
    EXPECT_EQ(s[2], 0xFC);
    EXPECT_EQ(s[3], 0x00);
    // A span inside one word keeps both ends; one across words keeps the outer pixels.
    std::fill(s.begin(), s.end(), 0x00);
    render::PatternRop(s.data(), 8, {64, 1}, {3, 0, 45, 1}, {{0, 0, 64, 1}}, {ones.data(), 32, 32}, {0, 0}, 0xF0F0);
    EXPECT_EQ(s[0], 0x1F);
    EXPECT_EQ(s[4], 0xFF);
    EXPECT_EQ(s[5], 0xF8);
    EXPECT_EQ(s[6], 0x00);
}

TEST(PatternRop, WidePatternWordsFollowTheOriginAndClipsAreCut) {
    // 96 x 1 pattern: word 0 all black (0), word 1 all white, word 2 0x0F bytes.
    std::vector<BYTE> p(12);
    std::fill(p.begin() + 4, p.begin() + 8, 0xFF);
    std::fill(p.begin() + 8, p.end(), 0x0F);
    std::vector<BYTE> s(12, 0xAA);
    // Origin 32 + left 0: the surface's first word takes pattern word 1.
    render::PatternRop(s.data(), 12, {96, 1}, {0, 0, 96, 1}, {{0, 0, 96, 1}}, {p.data(), 96, 1}, {32, 0}, 0xF0F0);
    const std::vector<BYTE> want = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0, 0, 0, 0};
    EXPECT_EQ(s, want);

    // Rectangles outside the bounds, empty ones and ones past the surface draw nothing there.
    std::vector<BYTE> t(12, 0xAA);
    render::PatternRop(t.data(), 12, {64, 1}, {0, 0, 96, 1}, {{70, 0, 200, 5}, {10, 0, 10, 1}, {-50, -3, 8, 1}},
                       {p.data(), 96, 1}, {0, 0}, 0xF0F0);
    EXPECT_EQ(t[0], 0x00);
    for (size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i], 0xAA) << i;
}

TEST(PatternRop, OtherOperationsDrawNothing) {
    const auto pattern = Pattern(32, 32);
    for (const DWORD rop : {0xCCCCu, 0xAAF0u, 0x0000u, 0xFFFFu, 0x6666u}) {
        EXPECT_FALSE(render::IsPatternRop(rop)) << std::hex << rop;
        const auto before = Surface();
        auto after = before;
        render::PatternRop(after.data(), kStride, {kWidth, kHeight}, {0, 0, kWidth, kHeight},
                           {{0, 0, kWidth, kHeight}}, {pattern.data(), 32, 32}, {0, 0}, rop);
        EXPECT_EQ(after, before) << std::hex << rop;
    }
}

}  // namespace
