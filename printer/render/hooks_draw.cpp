/*
 * Receives the engine's drawing calls and replays them on the driver's own surfaces, after
 * ValidateDevice has given the device record. WorkTarget chooses the surface and Origin the brush
 * or halftone origin, though not every hook uses both. In DrvBitBlt a colour source is halftoned
 * straight onto the surface for plain copies and goes through StripStretchBlt for other raster
 * operations, while a pattern without a source goes to PatternRopBlt. What fits none of these
 * paths is left to the engine's function of the same kind.
 */
#include "hooks_draw.h"

#include <algorithm>

#include "brush_origin.h"
#include "hooks_brush.h"
#include "pdev.h"
#include "rop_pattern.h"
#include "win/error.h"

namespace render {

namespace {

// A null source is not a colour one, so calls without a source stay out of the halftone paths.
bool IsColour(const SURFOBJ* s) { return s != nullptr && s->iBitmapFormat != BMF_1BPP; }

// The source rectangle of a blit (source point plus the target's size),
// both cut by what reaches past the source bitmap's right and bottom.
void CutToSource(const SURFOBJ& source, RECTL& target, const POINTL& point, RECTL& sourceRect) {
    // Takes an ordered target. With a source 100 wide, point.x 80 and a target from 0 to 50, the
    // source part is 80 to 130; the 30 columns too many are cut from both, leaving 80 to 100 and 0
    // to 20. A point beyond the source leaves right below left, which the callers test for.
    sourceRect = {point.x, point.y, point.x + (target.right - target.left), point.y + (target.bottom - target.top)};
    const LONG overX = sourceRect.right - source.sizlBitmap.cx, overY = sourceRect.bottom - source.sizlBitmap.cy;
    if (overX > 0) {
        sourceRect.right -= overX;
        target.right -= overX;
    }
    if (overY > 0) {
        sourceRect.bottom -= overY;
        target.bottom -= overY;
    }
}

RECTL Ordered(const RECTL& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

// Falls back to the band surface when the flag is set but no work surface exists.
SURFOBJ* WorkTarget(const DeviceRecord& r) {
    return r.drawingOnWork && r.workSurface != nullptr ? r.workSurface : r.bandSurface;
}

POINTL Origin(const DeviceRecord& r, const POINTL* point) {
    // With a single band there is no band offset to correct, so the point passes unchanged and a
    // missing one becomes 0, 0.
    if (r.flags & kFlagOneBand) return point != nullptr ? *point : POINTL{0, 0};
    return AdjustBrushOrigin(r, point);
}

LONG StripHeight(LONG width, LONG height) {
    // Rows of a one-bit bitmap are padded to 32 bits. A width of 4960 takes 620 bytes a row;
    // 0x100000 / 620 gives 1691 rows, rounded up to 1696, and a lower target keeps its own height.
    // The test for zero bytes avoids a division by zero.
    const LONG bytes = (width + 31) / 32 * 4;
    LONG h = bytes > 0 ? 0x100000 / bytes : 0;
    if (h == 0) h = 8;
    h = (h + 7) / 8 * 8;
    return std::min(h, height);
}

BOOL StripStretchBlt(DeviceRecord& r, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                     XLATEOBJ* xlate, const RECTL& targetRect, const RECTL& sourceRect, POINTL* maskPoint,
                     BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
    // The ordered rectangle drives the strips and the clipping, while the stretch below is still
    // given the caller's corners, so a mirrored target stays mirrored.
    const RECTL trg = Ordered(targetRect);
    const LONG width = trg.right - trg.left, height = trg.bottom - trg.top;
    if (width <= 0 || height <= 0) return TRUE;
    // The caller's clip is limited strip by strip and put back afterwards.
    CLIPOBJ* own = nullptr;
    // The loop rewrites rclBounds for each strip. A missing or trivial clip is therefore replaced
    // by a temporary one covering the target, and a real one is saved whole.
    const bool caller = clip != nullptr && clip->iDComplexity != DC_TRIVIAL;
    CLIPOBJ saved{};
    if (caller) {
        saved = *clip;
    } else {
        own = EngCreateClip();
        if (own == nullptr) return FALSE;
        plat::SetClipRects(own, &trg, 1);
        clip = own;
    }
    const RECTL surface{0, 0, target->sizlBitmap.cx, target->sizlBitmap.cy};
    // Strips outside these bounds cannot show, so they are neither halftoned nor blitted.
    const RECTL bounds{std::max(clip->rclBounds.left, surface.left), std::max(clip->rclBounds.top, surface.top),
                       std::min(clip->rclBounds.right, surface.right), std::min(clip->rclBounds.bottom, surface.bottom)};
    BOOL ok = TRUE;
    HSURF work = nullptr;
    SURFOBJ* ws = nullptr;
    if (bounds.left < bounds.right && bounds.top < bounds.bottom) {
        const LONG strip = StripHeight(width, height);
        // The bitmap starts with undefined content, which is harmless because each strip is
        // written by the stretch before the blit reads it. One bitmap serves all the strips.
        work = reinterpret_cast<HSURF>(EngCreateBitmap({width, strip}, 0, BMF_1BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
        ws = work != nullptr ? EngLockSurface(work) : nullptr;
        if (ws == nullptr) ok = FALSE;
        if (ws != nullptr) ws->hdev = target->hdev;  // the device's halftone cells
        const POINTL zero{0, 0};
        POINTL brushAt = brushOrigin != nullptr ? *brushOrigin : zero;
        const POINTL ht = Origin(r, brushOrigin);
        for (LONG top = trg.top; ok && top < trg.bottom; top += strip) {
            const LONG bottom = std::min(top + strip, trg.bottom);
            const RECTL stripRect{trg.left, top, trg.right, bottom};
            clip->rclBounds = {std::max(bounds.left, stripRect.left), std::max(bounds.top, stripRect.top),
                               std::min(bounds.right, stripRect.right), std::min(bounds.bottom, stripRect.bottom)};
            // The loop still advances to the next strip after this.
            if (clip->rclBounds.left >= clip->rclBounds.right || clip->rclBounds.top >= clip->rclBounds.bottom) continue;
            // The whole target rectangle placed relative to the strip, so the
            // strip takes exactly its share of the source.
            RECTL into{targetRect.left - trg.left, targetRect.top - top, targetRect.right - trg.left,
                       targetRect.bottom - top};
            RECTL from = sourceRect;
            // The origin moves with the strip, so the halftone cells keep their phase on the page
            // and no seam shows where strips meet.
            POINTL origin{ht.x - trg.left, ht.y - top};
            ok = EngStretchBlt(ws, source, nullptr, nullptr, xlate, nullptr, &origin, &into, &from, nullptr, HALFTONE);
            if (!ok) break;
            RECTL dest = stripRect;
            POINTL at{0, 0};
            POINTL maskAt{};
            // The mask moves down by the rows already done, as the blit starts at the top of each
            // strip.
            if (maskPoint != nullptr) maskAt = {maskPoint->x, maskPoint->y + (top - trg.top)};
            ok = EngBitBlt(target, ws, mask, clip, nullptr, &dest, &at, maskPoint != nullptr ? &maskAt : nullptr, brush,
                           &brushAt, rop4);
        }
    }
    // The surface is unlocked before it is deleted. This cleanup also runs after a failed strip,
    // so the caller's clip gets its bounds back in every case.
    if (ws != nullptr) EngUnlockSurface(ws);
    if (work != nullptr) EngDeleteSurface(work);
    if (own != nullptr)
        EngDeleteClip(own);
    else
        *clip = saved;
    return ok;
}

BOOL WINAPI DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                      POINTL* brushOrigin, ROP4 rop4) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr || targetRect == nullptr) return FALSE;
    SURFOBJ* surface = WorkTarget(*r);
    POINTL origin = Origin(*r, brushOrigin);
    if (IsColour(source) && sourcePoint != nullptr) {
        RECTL trg = Ordered(*targetRect), src{};
        CutToSource(*source, trg, *sourcePoint, src);
        // Nothing left to draw counts as success; FALSE would report a failed call.
        if (trg.right <= trg.left || trg.bottom <= trg.top) return TRUE;
        // The low word holds two raster operations of one byte each, the foreground in the low
        // byte and the background in the high one. 0xCC is the source copy.
        const WORD rop = static_cast<WORD>(rop4 & 0xFFFF);
        if (rop == 0xCCCC || rop == 0xCCAA)
            return EngStretchBlt(surface, source, nullptr, clip, xlate, nullptr, &origin, &trg, &src, nullptr, HALFTONE);
        return StripStretchBlt(*r, surface, source, mask, clip, xlate, trg, src, maskPoint, brush, brushOrigin, rop4);
    }
    // A pattern brush under one of the twelve pattern operations: the
    // driver's realisation, drawn word by word. Every other rop4 (mask
    // operations among them) and a brush the driver refused go to the engine.
    const BYTE rop3 = static_cast<BYTE>(rop4 & 0xFF);
    // The high half of a rop3 gives the results where the pattern bit is 1, the low half those
    // where it is 0. Equal halves mean that the pattern has no effect: 0x55 inverts the
    // destination whatever the brush, while 0xF0 copies the pattern. Such operations skip the
    // realisation.
    if (source == nullptr && brush != nullptr && brush->iSolidColor == BR_SOLID_NONE &&
        ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F) && IsPatternRop(rop4)) {
        // PatternRopBlt adjusts the origin itself, so it gets the caller's point and not the one
        // adjusted above.
        if (RealizedBrush* rb = RealizedBrushOf(brush))
            return PatternRopBlt(*r, surface, clip, *targetRect, *rb, brushOrigin, rop4);
    }
    return EngBitBlt(surface, source, mask, clip, xlate, targetRect, sourcePoint, maskPoint, brush, &origin, rop4);
}

BOOL WINAPI DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                        POINTL* sourcePoint) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr || targetRect == nullptr) return FALSE;
    SURFOBJ* surface = WorkTarget(*r);
    // Colour sources are halftoned here only once a band layout has been chosen; before that the
    // engine copies them.
    const bool bandsSetUp = (r->bandLayout & (kLayoutStraight | kLayoutTurned)) != 0;
    if (IsColour(source) && bandsSetUp && sourcePoint != nullptr) {
        RECTL trg = Ordered(*targetRect), src{};
        CutToSource(*source, trg, *sourcePoint, src);
        if (trg.right <= trg.left || trg.bottom <= trg.top) return TRUE;
        POINTL origin{0, 0};
        return EngStretchBlt(surface, source, nullptr, clip, xlate, nullptr, &origin, &trg, &src, nullptr, HALFTONE);
    }
    return EngCopyBits(surface, source, clip, xlate, targetRect, sourcePoint);
}

