// The engine's path services on 1-bit bitmaps. The geometry (fills in
// either mode, wide lines with their joins, caps and dashes) is rasterised
// by cairo on an A1 surface with antialiasing off, so a pixel is inside when
// its centre is; the coverage is then combined with the brush and the mix
// word by word here. Cosmetic lines are drawn pixel by pixel as EngLineTo
// draws them, each segment without its last pixel.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bit_reverse.h"
#include "gdi_raster.h"
#include "win/error.h"
#include "win/gdi_path.h"

using namespace plat;
using namespace plat::gdi;

namespace {

// cairo's A1 pixels run from the least significant bit of each byte (on
// this little-endian machine); ours from the most significant.
constexpr const std::array<BYTE, 256>& kReverse = kBitReversed;

// Zero-sized surfaces are refused here, so the drawing code below can count on at least one row
// and one column.
bool IsOneBit(const SURFOBJ* s) {
    return s != nullptr && s->iBitmapFormat == BMF_1BPP && s->pvScan0 != nullptr && s->sizlBitmap.cx > 0 &&
           s->sizlBitmap.cy > 0;
}

// An A1 coverage surface over `area` of the target, its left on a word.
class Coverage {
public:
    explicit Coverage(RECTL area) : area_(area) {
        // Rounding down lines coverage words up with the target's words: a left of 70 becomes 64.
        // The division rounds towards zero, so left must not be negative; callers pass areas
        // already cut to the surface.
        area_.left = area.left / 32 * 32;
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_A1, area_.right - area_.left, area_.bottom - area_.top);
        cr_ = cairo_create(surface_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        // Lets callers draw in target coordinates.
        cairo_translate(cr_, -area_.left, -area_.top);
    }
    ~Coverage() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;
    // A context created on a failed surface carries the error itself, so this one test covers
    // both.
    bool Ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }
    cairo_t* cr() { return cr_; }
    const RECTL& area() const { return area_; }
    // Word i of coverage row y (target row), pixel 0 in the top bit.
    Word Load(LONG y, LONG i) const {
        // Valid only after Finish has set the data pointer.
        const BYTE* row = data_ + static_cast<std::ptrdiff_t>(y - area_.top) * stride_;
        Word v = 0;
        for (LONG b = 0; b < 4; ++b) {
            const LONG at = i * 4 + b;
            // The first byte ends up highest. cairo's pixel 0 is byte value 0x01, reversed to
            // 0x80, and so lands in bit 31. Bytes beyond the width count as uncovered: 40 pixels
            // are 5 bytes, so word 1 has one real byte and three zeros.
            v = (v << 8) | (at < bytes_ ? kReverse[row[at]] : 0);
        }
        return v;
    }
    // cairo may hold back drawing, so the flush has to come before its memory is read. Combine
    // calls this once the shape is complete.
    void Finish() {
        cairo_surface_flush(surface_);
        data_ = cairo_image_surface_get_data(surface_);
        stride_ = cairo_image_surface_get_stride(surface_);
        bytes_ = (area_.right - area_.left + 7) / 8;
    }

private:
    RECTL area_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    // Borrowed from surface_ and gone with it.
    const BYTE* data_ = nullptr;
    int stride_ = 0;
    LONG bytes_ = 0;
};

// FIX has four fraction bits: 24 is 1.5 pixels.
double Fx(FIX v) { return v / 16.0; }

