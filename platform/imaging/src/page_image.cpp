#include "imaging/page_image.h"

#include <new>

namespace plat::imaging {

bool PageImage::Create(int width, int height, int bitsPerPixel, int stride, std::vector<PaletteEntry> palette) {
    Free();
    if (width <= 0 || height <= 0 || stride <= 0) return false;
    if ((std::size_t(width) * std::size_t(bitsPerPixel) + 7) / 8 > std::size_t(stride)) return false;
    try {
        bits_.assign(std::size_t(stride) * std::size_t(height), 0);
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    stride_ = stride;
    palette_ = std::move(palette);
    return true;
}

void PageImage::Free() {
    std::vector<BYTE>().swap(bits_);
    palette_.clear();
    width_ = height_ = bitsPerPixel_ = stride_ = 0;
    XResolution = YResolution = 0;
}

}  // namespace plat::imaging
