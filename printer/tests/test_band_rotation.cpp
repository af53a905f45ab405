// Band rotation against a plain pixel-by-pixel quarter turn.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/band_rotation.h"

namespace printer {
namespace {

struct Band {
    int rows, stride;
    std::vector<std::uint8_t> bytes;
    bool Pixel(int row, int column) const { return (bytes[row * stride + column / 8] >> (7 - column % 8)) & 1; }
};

Band RandomBand(int rows, int stride, std::uint32_t seed) {
    Band b{rows, stride, std::vector<std::uint8_t>(static_cast<std::size_t>(rows) * stride)};
    std::mt19937 rng(seed);
    for (auto& v : b.bytes) v = static_cast<std::uint8_t>(rng());
    return b;
}

constexpr std::uint8_t kUntouched = 0x5A;

// What the rotation of `columns` byte columns from byte column `first` must
// give: output line k, pixel j is the source pixel the direction names; the
// missing rows of the last byte are 1; bytes after it stay as they were.
std::vector<std::uint8_t> Reference(const Band& b, int first, int columns, int targetStride, int direction) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(8 * columns) * targetStride, kUntouched);
    const int used = (b.rows + 7) / 8;
    for (int k = 0; k < 8 * columns; ++k) {
        std::uint8_t* line = out.data() + static_cast<std::ptrdiff_t>(k) * targetStride;
        for (int i = 0; i < used; ++i) line[i] = 0;
        for (int j = 0; j < 8 * used; ++j) {
            bool bit = true;  // white for rows the band does not have
            if (j < b.rows)
                bit =
                    direction == 1 ? b.Pixel(b.rows - 1 - j, 8 * first + k) : b.Pixel(j, 8 * (first + columns) - 1 - k);
            if (bit) line[j / 8] |= static_cast<std::uint8_t>(0x80 >> (j % 8));
        }
    }
    return out;
}

TEST(BandRotation, MatchesPixelByPixelTurn) {
    const int kRows[] = {1, 5, 7, 8, 9, 16, 23, 64, 100, 4661};
    const int kColumns[] = {1, 2, 5};
    for (int rows : kRows) {
        for (int columns : kColumns) {
            for (int direction : {1, -1}) {
                SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(columns) + " columns, direction " +
                             std::to_string(direction));
                // The band is wider than the turned slice, with a stride
                // wider than its bytes, so the pointers and strides matter.
                const int first = 2, stride = columns + 7;
                const Band band = RandomBand(rows, stride, static_cast<std::uint32_t>(rows * 31 + columns));
                const int targetStride = (rows + 7) / 8 + 3;
                std::vector<std::uint8_t> target(static_cast<std::size_t>(8 * columns) * targetStride, kUntouched);
                const std::uint8_t* source =
                    direction == 1 ? band.bytes.data() + static_cast<std::ptrdiff_t>(rows - 1) * stride + first
                                   : band.bytes.data() + first + columns - 1;
                RotateBand(source, target.data(), stride, targetStride, rows, columns, direction);
                EXPECT_TRUE(target == Reference(band, first, columns, targetStride, direction));
            }
        }
    }
}

// Any direction other than 1 turns the other way, as -1 does.
TEST(BandRotation, EveryOtherDirectionTurnsBack) {
    const Band band = RandomBand(12, 3, 7);
    std::vector<std::uint8_t> minusOne(24 * 8, kUntouched), zero(24 * 8, kUntouched), two(24 * 8, kUntouched);
    RotateBand(band.bytes.data() + 2, minusOne.data(), 3, 8, 12, 3, -1);
    RotateBand(band.bytes.data() + 2, zero.data(), 3, 8, 12, 3, 0);
    RotateBand(band.bytes.data() + 2, two.data(), 3, 8, 12, 3, 2);
    EXPECT_EQ(zero, minusOne);
    EXPECT_EQ(two, minusOne);
}

TEST(BandRotation, TransposeTablesStartAsDocumented) {
    EXPECT_EQ(kTransposeTables[0][0], 0u);
    EXPECT_EQ(kTransposeTables[0][1], 0x80u);
    EXPECT_EQ(kTransposeTables[0][2], 0x8000u);
    EXPECT_EQ(kTransposeTables[0][3], 0x8080u);
    EXPECT_EQ(kTransposeTables[0][4], 0x800000u);
    EXPECT_EQ(kTransposeTables[7][1], 0x01u);
    EXPECT_EQ(kTransposeTables[7][2], 0x0100u);
    EXPECT_EQ(kTransposeTables[7][3], 0x0101u);
    EXPECT_EQ(kTransposeTables[3][15], 0x10101010u);
}

}  // namespace
}  // namespace printer