// The path into cairo in device coordinates.
void AddPath(cairo_t* cr, PATHOBJ* path) {
    cairo_new_path(cr);
    PATHOBJ_vEnumStart(path);
    PATHDATA d{};
    bool more = true;
    while (more) {
        // A FALSE result still delivers the last record, so it is noted here and tested only after
        // the record has been used.
        more = PATHOBJ_bEnum(path, &d) != FALSE;
        if (d.count == 0 || d.pptfx == nullptr) continue;
        ULONG i = 0;
        // A record without this flag continues the current figure, and its first point is then
        // drawn to instead of moved to.
        if (d.flags & PD_BEGINSUBPATH) {
            cairo_move_to(cr, Fx(d.pptfx[0].x), Fx(d.pptfx[0].y));
            i = 1;
        }
        if (d.flags & PD_BEZIERS) {
            // Each curve takes two control points and an end point. With a start point, 7 points
            // make two curves; one or two left over are ignored.
            for (; i + 2 < d.count; i += 3)
                cairo_curve_to(cr, Fx(d.pptfx[i].x), Fx(d.pptfx[i].y), Fx(d.pptfx[i + 1].x), Fx(d.pptfx[i + 1].y),
                                   Fx(d.pptfx[i + 2].x), Fx(d.pptfx[i + 2].y));
        } else {
            for (; i < d.count; ++i) cairo_line_to(cr, Fx(d.pptfx[i].x), Fx(d.pptfx[i].y));
        }
        if (d.flags & PD_CLOSEFIGURE) cairo_close_path(cr);
    }
}

RECTL SurfaceRect(const SURFOBJ* s) { return {0, 0, s->sizlBitmap.cx, s->sizlBitmap.cy}; }

// The pixels a path's points can reach, grown by `margin` pixels.
RECTL PathArea(PATHOBJ* path, double margin) {
    RECTFX b{};
    PATHOBJ_vGetBounds(path, &b);
    // One extra pixel guards against rounding at the edges. Points from x 2.5 to 10.25 with margin
    // 0 give 1 to 13.
    const double m = std::ceil(margin) + 1;
    const double l = std::floor(Fx(b.xLeft) - m), t = std::floor(Fx(b.yTop) - m);
    const double r = std::ceil(Fx(b.xRight) + m) + 1, btm = std::ceil(Fx(b.yBottom) + m) + 1;
    // A very wide pen can exceed the range of LONG, and converting such a double is undefined, so
    // it is limited first.
    auto clampL = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
    return {clampL(l), clampL(t), clampL(r), clampL(btm)};
}

// The covered pixels inside the clip get rop3(D, P) of the brush.
bool Combine(SURFOBJ* target, Coverage& cov, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, BYTE rop) {
    // Drawing must be over by now; Load depends on this call.
    cov.Finish();
    const RECTL& area = cov.area();
    const std::vector<RECTL> rects = ClipRects(clip, Intersect(area, SurfaceRect(target)));
    // Being clipped away entirely counts as success, not as an error.
    if (rects.empty()) return true;
    // Counts the words the area touches: left 64 and right 130 give first = 2 and count = 3.
    const LONG first = area.left / 32, count = (area.right - 1) / 32 - first + 1;
    // A mix that does not depend on the pattern works without a brush, so no pattern is prepared
    // or checked for it.
    const bool needPattern = UsesPattern(rop);
    PatternWords pattern(needPattern ? brush : nullptr, brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0}, first,
                         count);
    if (needPattern && !pattern.Valid()) return false;
    const View t = ViewOf(target);
    const LONG rowBytes = t.RowBytes();
    for (const RECTL& r : rects) {
        const LONG wFirst = r.left / 32, wLast = (r.right - 1) / 32;
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = t.Row(y);
            const Word* pw = needPattern ? pattern.Row(y) : nullptr;
            for (LONG w = wFirst; w <= wLast; ++w) {
                Word m = cov.Load(y, w - first);
                // The coverage may extend past the rectangle, so its end words are masked. Both
                // masks apply when the rectangle lies within one word.
                if (w == wFirst) m &= LeftMask(r.left);
                if (w == wLast) m &= RightMask(r.right);
                if (m == 0) continue;
                const Word d = LoadWord(row, rowBytes, w);
                const Word v = Rop3(rop, d, 0, pw != nullptr ? pw[w - first] : 0);
                // Only covered pixels change: d = 1100, m = 0110 and v = 0011 give 1010.
                StoreWord(row, rowBytes, w, (d & ~m) | (v & m));
            }
        }
    }
    return true;
}

