/*
 * Turns a 1-bit band by a quarter turn with table lookups instead of moving single pixels.
 * TransposeColumn collects eight source rows of one byte column in two 32-bit words, and each of
 * their eight bytes belongs to a different output line. The two cores differ only in the order in
 * which they store those bytes, and RotateBand chooses the core and the direction in which rows
 * and columns are walked.
 */
#include "common/band_rotation.h"

namespace printer {

namespace {

constexpr std::array<TransposeTable, 8> MakeTables() {
    std::array<TransposeTable, 8> tables{};
    for (unsigned k = 0; k < 8; ++k)
        for (unsigned n = 0; n < 16; ++n) {
            std::uint32_t v = 0;
            // Spreads the four bits of n over four bytes, all at the bit position of row k. For k
            // = 0 and n = 5, bits 0 and 2 are set and v is 0x00800080.
            for (unsigned i = 0; i < 4; ++i)
                if (n & (1u << i)) v |= (0x80u >> k) << (8 * i);
            tables[k][n] = v;
        }
    return tables;
}

// Transposes 8 rows of one byte column: hi collects the byte's high nibbles
// (byte 3 = bit 7 ... byte 0 = bit 4), lo its low nibbles (byte 3 = bit 3 ...
// byte 0 = bit 0); row r of the group lands in bit 0x80 >> r of each byte.
// Writes one output byte per group through put(hi, lo, byteIndex).
template <typename Put>
inline void TransposeColumn(const std::uint8_t* source, std::ptrdiff_t sourceStride, std::int32_t lines, Put put) {
    // Without this, a negative count would leave a negative remainder and reach the partial group
    // below.
    if (lines <= 0) return;
    const std::int32_t groups = lines / 8;
    const std::int32_t rest = lines % 8;
    // y is widened before the multiplication, so large offsets do not overflow 32 bits and
    // negative strides work.
    auto rowAt = [&](std::int32_t y) { return source[static_cast<std::ptrdiff_t>(y) * sourceStride]; };
    for (std::int32_t g = 0; g < groups; ++g) {
        std::uint32_t hi = 0, lo = 0;
        for (int r = 0; r < 8; ++r) {
            const std::uint8_t b = rowAt(8 * g + r);
            // Each row has its own bit in every byte, so the ORs never disturb an earlier row.
            hi |= kTransposeTables[r][b >> 4];
            lo |= kTransposeTables[r][b & 0x0F];
        }
        put(hi, lo, g);
    }
    if (rest != 0) {
        // The missing rows are white.
        const std::uint32_t white = ((1u << (8 - rest)) - 1) * 0x01010101u;
        // With rest = 3, each byte starts as 0x1F: the low five bits are the missing rows, and
        // rows 0 to 2 fill 0x80, 0x40 and 0x20.
        std::uint32_t hi = white, lo = white;
        for (int r = 0; r < rest; ++r) {
            const std::uint8_t b = rowAt(8 * groups + r);
            hi |= kTransposeTables[r][b >> 4];
            lo |= kTransposeTables[r][b & 0x0F];
        }
        put(hi, lo, groups);
    }
}

}  // namespace

constinit const std::array<TransposeTable, 8> kTransposeTables = MakeTables();

void RotateColumnForward(const std::uint8_t* source, std::uint8_t* target, std::ptrdiff_t sourceStride,
                         std::ptrdiff_t targetStride, std::int32_t lines) {
    TransposeColumn(source, sourceStride, lines, [&](std::uint32_t hi, std::uint32_t lo, std::int32_t g) {
        std::uint8_t* t = target + g;
        for (int k = 0; k < 4; ++k) {
            t[k * targetStride] = static_cast<std::uint8_t>(hi >> (24 - 8 * k));
            t[(k + 4) * targetStride] = static_cast<std::uint8_t>(lo >> (24 - 8 * k));
        }
    });
}

void RotateColumnReversed(const std::uint8_t* source, std::uint8_t* target, std::ptrdiff_t sourceStride,
                          std::ptrdiff_t targetStride, std::int32_t lines) {
    TransposeColumn(source, sourceStride, lines, [&](std::uint32_t hi, std::uint32_t lo, std::int32_t g) {
        std::uint8_t* t = target + g;
        for (int k = 0; k < 4; ++k) {
            t[k * targetStride] = static_cast<std::uint8_t>(lo >> (8 * k));
            t[(k + 4) * targetStride] = static_cast<std::uint8_t>(hi >> (8 * k));
        }
    });
}

void RotateBand(const std::uint8_t* source, std::uint8_t* target, std::int32_t sourceStride, std::int32_t targetStride,
                std::int32_t lines, std::int32_t byteColumns, std::int32_t direction) {
    const std::ptrdiff_t step = 8 * static_cast<std::ptrdiff_t>(targetStride);
    for (std::int32_t i = 0; i < byteColumns; ++i) {
        std::uint8_t* columnTarget = target + i * step;
        // Direction 1 negates the stride to read rows from the last one upwards and moves right
        // through the columns. Otherwise rows run downwards and columns move left, so source must
        // point to the matching corner of the band.
        if (direction == 1)
            RotateColumnForward(source + i, columnTarget, -static_cast<std::ptrdiff_t>(sourceStride), targetStride,
                                lines);
        else
            RotateColumnReversed(source - i, columnTarget, sourceStride, targetStride, lines);
    }
}

}  // namespace printer
