// The nearest scaling of one row of pixels, planned once for a pair of
// widths and then applied to every row: target pixel i takes source pixel
// i x sourceWidth / width. 8-bit rows go sixteen pixels at a time through a
// byte shuffle where the processor has one, 24-bit rows four pixels at a
// time the same way (or else a pixel at a time as overlapping four-byte
// moves), 1-bit rows bit by bit.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

namespace plat::imaging {

class RowScaler {
public:
    RowScaler(int sourceWidth, int width, int bitsPerPixel);

    // The `width` pixels of the scaled row from the source row `from` into
    // `to`. Only the pixels' bytes are read and written (for 1 bit whole
    // bytes, the bits past the last pixel zero), so rows without any slack
    // before the end of their memory are safe on either side.
    void Scale(const BYTE* from, BYTE* to) const;

    // Sixteen target pixels from two 16-byte loads of the source row: the
    // first eight from the load at `first`, the other eight from the load at
    // `second`, each picked by its byte of `mask`. `first` is -1 for a block
    // whose pixels lie too far apart, or too near the row's end, for that.
    struct GreyBlock {
        std::int32_t first = -1;
        std::int32_t second = -1;
        BYTE mask[16] = {};
    };

    // Four 24-bit target pixels from two 16-byte loads of the source row:
    // the first two from the load at byte `first`, the other two from the
    // load at byte `second`, their twelve bytes picked by the two masks and
    // stored as sixteen, the last four overwritten by the pixels after them.
    // `first` is -1 where the pixels lie too far apart for that.
    struct ColourGroup {
        std::int32_t first = -1;
        std::int32_t second = -1;
        BYTE fromFirst[16] = {};
        BYTE fromSecond[16] = {};
    };

private:
    void PlanGreyBlocks();
    void PlanColourGroups();

    int sourceWidth_, width_, bits_;
    std::vector<int> columns_;           // the source pixel of each target pixel
    std::vector<std::uint32_t> offsets_;  // 24 bits: the source byte of each target pixel
    int wideColour_ = 0;                  // 24 bits: pixels moved as four bytes
    std::vector<GreyBlock> blocks_;       // 8 bits: one per whole sixteen pixels
    std::vector<ColourGroup> groups_;     // 24 bits: four pixels each, up to near the row's end
};

}  // namespace plat::imaging