// The area is cut to path, surface and clip bounds first, which keeps the coverage surface small.
// An empty area is a success; false means that cairo or the brush pattern failed.
bool Fill(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
          FLONG options) {
    RECTL area = Intersect(PathArea(path, 0), SurfaceRect(target));
    if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) area = Intersect(area, clip->rclBounds);
    if (Empty(area)) return true;
    Coverage cov(area);
    if (!cov.Ok()) return false;
    AddPath(cov.cr(), path);
    // The middle of a five-pointed star is filled in winding mode and stays open in even-odd mode.
    cairo_set_fill_rule(cov.cr(), (options & FP_WINDINGMODE) ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cov.cr());
    return Combine(target, cov, clip, brush, brushOrigin, Rop3OfMix(mix));
}

// A wide line: cairo's outline of the stroke, the pen's width in world
// units through the transform's linear part.
bool StrokeGeometric(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                     POINTL* brushOrigin, const LINEATTRS& line, MIX mix) {
    XFORML m{1, 0, 0, 1, 0, 0};
    if (xform != nullptr) XFORMOBJ_iGetXform(xform, &m);
    // An upper limit for how far the transform stretches the pen along x or y. It only sizes the
    // area, so too large a value costs memory but does not change the line.
    const double scale = std::max({double{std::fabs(m.eM11) + std::fabs(m.eM21)}, double{std::fabs(m.eM12) + std::fabs(m.eM22)}, 1e-6});
    const double width = std::max(0.0, static_cast<double>(line.elWidth.e));
    const double miter = std::max(1.0, static_cast<double>(line.eMiterLimit));
    // A mitred corner can reach miter times half the width: width 10, scale 1 and limit 10 give
    // 51. For other joins 1.5 also covers a square cap's corner, at about 1.41 half widths.
    const double reach = width * scale * (line.iJoin == JOIN_MITER ? miter : 1.5) / 2 + 1;
    RECTL area = Intersect(PathArea(path, reach), SurfaceRect(target));
    if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) area = Intersect(area, clip->rclBounds);
    if (Empty(area)) return true;
    Coverage cov(area);
    if (!cov.Ok()) return false;
    cairo_t* cr = cov.cr();
    AddPath(cr, path);
    // The path stays in device space; the pen is measured in world space.
    cairo_matrix_t world;
    cairo_matrix_init(&world, m.eM11, m.eM12, m.eM21, m.eM22, 0, 0);
    cairo_matrix_t device;
    cairo_get_matrix(cr, &device);
    cairo_matrix_t both;
    cairo_matrix_multiply(&both, &world, &device);
    // cairo stores path points already transformed, so a matrix set after AddPath shapes only the
    // pen. Set before it, the path would be transformed a second time.
    cairo_set_matrix(cr, &both);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, line.iJoin == JOIN_ROUND  ? CAIRO_LINE_JOIN_ROUND
                            : line.iJoin == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, miter);
    cairo_set_line_cap(cr, line.iEndCap == ENDCAP_ROUND    ? CAIRO_LINE_CAP_ROUND
                           : line.iEndCap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
    if ((line.fl & LA_STYLED) && line.cstyle > 0 && line.pstyle != nullptr) {
        std::vector<double> dashes;
        // cairo treats a negative dash length as an error, so it becomes 0.
        for (ULONG i = 0; i < line.cstyle; ++i) dashes.push_back(std::max(0.0, static_cast<double>(line.pstyle[i].e)));
        double offset = line.elStyleState.e;
        // Skips the first dash: lengths 4 and 2 with an offset of 4 start in the 2-long gap.
        if (line.fl & LA_STARTGAP) offset += dashes[0];
        // cairo also rejects a list of zeros only; such a style is drawn solid.
        if (std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; }))
            cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), offset);
    }
    cairo_stroke(cr);
    return Combine(target, cov, clip, brush, brushOrigin, Rop3OfMix(mix));
}

