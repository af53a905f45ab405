// The engine's stretch blit onto 1-bit bitmaps. COLORONCOLOR takes the
// nearest source pixel through the colour translation; HALFTONE averages
// the source area under each target pixel as grey, applies the device's
// gamma and compares it with the device's halftone cell at the pixel's
// phase ((x - origin x) mod width, (y - origin y) mod height). Black and
// white stay exact, so 1-bit line art scaled by whole factors is unchanged.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bit_reverse.h"
#include "gdi_raster.h"
#include "win/error.h"

using namespace plat;
using namespace plat::gdi;

namespace {

struct Tap {
    LONG index;      // source pixel
    std::int64_t weight;
};

// For each of n target pixels the source pixels under it, with their
// overlap in units where a target pixel covers `sourceLength` and a source
// pixel `n` (so each target pixel's weights sum to sourceLength).
std::vector<std::vector<Tap>> AreaTaps(LONG n, LONG sourceLength) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(n));
    for (LONG u = 0; u < n; ++u) {
        const std::int64_t a = std::int64_t{u} * sourceLength, b = std::int64_t{u + 1} * sourceLength;
        for (std::int64_t i = a / n; i * n < b; ++i) {
            const std::int64_t w = std::min(b, (i + 1) * n) - std::max(a, i * n);
            if (w > 0) taps[static_cast<size_t>(u)].push_back({static_cast<LONG>(i), w});
        }
    }
    return taps;
}

// Grey levels of source pixels.
class GreyReader {
public:
    GreyReader(const View& v, XLATEOBJ* xlate) : view_(v), xlate_(xlate) {
        const int bpp = BitsPerPixel(v.format);
        if (bpp <= 8) {
            lut_.resize(size_t{1} << bpp);
            for (ULONG i = 0; i < lut_.size(); ++i) lut_[i] = static_cast<BYTE>(SourceGrey(xlate, v.format, i));
        }
    }
    // Greys of source pixels x0 + i for i in [from, to) of row y into out[i].
    void Row(LONG x0, LONG y, LONG from, LONG to, BYTE* out) const {
        if (from >= to) return;
        const bool inside = view_.scan0 != nullptr && y >= 0 && y < view_.size.cy && x0 + from >= 0 && x0 + to <= view_.size.cx;
        if (inside && view_.format == BMF_8BPP) {
            const BYTE* row = view_.Row(y) + x0;
            for (LONG i = from; i < to; ++i) out[i] = lut_[row[i]];
            return;
        }
        for (LONG i = from; i < to; ++i) out[i] = static_cast<BYTE>(Grey(x0 + i, y));
    }
    int Grey(LONG x, LONG y) const {
        const ULONG value = ReadPixel(view_, x, y);
        if (!lut_.empty()) return value < lut_.size() ? lut_[value] : 0;
        return SourceGrey(xlate_, view_.format, value);
    }

private:
    View view_;
    XLATEOBJ* xlate_;
    std::vector<BYTE> lut_;
};

constexpr const std::array<BYTE, 256>& kReversed = kBitReversed;

// One target word of 32 pixels: bit 31 - i set (white) where darkness[i] is
// below the cell's threshold[i].
inline Word WhiteBits(const BYTE* darkness, const BYTE* threshold) {
#if defined(__SSE2__)
    Word word = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(darkness + 16 * half));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + 16 * half));
        // d >= t exactly where max(d, t) is d: black.
        const unsigned black = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, t), d)));
        const unsigned white = ~black & 0xFFFF;  // bit k: pixel 16 * half + k
        word = (word << 16) | Word{kReversed[white & 0xFF]} << 8 | Word{kReversed[white >> 8]};
    }
    return word;
#else
    Word word = 0;
    for (int i = 0; i < 32; ++i) word = (word << 1) | (darkness[i] < threshold[i] ? 1u : 0u);
    return word;
#endif
}

void WriteRow(const View& t, LONG y, const std::vector<RECTL>& rects, LONG first, const std::vector<Word>& words) {
    BYTE* row = t.Row(y);
    const LONG rowBytes = t.RowBytes();
    for (const RECTL& r : rects) {
        if (y < r.top || y >= r.bottom) continue;
        const LONG wFirst = r.left / 32, wLast = (r.right - 1) / 32;
        for (LONG w = wFirst; w <= wLast; ++w) {
            Word edge = ~Word{0};
            if (w == wFirst) edge &= LeftMask(r.left);
            if (w == wLast) edge &= RightMask(r.right);
            const Word d = LoadWord(row, rowBytes, w);
            StoreWord(row, rowBytes, w, (d & ~edge) | (words[static_cast<size_t>(w - first)] & edge));
        }
    }
}

}  // namespace

