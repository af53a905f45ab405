/*
 * Turns 8 x 8 one-bit patterns into bitmaps at device resolution and combines them with the pixels
 * of a surface. RealizedBrushOf asks the engine for the realisation, which makes the engine call
 * DrvRealizeBrush when the brush has none yet. PatternRopBlt then reduces the clip to a list of
 * rectangles and hands it to PatternRop with the stored pattern. The rectangles of the last
 * complex clip stay in the device record under the clip's unique number, so a run of calls with
 * one clip enumerates it once.
 */
#include "hooks_brush.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <optional>

#include "brush_origin.h"
#include "device_tables.h"
#include "pdev.h"
#include "rop_pattern.h"
#include "win/error.h"

namespace render {

namespace {

// Raised by each run of EnumerateClip; a hit in the clip cache leaves it alone.
std::atomic<size_t> g_enumerations{0};
// How many coming enumerations still have to fail; EnumerateClip counts it down.
std::atomic<int> g_failClipLists{0};

// The top byte of each entry is ignored, and the order matters: {white, black} does not pass.
bool IsBlackWhite(const ULONG* palette, ULONG count) {
    return count == 2 && (palette[0] & 0xFFFFFF) == 0x000000 && (palette[1] & 0xFFFFFF) == 0xFFFFFF;
}

// The colours of a pattern whose translation is a table with a source palette
// other than exactly {black, white}.
std::optional<std::array<ULONG, 2>> PatternColours(XLATEOBJ* xlate) {
    if (xlate == nullptr || !(xlate->flXlate & XO_TABLE)) return std::nullopt;
    ULONG palette[256] = {};
    const ULONG count = XLATEOBJ_cGetPalette(xlate, XO_SRCPALETTE, 256, palette);
    if (count == 0 || IsBlackWhite(palette, count)) return std::nullopt;
    // A palette of one entry gives the same colour twice, so both places are filled.
    return std::array<ULONG, 2>{palette[0], count > 1 ? palette[1] : palette[0]};
}

// The rectangles of a complex clip: counted one at a time, then stored.
bool EnumerateClip(CLIPOBJ* clip, std::vector<RECTL>& out) {
    // The buffer has room for one rectangle, so each call of CLIPOBJ_bEnum delivers at most one.
    // The first pass only counts, the second stores, and the list is allocated once between them.
    g_enumerations.fetch_add(1);
    struct {
        ULONG c;
        RECTL arcl[1];
    } one{};
    size_t count = 0;
    CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0);
    for (bool more = true; more;) {
        // FALSE means that nothing is left after this call, which may still have delivered a
        // rectangle, so the count is added before the loop ends.
        more = CLIPOBJ_bEnum(clip, sizeof one, reinterpret_cast<ULONG*>(&one)) != FALSE;
        count += one.c;
    }
    if (g_failClipLists > 0) {
        --g_failClipLists;
        return false;
    }
    try {
        out.assign(count, RECTL{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t stored = 0;
    // The first pass used the enumeration up, so it has to be started again.
    CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0);
    // The test on stored keeps the writes inside the list even if this pass delivers more than was
    // counted; the resize below drops unused entries if it delivers fewer.
    for (bool more = true; more && stored < count;) {
        more = CLIPOBJ_bEnum(clip, sizeof one, reinterpret_cast<ULONG*>(&one)) != FALSE;
        if (one.c == 1) out[stored++] = one.arcl[0];
    }
    out.resize(stored);
    return true;
}

// The rectangles of a complex clip, through the record's cache; a clip of
// unique number 0 is enumerated each time and frees the cache.
const std::vector<RECTL>* ComplexRects(DeviceRecord& r, CLIPOBJ* clip, std::vector<RECTL>& scratch) {
    // The result points either into the caller's scratch or into the cache. A cached list holds
    // only until the next complex clip or FreeClipCache, so it must not be kept beyond the current
    // call.
    if (clip->iUniq == 0) {
        FreeClipCache(r);
        return EnumerateClip(clip, scratch) ? &scratch : nullptr;
    }
    auto* cache = static_cast<ClipCache*>(r.clipCache);
    if (cache != nullptr && cache->uniq == clip->iUniq) return &cache->rects;
    if (cache == nullptr) {
        cache = new (std::nothrow) ClipCache;
        if (cache == nullptr) return nullptr;
        r.clipCache = cache;
    }
    // The number is cleared before the refill and set only after it succeeds, so a half-filled
    // list cannot match a later clip. Zero matches none, because clips numbered 0 have returned
    // above.
    cache->uniq = 0;
    if (!EnumerateClip(clip, cache->rects)) {
        FreeClipCache(r);
        return nullptr;
    }
    cache->uniq = clip->iUniq;
    return &cache->rects;
}

}  // namespace

size_t ClipEnumerations() { return g_enumerations; }

namespace test {
void FailClipLists(int count) { g_failClipLists = count; }
}  // namespace test

// Works on an empty cache too, since deleting null does nothing; the pointer is reset so that
// ComplexRects allocates afresh.
void FreeClipCache(DeviceRecord& r) {
    delete static_cast<ClipCache*>(r.clipCache);
    r.clipCache = nullptr;
}

BOOL WINAPI DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                            ULONG hatch) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr || brush == nullptr) return FALSE;
    // Only 8 x 8 one-bit patterns without a mask are ours; the engine
    // realises every other brush itself.
    if (pattern == nullptr || mask != nullptr || pattern->iBitmapFormat != BMF_1BPP || pattern->sizlBitmap.cx != 8 ||
        pattern->sizlBitmap.cy != 8 || pattern->pvScan0 == nullptr || (r->flags & kFlagBrushRefused))
        return FALSE;
    // lDelta is negative for a bottom-up bitmap, while the sizes need the distance between rows. A
    // stride of 4 gives 4 * 8 = 32 source bytes.
    const LONG stride = pattern->lDelta < 0 ? -pattern->lDelta : pattern->lDelta;
    const LONG height = pattern->sizlBitmap.cy;
    const size_t sourceBytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    void* memory = BRUSHOBJ_pvAllocRbrush(brush, static_cast<ULONG>(sizeof(RealizedBrush) + sourceBytes));
    if (memory == nullptr) return FALSE;
    // Placement new runs the member initialisers, which set the kind that RealizedBrushOf checks
    // later.
    auto* rb = new (memory) RealizedBrush;
    rb->sourceWidth = pattern->sizlBitmap.cx;
    rb->sourceHeight = height;
    rb->sourceFormat = pattern->iBitmapFormat;
    rb->sourceFlags = pattern->fjBitmap;
    rb->sourceStride = stride;
    rb->hatch = hatch;
    // Top row first: a top-down pattern is one block, a bottom-up one is
    // taken row by row.
    if (pattern->lDelta > 0 && pattern->pvBits == pattern->pvScan0) {
        std::memcpy(rb->SourceRows(), pattern->pvScan0, sourceBytes);
    } else {
        // pvScan0 is the top row in either layout, so a negative lDelta walks back through memory
        // while the copy is filled from the top down.
        for (LONG y = 0; y < height; ++y)
            std::memcpy(rb->SourceRows() + static_cast<size_t>(y) * static_cast<size_t>(stride),
                        static_cast<const BYTE*>(pattern->pvScan0) + static_cast<std::ptrdiff_t>(y) * pattern->lDelta,
                        static_cast<size_t>(stride));
    }
    std::array<BYTE, 8> rows{};
    // Eight one-bit pixels fill one byte, so the first byte of a row is the whole row and the rest
    // of the stride is padding.
    for (size_t y = 0; y < 8; ++y) rows[y] = rb->SourceRows()[y * static_cast<size_t>(stride)];
    const int dpi = ResolutionRowOfCode(static_cast<int>(r->resolutionCode)).xDpi;
    const RealizedPattern p = RealizePattern(rows, hatch, dpi, PatternColours(xlate));
    rb->width = p.width;
    rb->height = p.height;
    // A 32 x 32 pattern takes 4 * 32 = 128 bytes; a 96 x 96 one takes 12 * 96 = 1152 and fills the
    // array exactly.
    std::memcpy(rb->pattern, p.bits.data(), static_cast<size_t>(p.width / 8) * p.height);
    brush->pvRbrush = rb;
    return TRUE;
}

