#include "imaging/page_image.h"

#include <new>

namespace plat::imaging {

bool PageImage::Create(int width, int height, int bitsPerPixel, int stride, std::vector<PaletteEntry> palette) {
    width_ = height_ = bitsPerPixel_ = stride_ = 0;
    XResolution = YResolution = 0;
    palette_.clear();
    if (width <= 0 || height <= 0 || stride <= 0 ||
        (std::size_t(width) * std::size_t(bitsPerPixel) + 7) / 8 > std::size_t(stride)) {
        Free();
        return false;
    }
    try {
        // The rows the image already holds are reused when they are large
        // enough: fresh memory costs a page fault per page, which is more
        // than clearing it.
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