// Pen pixel of a brush at (x, y): a solid index, or the pattern's pixel.
class Pen {
public:
    Pen(BRUSHOBJ* brush, POINTL origin) : origin_(origin) {
        if (brush != nullptr && brush->iSolidColor != BR_SOLID_NONE) {
            solid_ = static_cast<int>(brush->iSolidColor & 1);
        } else if (brush != nullptr) {
            pattern_ = EnginePatternOf(brush);
            // A brush without an engine pattern draws with index 0.
            if (pattern_.bits == nullptr) solid_ = 0;
        }
    }
    int At(LONG x, LONG y) const {
        if (solid_ >= 0) return solid_;
        const LONG px = Mod(x - origin_.x, pattern_.width), py = Mod(y - origin_.y, pattern_.height);
        // Pattern rows are padded to 32 bits with the leftmost pixel in the top bit: px = 10 is
        // byte 1, shifted by 5.
        return (pattern_.bits[static_cast<size_t>(py * ((pattern_.width + 31) / 32 * 4) + px / 8)] >> (7 - px % 8)) & 1;
    }

private:
    POINTL origin_;
    // Negative selects the pattern; 0 or 1 is the solid index.
    int solid_ = -1;
    BrushPattern pattern_{};
};

// One-pixel lines along the flattened path, each segment without its last
// pixel; a style runs pixel by pixel along the major axis (entries in
// pixels, dash first unless LA_STARTGAP), from each figure's start.
bool StrokeCosmetic(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                    const LINEATTRS* line, MIX mix) {
    const std::vector<RECTL> rects = ClipRects(clip, SurfaceRect(target));
    if (rects.empty()) return true;
    // Nothing is drawn on this surface. It exists because cairo needs a context to turn curves
    // into line segments.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A1, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // Must precede the flattening: it limits how far, in pixels, a segment may stray from the
    // curve.
    cairo_set_tolerance(cr, 0.05);
    AddPath(cr, path);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    const BYTE rop = Rop3OfMix(mix);
    const Pen pen(brush, brushOrigin != nullptr ? *brushOrigin : POINTL{0, 0});
    const View t = ViewOf(target);
    std::vector<LONG> style;
    bool alternate = false, startGap = false;
    if (line != nullptr) {
        alternate = (line->fl & LA_ALTERNATE) != 0;
        startGap = (line->fl & LA_STARTGAP) != 0;
        if ((line->fl & LA_STYLED) && line->pstyle != nullptr)
            for (ULONG i = 0; i < line->cstyle; ++i) style.push_back(std::max<LONG>(0, line->pstyle[i].l));
        LONG sum = 0;
        for (LONG v : style) sum += v;
        // A style whose entries are all zero means a solid line, and clearing it keeps the period
        // below from being zero.
        if (sum == 0) style.clear();
    }
    LONG period = 0;
    for (LONG v : style) period += v;
    LONG state = line != nullptr && !style.empty() ? Mod(line->elStyleState.l, period) : 0;
    // Tells whether the pen is down at style position s. With entries 3 and 2, position 4 leaves 1
    // after the first entry, falls into the second and is a gap; LA_STARTGAP swaps the two.
    auto on = [&](LONG s) {
        if (alternate) return ((s & 1) == 0) != startGap;
        if (style.empty()) return true;
        LONG at = Mod(s, period);
        for (size_t i = 0; i < style.size(); ++i) {
            if (at < style[i]) return ((i % 2) == 0) != startGap;
            at -= style[i];
        }
        return true;
    };
    auto plot = [&](LONG x, LONG y) {
        for (const RECTL& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                MixPixel(t.Row(y), x, rop, pen.At(x, y));
                // Stops at the first hit: if rectangles overlap, mixing the pixel twice would undo
                // an inverting mix.
                return;
            }
    };
    // Steps along the longer axis and leaves out the end point, so a joint shared by two segments
    // is drawn once. From (0,0) to (5,2) it draws (0,0), (1,0), (2,1), (3,1) and (4,2). A segment
    // of zero length draws nothing.
    auto segment = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        const LONG dx = x2 - x1, dy = y2 - y1;
        const LONG ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        const LONG sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        LONG x = x1, y = y1;
        const LONG major = std::max(ax, ay), minor = std::min(ax, ay);
        LONG err = 2 * minor - major;
        for (LONG i = 0; i < major; ++i) {
            if (on(state)) plot(x, y);
            // Advances for gaps and clipped pixels too, so the dashes do not shift with the clip.
            ++state;
            if (err > 0) {
                if (ax >= ay) y += sy; else x += sx;
                err -= 2 * major;
            }
            err += 2 * minor;
            if (ax >= ay) x += sx; else y += sy;
        }
    };
    // Rounds to the nearest pixel with halves going up: 2.5 gives 3 and -0.5 gives 0.
    auto pixel = [](double v) { return static_cast<LONG>(std::floor(v + 0.5)); };
    if (flat != nullptr && flat->status == CAIRO_STATUS_SUCCESS) {
        double sx = 0, sy = 0, cx = 0, cy = 0;
        // The length counts the header together with its points, so it leads straight to the next
        // header.
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            const cairo_path_data_t& h = flat->data[i];
            switch (h.header.type) {
            case CAIRO_PATH_MOVE_TO:
                sx = cx = flat->data[i + 1].point.x;
                sy = cy = flat->data[i + 1].point.y;
                // line cannot be null here, because style and alternate are filled only from it.
                if (!style.empty() || alternate) state = line->elStyleState.l;
                break;
            case CAIRO_PATH_LINE_TO: {
                const double nx = flat->data[i + 1].point.x, ny = flat->data[i + 1].point.y;
                segment(pixel(cx), pixel(cy), pixel(nx), pixel(ny));
                cx = nx;
                cy = ny;
                break;
            }
            case CAIRO_PATH_CLOSE_PATH:
                segment(pixel(cx), pixel(cy), pixel(sx), pixel(sy));
                cx = sx;
                cy = sy;
                break;
            default: break;
            }
        }
    }
    cairo_path_destroy(flat);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return true;
}

