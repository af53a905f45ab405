/*
 * Scales single pixel rows to another width by nearest neighbour, at 1, 8 or 24 bits. The
 * constructor works out once which source column each target pixel takes and, where the processor
 * has SSSE3, turns those columns into shuffle plans; Scale then only replays them, so one scaler
 * serves all rows of a bitmap. Plans cover the row from its left end in fixed blocks or groups,
 * and plain loops finish the rest. Scale checks no bounds: the source row must have the width
 * given to the constructor and the target room for the scaled row.
 */
#include "row_scaler.h"

#include <cstring>

#include "ssse3.h"

namespace plat::imaging {
namespace {

constexpr int kBlock = 16;  // target pixels of one shuffled 8-bit block
constexpr int kHalf = kBlock / 2;

inline int Bit(const BYTE* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

void GreyScalar(const BYTE* from, const int* columns, int begin, int end, BYTE* to) {
    for (int i = begin; i < end; ++i) to[i] = from[columns[i]];
}

}  // namespace

// Columns never decrease and stay below sourceWidth, which the plans rely on: 10 pixels onto 4
// take columns 0, 2, 5, 7. The 64-bit product keeps large widths from overflowing. In colour, 2
// pixels onto 6 give 0, 0, 0, 1, 1, 1, so wideColour_ stops at 3, where the source's last pixel is
// first used.
RowScaler::RowScaler(int sourceWidth, int width, int bitsPerPixel)
    : sourceWidth_(sourceWidth), width_(width), bits_(bitsPerPixel), columns_(std::size_t(width), 0) {
    for (int i = 0; i < width; ++i) columns_[std::size_t(i)] = int(std::int64_t(i) * sourceWidth / width);
    if (bits_ == 24) {
        offsets_.resize(columns_.size());
        for (std::size_t i = 0; i < columns_.size(); ++i) offsets_[i] = 3 * std::uint32_t(columns_[i]);
        // A four-byte move reads one byte past its source pixel and writes
        // one past its target pixel, which the next pixel then overwrites:
        // not for the row's last target pixel, nor for the source's last.
        while (wideColour_ < width_ - 1 && columns_[std::size_t(wideColour_)] < sourceWidth_ - 1) ++wideColour_;
    }
#ifdef IMAGING_SSSE3
    // The processor is asked only here. Scale takes the SSSE3 path whenever a plan exists, so
    // plans must not be built without this check.
    if (bits_ == 8 && HasSsse3()) PlanGreyBlocks();
    if (bits_ == 24 && HasSsse3()) PlanColourGroups();
#endif
}

// Plans whole blocks of 16 target pixels, each half served by one 16-byte load. At half size the
// first block's halves span columns 0 to 14 and 16 to 30, and both fit; at a third the first half
// reaches column 21, so the block gets no plan. GreyBlocks knows such a block by its negative
// first and copies it pixel by pixel.
void RowScaler::PlanGreyBlocks() {
    blocks_.resize(std::size_t(width_ / kBlock));
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const int* column = columns_.data() + b * kBlock;
        const int first = column[0], second = column[kHalf];
        // Columns only grow: each half fits its load when its last pixel
        // does, and each load stays inside the row's pixels.
        if (column[kHalf - 1] - first >= 16 || column[kBlock - 1] - second >= 16 || second + 16 > sourceWidth_)
            continue;
        GreyBlock& block = blocks_[b];
        block.first = first;
        block.second = second;
        for (int i = 0; i < kBlock; ++i) block.mask[i] = BYTE(column[i] - (i < kHalf ? first : second));
    }
}

void RowScaler::PlanColourGroups() {
    // Each group stores sixteen bytes: only as far as they stay inside the row.
    const int rowBytes = 3 * width_;
    // Division truncates towards zero, so without this test a row of 5 pixels (15 bytes) would
    // still count one group and be written past its end.
    if (rowBytes < 16) return;
    groups_.resize(std::size_t((rowBytes - 16) / 12 + 1));
    const int sourceBytes = 3 * sourceWidth_;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const int* column = columns_.data() + 4 * g;
        const int first = 3 * column[0], second = 3 * column[2];
        // A load must hold two whole pixels, so their columns may lie at most 4 apart (15 bytes; 5
        // apart need 18). As first is not beyond second, checking the second load against the
        // row's end covers both.
        if (3 * column[1] + 3 - first > 16 || 3 * column[3] + 3 - second > 16 || second + 16 > sourceBytes) continue;
        ColourGroup& group = groups_[g];
        group.first = first;
        group.second = second;
        for (int i = 0; i < 16; ++i) group.fromFirst[i] = group.fromSecond[i] = 0x80;  // zero
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 3; ++c) {
                BYTE* mask = p < 2 ? group.fromFirst : group.fromSecond;
                // For columns 5 and 7, first is 15, and the last byte of pixel 1 gets index 21 + 2
                // - 15 = 8. Each mask fills only its own six bytes, so the two shuffles can be
                // joined with an OR.
                mask[3 * p + c] = BYTE(3 * column[p] + c - (p < 2 ? first : second));
            }
    }
}