BOOL WINAPI DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                          COLORADJUSTMENT* adjust, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                          POINTL* maskPoint, ULONG mode) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    POINTL origin = Origin(*r, halftoneOrigin);
    // Only a colour source has its mode replaced; a one-bit source keeps the one the caller asked
    // for.
    if (IsColour(source)) mode = HALFTONE;
    return EngStretchBlt(WorkTarget(*r), source, mask, clip, xlate, adjust, &origin, targetRect, sourceRect, maskPoint,
                         mode);
}

BOOL WINAPI DrvPaint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    return EngPaint(WorkTarget(*r), clip, brush, brushOrigin, mix);
}

BOOL WINAPI DrvLineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL* bounds, MIX mix) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    // Lines go to the band surface even while the other hooks draw on the work surface.
    return EngLineTo(r->bandSurface, clip, brush, x1, y1, x2, y2, bounds, mix);
}

BOOL WINAPI DrvTextOut(SURFOBJ* target, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaqueRect,
                       BRUSHOBJ* foreground, BRUSHOBJ* opaque, POINTL* brushOrigin, MIX mix) {
    DeviceRecord* r = ValidateDevice(target);
    if (r == nullptr) return FALSE;
    // A local copy gives the engine a valid pointer even when the caller passed no origin, and
    // leaves the caller's point unchanged.
    POINTL origin = Origin(*r, brushOrigin);
    return EngTextOut(WorkTarget(*r), text, font, clip, extra, opaqueRect, foreground, opaque, &origin, mix);
}

}  // namespace render