extern "C" BOOL WINAPI EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* xlate,
                                     COLORADJUSTMENT*, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                                     POINTL*, ULONG mode) {
    if (target == nullptr || target->iBitmapFormat != BMF_1BPP || target->pvScan0 == nullptr || source == nullptr ||
        source->pvScan0 == nullptr || BitsPerPixel(source->iBitmapFormat) == 0 || targetRect == nullptr ||
        sourceRect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL trg = Ordered(*targetRect), src = Ordered(*sourceRect);
    const LONG dw = trg.right - trg.left, dh = trg.bottom - trg.top;
    const LONG sw = src.right - src.left, sh = src.bottom - src.top;
    if (dw == 0 || dh == 0) return TRUE;
    if (sw == 0 || sh == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool mirrorX = (targetRect->left > targetRect->right) != (sourceRect->left > sourceRect->right);
    const bool mirrorY = (targetRect->top > targetRect->bottom) != (sourceRect->top > sourceRect->bottom);
    const RECTL area = Intersect(trg, {0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy});
    const std::vector<RECTL> rects = ClipRects(clip, area);
    if (rects.empty()) return TRUE;
    RECTL all = rects[0];
    for (const RECTL& r : rects)
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
    const LONG first = all.left / 32, count = (all.right - 1) / 32 - first + 1;
    const View t = ViewOf(target), s = ViewOf(source);
    std::vector<Word> words(static_cast<size_t>(count));
    // Target column x and row y to their place u, v in the unmirrored target rectangle.
    auto uOf = [&](LONG x) { return mirrorX ? dw - 1 - (x - trg.left) : x - trg.left; };
    auto vOf = [&](LONG y) { return mirrorY ? dh - 1 - (y - trg.top) : y - trg.top; };

    if (mode != HALFTONE) {
        const MonoXlate xl(xlate, s.format);
        for (LONG y = all.top; y < all.bottom; ++y) {
            const LONG sy = src.top + static_cast<LONG>((2 * std::int64_t{vOf(y)} + 1) * sh / (2 * std::int64_t{dh}));
            std::fill(words.begin(), words.end(), Word{0});
            for (LONG x = all.left; x < all.right; ++x) {
                const LONG sx = src.left + static_cast<LONG>((2 * std::int64_t{uOf(x)} + 1) * sw / (2 * std::int64_t{dw}));
                if (xl.Index(ReadPixel(s, sx, sy))) words[static_cast<size_t>(x / 32 - first)] |= Word{1} << (31 - (x & 31));
            }
            WriteRow(t, y, rects, first, words);
        }
        return TRUE;
    }

    const HalftoneCells cells = DeviceHalftone(target->hdev);
    const POINTL org = halftoneOrigin != nullptr ? *halftoneOrigin : POINTL{0, 0};
    BYTE gamma[256];
    for (int l = 0; l < 256; ++l)
        gamma[l] = static_cast<BYTE>(std::lround(255.0 * std::pow(l / 255.0, cells.gamma / 10000.0)));
    const GreyReader grey(s, xlate);
    const auto xTaps = AreaTaps(dw, sw), yTaps = AreaTaps(dh, sh);
    // Source rows resampled across: sums of grey × weight for each target column of `all`.
    const LONG across = all.right - all.left;
    // Greys are read only over the source columns the target columns use.
    LONG firstSource = sw, lastSource = -1;
    for (LONG x = all.left; x < all.right; ++x)
        for (const Tap& tap : xTaps[static_cast<size_t>(uOf(x))]) {
            firstSource = std::min(firstSource, tap.index);
            lastSource = std::max(lastSource, tap.index);
        }
    // A target column under one source pixel (every column of an enlarged
    // picture) has that pixel's whole width as its weight; with a target row
    // under one source row too, the area average is that pixel's grey as it
    // is. Where all columns are so, such rows skip the sums.
    bool singleColumns = true;
    std::vector<LONG> columnSource(static_cast<size_t>(across));
    for (LONG x = all.left; x < all.right && singleColumns; ++x) {
        const std::vector<Tap>& taps = xTaps[static_cast<size_t>(uOf(x))];
        singleColumns = taps.size() == 1;
        if (singleColumns) columnSource[static_cast<size_t>(x - all.left)] = taps[0].index;
    }
    BYTE darkOf[256];
    for (int l = 0; l < 256; ++l) darkOf[l] = static_cast<BYTE>(255 - gamma[l]);
    std::deque<std::pair<LONG, std::vector<std::int64_t>>> cache;
    std::vector<BYTE> greys(static_cast<size_t>(sw));
    auto resampled = [&](LONG j) -> const std::vector<std::int64_t>& {
        for (auto& c : cache)
            if (c.first == j) return c.second;
        std::vector<std::int64_t> row(static_cast<size_t>(across));
        grey.Row(src.left, src.top + j, firstSource, lastSource + 1, greys.data());
        for (LONG x = all.left; x < all.right; ++x) {
            std::int64_t sum = 0;
            for (const Tap& tap : xTaps[static_cast<size_t>(uOf(x))]) sum += tap.weight * greys[static_cast<size_t>(tap.index)];
            row[static_cast<size_t>(x - all.left)] = sum;
        }
        cache.emplace_back(j, std::move(row));
        if (cache.size() > 64) cache.pop_front();
        return cache.back().second;
    };
    const std::int64_t total = std::int64_t{sw} * sh;
    const double perTotal = 1.0 / static_cast<double>(total);
    // The rounded quotient (sum + total / 2) / total: a product with the
    // reciprocal, put right where rounding made it one off.
    auto level = [&](std::int64_t sum) {
        const std::int64_t n = sum + total / 2;
        std::int64_t q = static_cast<std::int64_t>(static_cast<double>(n) * perTotal);
        if (q * total > n) --q;
        else if ((q + 1) * total <= n) ++q;
        return static_cast<int>(std::clamp<std::int64_t>(q, 0, 255));
    };
    std::vector<std::int64_t> sums(static_cast<size_t>(across));
    // Darkness (255 - the level after gamma) and the cell thresholds, both
    // laid out over the whole words of `all` (base is the first word's first
    // pixel), so that each word is thresholded in one go. A target row under
    // the same source rows as the one before (an enlarged picture) keeps its
    // darkness and is only thresholded at its own cell row.
    const LONG base = first * 32, span = count * 32;
    std::vector<BYTE> darkness(static_cast<size_t>(span), 0);
    std::vector<BYTE> thresholds(static_cast<size_t>(cells.height) * static_cast<size_t>(span));
    for (int cy = 0; cy < cells.height; ++cy) {
        BYTE* t = thresholds.data() + static_cast<size_t>(cy) * static_cast<size_t>(span);
        LONG phase = Mod(base - org.x, cells.width);
        for (LONG i = 0; i < span; ++i) {
            t[i] = cells.cells[cy * cells.width + phase];
            if (++phase == cells.width) phase = 0;
        }
    }
    const std::vector<Tap>* lastTaps = nullptr;
    for (LONG y = all.top; y < all.bottom; ++y) {
        const std::vector<Tap>& taps = yTaps[static_cast<size_t>(vOf(y))];
        const bool same = lastTaps != nullptr && lastTaps->size() == taps.size() &&
                          std::equal(taps.begin(), taps.end(), lastTaps->begin(), [](const Tap& p, const Tap& q) {
                              return p.index == q.index && p.weight == q.weight;
                          });
        if (!same && singleColumns && taps.size() == 1) {
            grey.Row(src.left, src.top + taps[0].index, firstSource, lastSource + 1, greys.data());
            BYTE* d = darkness.data() + (all.left - base);
            for (LONG i = 0; i < across; ++i) d[i] = darkOf[greys[static_cast<size_t>(columnSource[static_cast<size_t>(i)])]];
            lastTaps = &taps;
        } else if (!same) {
            std::fill(sums.begin(), sums.end(), 0);
            for (const Tap& tap : taps) {
                const std::int64_t* row = resampled(tap.index).data();
                std::int64_t* out = sums.data();
                const std::int64_t weight = tap.weight;
                for (LONG i = 0; i < across; ++i) out[i] += weight * row[i];
            }
            BYTE* d = darkness.data() + (all.left - base);
            for (LONG i = 0; i < across; ++i)
                d[i] = static_cast<BYTE>(255 - gamma[level(sums[static_cast<size_t>(i)])]);
            lastTaps = &taps;
        }
        const BYTE* cellRow = thresholds.data() + static_cast<size_t>(Mod(y - org.y, cells.height)) * static_cast<size_t>(span);
        for (LONG w = 0; w < count; ++w)
            words[static_cast<size_t>(w)] = WhiteBits(darkness.data() + 32 * w, cellRow + 32 * w);
        WriteRow(t, y, rects, first, words);
    }
    return TRUE;
}