// Without line attributes the stroke is cosmetic. The transform matters only for geometric lines,
// since the path is already in device coordinates.
bool Stroke(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
            LINEATTRS* line, MIX mix) {
    if (line != nullptr && (line->fl & LA_GEOMETRIC))
        return StrokeGeometric(target, path, clip, xform, brush, brushOrigin, *line, mix);
    return StrokeCosmetic(target, path, clip, brush, brushOrigin, line, mix);
}

// A mix such as R2_NOT ignores the pattern, which is why the entry points accept a null brush for
// it.
bool NeedsBrush(MIX mix) { return UsesPattern(Rop3OfMix(mix)); }

}  // namespace

extern "C" {

// Bad arguments and failed drawing set different error codes; a fill that lies entirely outside
// the clip still returns TRUE.
BOOL WINAPI EngFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                        FLONG options) {
    if (!IsOneBit(target) || path == nullptr || (brush == nullptr && NeedsBrush(mix))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Fill(target, path, clip, brush, brushOrigin, mix, options)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI EngStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                          POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
    if (!IsOneBit(target) || path == nullptr || (brush == nullptr && NeedsBrush(mix))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Stroke(target, path, clip, xform, brush, brushOrigin, line, mix)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

// One mix serves both steps, so if it needs a brush, both brushes must be given. When the outline
// fails, the interior has already been drawn.
BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                 LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, MIX fillMix, FLONG options) {
    if (!IsOneBit(target) || path == nullptr || (NeedsBrush(fillMix) && (fill == nullptr || stroke == nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The interior first, then the outline over it.
    if (!Fill(target, path, clip, fill, brushOrigin, fillMix, options) ||
        !Stroke(target, path, clip, xform, stroke, brushOrigin, line, fillMix)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