#ifdef IMAGING_SSSE3
namespace {

// Each block's two loads are shuffled by the same mask: the first load
// gives the low eight bytes, the second the high eight.
__attribute__((target("ssse3"))) void GreyBlocks(const BYTE* from, const int* columns,
                                                  const RowScaler::GreyBlock* blocks, int count, BYTE* to) {
    for (int b = 0; b < count; ++b, to += kBlock) {
        const RowScaler::GreyBlock& block = blocks[b];
        if (block.first < 0) {
            GreyScalar(from, columns + b * kBlock, 0, kBlock, to);
            continue;
        }
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.mask));
        const __m128i low =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + block.first)), mask);
        const __m128i high =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + block.second)), mask);
        // The low half comes from the second argument and the high half from the first. This drops
        // the eight bytes of each shuffle that were picked with indices meant for the other load.
        const __m128d both = _mm_move_sd(_mm_castsi128_pd(high), _mm_castsi128_pd(low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_castpd_si128(both));
    }
}

__attribute__((target("ssse3"))) void ColourGroups(const BYTE* from, const std::uint32_t* offsets,
                                                    const RowScaler::ColourGroup* groups, int count, BYTE* to) {
    for (int g = 0; g < count; ++g, to += 12) {
        const RowScaler::ColourGroup& group = groups[g];
        if (group.first < 0) {
            for (int i = 0; i < 4; ++i) {
                const BYTE* p = from + offsets[4 * g + i];
                to[3 * i] = p[0], to[3 * i + 1] = p[1], to[3 * i + 2] = p[2];
            }
            continue;
        }
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + group.first));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + group.second));
        const __m128i pixels =
            _mm_or_si128(_mm_shuffle_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.fromFirst))),
                         _mm_shuffle_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(group.fromSecond))));
        // Only twelve of the sixteen bytes are pixels; the last four are zeros that spill into the
        // next group's place. Groups must therefore run left to right, with the loops in Scale
        // filling what follows the last one.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), pixels);
    }
}

}  // namespace
#endif

void RowScaler::Scale(const BYTE* from, BYTE* to) const {
    const int* columns = columns_.data();
    if (bits_ == 8) {
        int done = 0;
#ifdef IMAGING_SSSE3
        if (!blocks_.empty()) {
            GreyBlocks(from, columns, blocks_.data(), int(blocks_.size()), to);
            done = int(blocks_.size()) * kBlock;
        }
#endif
        GreyScalar(from, columns, done, width_, to);
    } else if (bits_ == 24) {
        const std::uint32_t* offsets = offsets_.data();
        int i = 0;
#ifdef IMAGING_SSSE3
        if (!groups_.empty()) {
            ColourGroups(from, offsets, groups_.data(), int(groups_.size()), to);
            i = 4 * int(groups_.size());
        }
#endif
        // The groups may already have passed wideColour_; this loop then does nothing and the
        // bytewise one takes over at the same i.
        for (; i < wideColour_; ++i) {
            std::uint32_t pixel;
            std::memcpy(&pixel, from + offsets[i], 4);
            std::memcpy(to + 3 * std::size_t(i), &pixel, 4);
        }
        for (; i < width_; ++i) {
            const BYTE* p = from + offsets[i];
            BYTE* q = to + 3 * std::size_t(i);
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
    } else {
        // Every target byte is built whole, so its old content doesn't matter and spare bits end
        // up zero: with 10 pixels the second byte uses only its top two bits.
        for (int i = 0; i < width_; i += 8) {
            unsigned byte = 0;
            for (int j = 0; j < 8 && i + j < width_; ++j) byte |= unsigned(Bit(from, columns[i + j])) << (7 - j);
            to[i / 8] = BYTE(byte);
        }
    }
}

}  // namespace plat::imaging
