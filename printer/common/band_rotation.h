// Quarter turn of a 1-bit band, 8 source rows by one source byte at a time.
//
// Rows are most significant bit first. A byte column of the source gives 8
// output lines; each output line gets one byte per group of 8 source rows,
// pixel j of the line coming from row j of the rows the core walks. When the
// number of rows is not a multiple of 8, the missing rows of the last byte of
// each output line are 1 bits (white in the band's drawing polarity). Bytes
// of an output line after the last byte of its rows are not touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace printer {

// Bit-transposition tables: table k, entry n has, for every set bit i (0..3)
// of n, the bit 0x80 >> k set in byte i (byte 0 the least significant).
using TransposeTable = std::array<std::uint32_t, 16>;
extern const std::array<TransposeTable, 8> kTransposeTables;

// The two cores. Both read `lines` rows starting at `source`, one row every
// sourceStride bytes (negative strides walk upwards), one byte per row, and
// write the 8 output lines at target, target + targetStride, ...
// RotateColumnForward: output line k holds bit 0x80 >> k of the source byte
// (its column k). RotateColumnReversed: output line k holds bit 1 << k (the
// byte's columns from the right).
void RotateColumnForward(const std::uint8_t* source, std::uint8_t* target, std::ptrdiff_t sourceStride,
                         std::ptrdiff_t targetStride, std::int32_t lines);
void RotateColumnReversed(const std::uint8_t* source, std::uint8_t* target, std::ptrdiff_t sourceStride,
                          std::ptrdiff_t targetStride, std::int32_t lines);

// Turns `byteColumns` byte columns of a band of `lines` rows; column i goes
// to output lines 8i to 8i + 7.
//  - direction 1 (a quarter turn clockwise): source is the first byte of the
//    band's LAST row; output line k holds source column k, its pixel j taken
//    from row lines - 1 - j.
//  - any other direction (for a page turned by 180 degrees, a quarter turn
//    counter-clockwise): source is the LAST byte column of the band's first
//    row; output line k holds the k-th column counted from the right, its
//    pixel j taken from row j.
void RotateBand(const std::uint8_t* source, std::uint8_t* target, std::int32_t sourceStride, std::int32_t targetStride,
                std::int32_t lines, std::int32_t byteColumns, std::int32_t direction);

}  // namespace printer
