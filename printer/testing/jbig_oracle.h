// libjbig, the independent T.82 codec, as the reader and the reference
// encoder of our stripes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/raster_samples.h"

namespace printer::testing {

// The 20-byte bi-level image header of the printer stream's images: one
// plane, layers 0 to 0, XD = bytesPerLine * 8, YD = lines, L0 = linesPerStripe,
// MX = mx, MY = 0, typical prediction (TPBON) only.
std::vector<std::uint8_t> ImageHeader(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t linesPerStripe,
                                      std::uint8_t mx = 8);

struct Decoded {
    bool ok = false;
    std::string error;
    Raster image;
};

// Decodes the header followed by the stripes.
Decoded DecodeWithLibjbig(const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& stripes);

// libjbig's encoder on the same parameters (sequential, one layer, TPBON only,
// three-line template, the AT pixel kept in place with mx = 0), returning
// the stripe data without the 20-byte header.
std::vector<std::uint8_t> EncodeWithLibjbig(const Raster& image, std::uint32_t linesPerStripe);

// Our encoder on the whole image, one call per stripe, appended together.
// Returns nothing when a call does not give a positive result.
std::optional<std::vector<std::uint8_t>> EncodeInStripes(const Raster& image, std::uint32_t linesPerStripe,
                                                         std::uint32_t tx, bool runShortcut = true);

}  // namespace printer::testing
