// The scanned page in memory: a bitmap of the given width, height and bits
// per pixel (1, 8 or 24), rows of a fixed stride in scan order (the first
// scanned line first), an optional palette and the resolution it was
// scanned at. A 1-bit image's palette is {white, black} from the scanner
// (a set bit is a black dot); 24-bit rows are red, green, blue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::imaging {

struct PaletteEntry {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
    bool operator==(const PaletteEntry&) const = default;
};

class PageImage {
public:
    // Zero-filled rows of `stride` bytes, in the image's own memory when it
    // is large enough; false (and the image left empty) when the memory
    // cannot be had or the sizes do not fit together.
    bool Create(int width, int height, int bitsPerPixel, int stride, std::vector<PaletteEntry> palette);
    // Back to the empty image, the memory given back.
    void Free();

    bool Empty() const { return bits_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    int BytesPerLine() const { return stride_; }
    const std::vector<PaletteEntry>& Palette() const { return palette_; }

    int XResolution = 0;
    int YResolution = 0;

    BYTE* Bits() { return bits_.data(); }
    const BYTE* Bits() const { return bits_.data(); }
    std::size_t Size() const { return bits_.size(); }
    BYTE* Row(int row) { return bits_.data() + std::size_t(row) * std::size_t(stride_); }
    const BYTE* Row(int row) const { return bits_.data() + std::size_t(row) * std::size_t(stride_); }

private:
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    int stride_ = 0;
    std::vector<PaletteEntry> palette_;
    std::vector<BYTE> bits_;
};

}  // namespace plat::imaging

PLAT_API_END