RealizedBrush* RealizedBrushOf(BRUSHOBJ* brush) {
    if (brush == nullptr || brush->iSolidColor != BR_SOLID_NONE) return nullptr;
    auto* rb = static_cast<RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    // Only a realisation with the expected kind is used; the caller treats null as a brush for the
    // engine.
    return rb != nullptr && rb->kind == kRealizedBrushKind ? rb : nullptr;
}

BOOL PatternRopBlt(DeviceRecord& r, SURFOBJ* surface, CLIPOBJ* clip, const RECTL& targetRect,
                   RealizedBrush& brush, POINTL* brushOrigin, ROP4 rop4) {
    if (surface == nullptr || surface->pvScan0 == nullptr) return FALSE;
    // The corners may come in swapped, so they are put in order first.
    const RECTL target{std::min(targetRect.left, targetRect.right), std::min(targetRect.top, targetRect.bottom),
                       std::max(targetRect.left, targetRect.right), std::max(targetRect.top, targetRect.bottom)};
    std::vector<RECTL> scratch;
    const std::vector<RECTL>* rects = &scratch;
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
        scratch.push_back(target);
    } else if (clip->iDComplexity == DC_RECT) {
        scratch.push_back(clip->rclBounds);
    } else {
        rects = ComplexRects(r, clip, scratch);
        if (rects == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    const POINTL origin = AdjustPatternOrigin(r, brushOrigin, brush.width, brush.height);
    PatternRop(static_cast<BYTE*>(surface->pvScan0), surface->lDelta, surface->sizlBitmap, target, *rects,
               {brush.pattern, brush.width, brush.height}, origin, rop4);
    return TRUE;
}

}  // namespace render
