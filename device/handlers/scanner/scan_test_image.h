// The simulated scanner's test image, defined in physical units (1/1200
// inch from the glass's top left corner), so that the expected pixels of any
// window at any resolution can be computed: pixel i of line j of a window at
// x and y resolution (Rx, Ry) with its top left corner at (L, T) lies at
// X = L + i * 1200 / Rx, Y = T + j * 1200 / Ry.
//
// The image is made of bands a quarter inch (300 units) wide, each of one
// level, so that area scaling and replication keep the level exactly away
// from the band edges. Grey levels alternate between dark and light, so a
// line-art threshold at 127 gives a pattern.
//
// Sheet k of a feeder stack (k = 1 for the first sheet the feeder scans
// take in) carries its number: k black squares, a quarter inch each and
// half an inch apart, in rows of six from 2.5 inches from the glass's left
// edge and 0.75 inch from its top (a second row half an inch lower), so
// that they lie inside every paper size's window, the business card's too.
// The flatbed (sheet 0) carries none. The squares lie on the band grid, on
// grey bands of the light levels and on light green bands, so that a
// missing square shows as light.
#pragma once

#include <array>
#include <cstdint>

namespace mfpsim::scanner {

inline constexpr std::uint32_t kImageUnitsPerInch = 1200;
inline constexpr std::uint32_t kImageBand = 300;

inline constexpr std::array<std::uint8_t, 8> kImageLevels{20, 230, 60, 190, 100, 150, 0, 255};

// side 0 is the front of a sheet (and the flatbed), side 1 its back.
inline std::uint8_t ImageLevel(std::uint32_t index, int side) {
    return kImageLevels[side == 0 ? (index & 7) : (7 - (index & 7))];
}

inline constexpr std::uint32_t kMarkLeft = 3000;
inline constexpr std::uint32_t kMarkTop = 900;
inline constexpr std::uint32_t kMarkPitch = 600;
inline constexpr std::uint32_t kMarkRowPitch = 600;
inline constexpr std::uint32_t kMarksPerRow = 6;

// True where sheet `sheet` has one of its squares.
inline bool SheetMark(std::uint32_t x, std::uint32_t y, std::uint32_t sheet) {
    if (sheet == 0 || x < kMarkLeft || y < kMarkTop) return false;
    const std::uint32_t column = (x - kMarkLeft) / kMarkPitch, row = (y - kMarkTop) / kMarkRowPitch;
    if (column >= kMarksPerRow || (x - kMarkLeft) % kMarkPitch >= kImageBand ||
        (y - kMarkTop) % kMarkRowPitch >= kImageBand)
        return false;
    return row * kMarksPerRow + column < sheet;
}

inline std::uint8_t TestGrey(std::uint32_t x, std::uint32_t y, int side = 0, std::uint32_t sheet = 0) {
    return SheetMark(x, y, sheet) ? 0 : ImageLevel(x / kImageBand + y / kImageBand, side);
}

struct Rgb {
    std::uint8_t r, g, b;
};

inline Rgb TestColour(std::uint32_t x, std::uint32_t y, int side = 0, std::uint32_t sheet = 0) {
    if (SheetMark(x, y, sheet)) return {0, 0, 0};
    return {ImageLevel(x / kImageBand, side), ImageLevel(y / kImageBand, side),
            ImageLevel((x + y) / (2 * kImageBand), side)};
}

// Distance (in 1/1200 inch) from x to the nearest band edge along one axis;
// the colour's blue bands have edges where x + y crosses a multiple of 600.
inline std::uint32_t BandEdgeDistance(std::uint32_t v, std::uint32_t band = kImageBand) {
    std::uint32_t r = v % band;
    return r < band - r ? r : band - r;
}

}  // namespace mfpsim::scanner
