// Shapes, paths and blends of device contexts. A shape is a set of figures
// in page coordinates (28.4); each band gets its own path object of them,
// moved to the band, for the driver's path hooks (or, on a memory DC, the
// engine's services). Interiors take the selected brush in the DC's fill
// mode; outlines the selected pen: one pixel wide unless the pen is
// geometric or wider than a pixel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "gdi_dc_internal.h"
#include "gdi_raster.h"
#include "win/error.h"
#include "win/gdi_dc_path.h"

namespace plat::dc {

// Turns shape, path and blend calls into commands for Run, which draws them at once or keeps them
// for replay in each band. A call therefore settles its brush, pen, clip and copies of the
// caller's data up front; the command only moves the geometry to the band and calls the driver's
// hook, or the engine's service where there is no driver. Between BeginPath and EndPath, shapes
// add their outlines to the DC's path instead, and the path is later used up by a single fill or
// stroke call.
struct Figure {
    // points and bezier must stay the same length, since PathIn walks both with one index. The
    // first point is the start of the figure, and its kind is not read.
    std::vector<POINTFIX> points;
    std::vector<BYTE> bezier;  // per point: 0 line end, 1-3 a curve's points
    bool closed = false;
};
using Figures = std::vector<Figure>;

// Open, it collects figures; closed, it waits for DrawPath, which removes it from the DC.
struct DcPath {
    bool open = false;
    Figures figures;
};

namespace {

using FillPathFn = BOOL(WINAPI*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using StrokePathFn = BOOL(WINAPI*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
using StrokeAndFillPathFn = BOOL(WINAPI*)(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                                          POINTL*, MIX, FLONG);
using AlphaBlendFn = BOOL(WINAPI*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, BLENDOBJ*);
using GradientFillFn = BOOL(WINAPI*)(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*,
                                     ULONG);
using TransparentBltFn = BOOL(WINAPI*)(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG);
using PlgBltFn = BOOL(WINAPI*)(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*,
                               RECTL*, POINTL*, ULONG);

// Coordinates are in sixteenths of a pixel: 2.5 becomes 40.
POINTFIX Fix(double x, double y) {
    return {static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))};
}

// The figures as a path object moved to the band.
PATHOBJ* PathIn(const Figures& figures, const Band& b) {
    // A new path object for each call; the caller has to delete it.
    PATHOBJ* p = CreatePathObject();
    // The band's origin goes to sixteenths as well: a band starting at row 100 moves the points up
    // by 1600.
    const FIX dx = b.ox * 16, dy = b.oy * 16;
    auto at = [&](const POINTFIX& q) { return POINTFIX{q.x - dx, q.y - dy}; };
    for (const Figure& f : figures) {
        // Without a first point there is nowhere to start the figure.
        if (f.points.empty()) continue;
        PathMoveTo(p, at(f.points[0]));
        for (size_t i = 1; i < f.points.size(); ++i) {
            // A curve takes the point marked 1 and the two after it; i += 2 and the loop's own
            // step then move past all three. A curve cut short at the end is left out, as its
            // marks fit neither branch.
            if (f.bezier[i] == 1 && i + 2 < f.points.size()) {
                PathBezierTo(p, at(f.points[i]), at(f.points[i + 1]), at(f.points[i + 2]));
                i += 2;
            } else if (f.bezier[i] == 0) {
                PathLineTo(p, at(f.points[i]));
            }
        }
        if (f.closed) PathCloseFigure(p);
    }
    return p;
}

// What a pen draws with: null, or its line attributes and brush.
struct PenSpec {
    // pstyle stays null here. DrawFigures sets it, on its own copy, to the lengths held in style.
    LINEATTRS line{};
    std::vector<FLOAT_LONG> style;
    std::shared_ptr<BRUSHOBJ> brush;
};

// Null means no outline. A DC without a pen gets a solid black line one pixel wide.
std::shared_ptr<PenSpec> PenOf(Dc& dc) {
    const GdiObject* pen = dc.pen.get();
    GdiObject solid;
    solid.colour = pen != nullptr ? pen->colour : 0;
    const int style = pen != nullptr ? pen->penStyle : PS_SOLID;
    if ((style & PS_STYLE_MASK) == PS_NULL) return nullptr;
    auto out = std::make_shared<PenSpec>();
    out->brush = BrushFor(dc, &solid);
    if (!out->brush) return nullptr;
    const int width = pen != nullptr ? pen->penWidth : 0;
    // Only a geometric line carries a width here, so a pen wider than one pixel becomes geometric
    // whatever its type says.
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC || width > 1;
    LINEATTRS& la = out->line;
    const int dash = style & PS_STYLE_MASK;
    if (geometric) {
        la.fl = LA_GEOMETRIC;
        // ExtCreatePen accepts a geometric width of 0, which is raised to 1.
        la.elWidth.e = static_cast<FLOATL>(std::max(1, width));
        const DWORD cap = static_cast<DWORD>(style) & PS_ENDCAP_MASK, join = static_cast<DWORD>(style) & PS_JOIN_MASK;
        // Round is the answer for caps and joins not named otherwise, so a wide pen from CreatePen
        // gets round ends and corners.
        la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND;
        la.iJoin = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
        la.eMiterLimit = 10;
    }
    // Dashes: geometric ones in multiples of the width, cosmetic ones in
    // pixels of a hundredth of the device's resolution.
    const LONG unit = geometric ? std::max(1, width)
                                : std::max<LONG>(1, dc.device ? static_cast<LONG>(dc.device->gdi.ulLogPixelsX) / 100 : 1);
    // PS_DASH is 6 units on and 2 off: 30 and 10 for a geometric pen of width 5, 36 and 12 pixels
    // for a cosmetic one at 600 dpi, where the unit is 6. On a memory DC the cosmetic unit is 1.
    std::vector<LONG> lengths;
    switch (dash) {
    case PS_DASH: lengths = {6, 2}; break;
    case PS_DOT: lengths = {1, 1}; break;
    case PS_DASHDOT: lengths = {6, 2, 1, 2}; break;
    case PS_DASHDOTDOT: lengths = {6, 2, 1, 2, 1, 2}; break;
    case PS_USERSTYLE:
        if (pen != nullptr)
            for (DWORD v : pen->penUserStyle) lengths.push_back(static_cast<LONG>(v));
        break;
    default: break;
    }
    if (!lengths.empty()) {
        la.fl |= LA_STYLED;
        for (LONG v : lengths) {
            // FLOAT_LONG is a union: geometric lengths are stored as floats and cosmetic ones as
            // integers, in step with LA_GEOMETRIC. The caller's own lengths are used as given,
            // without the unit.
            FLOAT_LONG f{};
            if (geometric)
                f.e = static_cast<FLOATL>(dash == PS_USERSTYLE ? v : v * unit);
            else
                f.l = dash == PS_USERSTYLE ? v : v * unit;
            out->style.push_back(f);
        }
        la.cstyle = static_cast<ULONG>(out->style.size());
    }
    return out;
}

// Draws the figures: the interior with the brush (fill), the outline with
// the pen (stroke), each when the DC has one.
bool DrawFigures(Dc& dc, Figures figures, bool fill, bool stroke) {
    // Brush and pen are resolved now, so selecting others later does not change a command already
    // in the journal.
    std::shared_ptr<BRUSHOBJ> brush = fill ? BrushFor(dc, dc.brush.get()) : nullptr;
    std::shared_ptr<PenSpec> pen = stroke ? PenOf(dc) : nullptr;
    // A null brush with a null pen is a valid choice: nothing is drawn and the call succeeds.
    if (!brush && !pen) return true;
    const POINTL org{dc.brushOrg.x, dc.brushOrg.y};
    const MIX mix = static_cast<MIX>(dc.rop2);
    const FLONG mode = dc.polyFillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    // Shared, so that copying the command does not copy the points; the bands only read them.
    auto shared = std::make_shared<Figures>(std::move(figures));
    // The body uses captured values only. It must not touch dc, whose state may have changed by
    // the time the journal is replayed.
    return Run(dc, [=, clip = dc.clip](const Band& b) {
        auto c = ClipFor(clip, b);
        if (!c) return;
        PATHOBJ* path = PathIn(*shared, b);
        POINTL o = org;
        // Each band gets fresh copies of the line attributes and the brush origin, since the hooks
        // take them by writable pointer. pstyle points into the pen, which the command keeps
        // alive.
        LINEATTRS la{};
        if (pen) {
            la = pen->line;
            la.pstyle = la.cstyle > 0 ? const_cast<FLOAT_LONG*>(pen->style.data()) : nullptr;
        }
        if (brush && pen) {
            // Brush and pen together go out as one call, so the driver sees a single shape. A hook
            // the driver does not have comes back null and is not called.
            auto fn = b.driver != nullptr ? b.driver->Get<StrokeAndFillPathFn>(INDEX_DrvStrokeAndFillPath)
                                          : &EngStrokeAndFillPath;
            if (fn != nullptr) fn(b.so, path, c->clip, nullptr, pen->brush.get(), &la, brush.get(), &o, mix, mode);
        } else if (brush) {
            auto fn = b.driver != nullptr ? b.driver->Get<FillPathFn>(INDEX_DrvFillPath) : &EngFillPath;
            if (fn != nullptr) fn(b.so, path, c->clip, brush.get(), &o, mix, mode);
        } else {
            auto fn = b.driver != nullptr ? b.driver->Get<StrokePathFn>(INDEX_DrvStrokePath) : &EngStrokePath;
            if (fn != nullptr) fn(b.so, path, c->clip, nullptr, pen->brush.get(), &o, &la, mix);
        }
        DeletePathObject(path);
    });
}

// Marks each point as a line end; PolyBezier changes the marks afterwards.
Figure Poly(const POINT* points, size_t count, bool closed) {
    Figure f;
    for (size_t i = 0; i < count; ++i) {
        f.points.push_back(Fix(points[i].x, points[i].y));
        f.bezier.push_back(0);
    }
    f.closed = closed;
    return f;
}

// Four corners are enough, because closing the figure adds the left side.
Figure Box(double l, double t, double r, double b) {
    Figure f;
    for (auto [x, y] : {std::pair{l, t}, std::pair{r, t}, std::pair{r, b}, std::pair{l, b}}) {
        f.points.push_back(Fix(x, y));
        f.bezier.push_back(0);
    }
    f.closed = true;
    return f;
}

// An ellipse in the box as four Béziers.
Figure Oval(double l, double t, double r, double b) {
    // k places the control points so that a curve follows a quarter of an ellipse closely. For the
    // box 0, 0, 100, 50 the first curve runs from (100, 25) by (100, 38.8) and (77.6, 50) to (50,
    // 50).
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2, k = 0.5522847498;
    Figure f;
    auto add = [&](double x, double y, BYTE kind) {
        f.points.push_back(Fix(x, y));
        f.bezier.push_back(kind);
    };
    // Starts at the rightmost point and goes round by the bottom: one start and four curves of
    // three points, 13 in all, ending where it began.
    add(r, cy, 0);
    add(r, cy + k * ry, 1), add(cx + k * rx, b, 2), add(cx, b, 3);
    add(cx - k * rx, b, 1), add(l, cy + k * ry, 2), add(l, cy, 3);
    add(l, cy - k * ry, 1), add(cx - k * rx, t, 2), add(cx, t, 3);
    add(cx + k * rx, t, 1), add(r, cy - k * ry, 2), add(r, cy, 3);
    f.closed = true;
    return f;
}

// While the DC's path is open, shapes go into it.
bool Recording(Dc& dc) { return dc.path && dc.path->open; }

// An open path takes only the stroke figures, so a rectangle goes in with its outline's size, one
// pixel less each way than its interior.
bool Shape(Dc& dc, Figures fill, Figures stroke) {
    if (Recording(dc)) {
        for (Figure& f : stroke) dc.path->figures.push_back(std::move(f));
        return true;
    }
    // The interior is drawn first so that the outline lies on top of it. If it fails, the outline
    // is not tried.
    if (!fill.empty() && !DrawFigures(dc, std::move(fill), true, false)) return false;
    return stroke.empty() || DrawFigures(dc, std::move(stroke), false, true);
}

}  // namespace

// False tells the caller that no path is open and that the line is still to be drawn.
bool AddLineToPath(Dc& dc, POINT from, POINT to) {
    if (!Recording(dc)) return false;
    Figures& figs = dc.path->figures;
    const POINTFIX a = Fix(from.x, from.y);
    // A line continues the last figure only if that one is open and ends exactly at from:
    // (0,0)-(10,0) and then (10,0)-(10,10) make one figure of three points. Taking the last point
    // relies on recorded figures never being empty, which Box, Oval, Poly and this function
    // ensure.
    if (figs.empty() || figs.back().closed || figs.back().points.back().x != a.x || figs.back().points.back().y != a.y)
        figs.push_back({{a}, {0}, false});
    figs.back().points.push_back(Fix(to.x, to.y));
    figs.back().bezier.push_back(0);
    return true;
}

}  // namespace plat::dc

using namespace plat;
using namespace plat::dc;

namespace {

// Holds a reference to the DC while f runs, so it cannot be destroyed in the middle. An unknown
// handle sets the error, and f is not called.
template <class F>
BOOL WithDc(HDC hdc, F f) {
    DcPtr dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return f(*dc) ? TRUE : FALSE;
}

RECTL MovedRect(const RECTL& r, const Band& b) { return {r.left - b.ox, r.top - b.oy, r.right - b.ox, r.bottom - b.oy}; }

}  // namespace

extern "C" {

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return WithDc(hdc, [&](Dc& dc) {
        const RECTL r = gdi::Ordered({left, top, right, bottom});
        // An empty rectangle succeeds, and neither draws nor adds to an open path.
        if (gdi::Empty(r)) return true;
        // The outline runs on the last row and column inside the rectangle.
        return Shape(dc, {Box(r.left, r.top, r.right, r.bottom)}, {Box(r.left, r.top, r.right - 1, r.bottom - 1)});
    });
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return WithDc(hdc, [&](Dc& dc) {
        const RECTL r = gdi::Ordered({left, top, right, bottom});
        if (gdi::Empty(r)) return true;
        return Shape(dc, {Oval(r.left, r.top, r.right, r.bottom)}, {Oval(r.left, r.top, r.right - 1, r.bottom - 1)});
    });
}

BOOL WINAPI Polygon(HDC hdc, const POINT* points, int count) {
    if (points == nullptr || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, [&](Dc& dc) {
        const Figure f = Poly(points, static_cast<size_t>(count), true);
        return Shape(dc, {f}, {f});
    });
}

BOOL WINAPI Polyline(HDC hdc, const POINT* points, int count) {
    if (points == nullptr || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, [&](Dc& dc) { return Shape(dc, {}, {Poly(points, static_cast<size_t>(count), false)}); });
}

BOOL WINAPI PolyBezier(HDC hdc, const POINT* points, DWORD count) {
    // One start point and three more for each curve: 4, 7, 10 and so on.
    if (points == nullptr || count < 4 || (count - 1) % 3 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, [&](Dc& dc) {
        Figure f = Poly(points, count, false);
        // Points 1 to 6 are marked 1, 2, 3, 1, 2, 3, the runs that PathIn reads as two curves.
        // Point 0 stays the start.
        for (DWORD i = 1; i < count; ++i) f.bezier[i] = static_cast<BYTE>((i - 1) % 3 + 1);
        return Shape(dc, {}, {f});
    });
}

// Returns the mode it replaces. Both modes are non-zero, so 0 can only mean failure.
int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    DcPtr dc = FindDc(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->polyFillMode, mode);
}

HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    const bool user = (style & PS_STYLE_MASK) == PS_USERSTYLE;
    // A user style needs 1 to 16 lengths, and a cosmetic pen must be one pixel wide. For the other
    // styles the lengths are neither checked nor read.
    if (brush == nullptr || (user && (styleCount == 0 || styleCount > 16 || styles == nullptr)) ||
        ((style & PS_TYPE_MASK) == PS_COSMETIC && width != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<GdiObject>();
    o->kind = GdiObject::Kind::Pen;
    // The whole style word is kept; PenOf takes the type, dash, cap and join out of it.
    o->penStyle = static_cast<int>(style);
    o->penWidth = static_cast<int>(width);
    o->colour = brush->lbColor & 0xFFFFFF;
    if (user) o->penUserStyle.assign(styles, styles + styleCount);
    return static_cast<HPEN>(InsertObject(std::move(o)));
}

BOOL WINAPI BeginPath(HDC hdc) {
    return WithDc(hdc, [](Dc& dc) {
        // A path already on the DC, whether open or finished, is dropped.
        dc.path = std::make_shared<DcPath>();
        dc.path->open = true;
        return true;
    });
}

BOOL WINAPI EndPath(HDC hdc) {
    return WithDc(hdc, [](Dc& dc) {
        if (!Recording(dc)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // The figures stay on the DC, ready for one fill or stroke call.
        dc.path->open = false;
        return true;
    });
}

namespace {
BOOL DrawPath(HDC hdc, bool fill, bool stroke) {
    return WithDc(hdc, [&](Dc& dc) {
        // The path has to be finished first; an open one is refused and left as it is.
        if (!dc.path || dc.path->open) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        // The path is used up even if brush and pen turn out to be null, so a second call needs a
        // new path.
        Figures figures = std::move(dc.path->figures);
        dc.path.reset();
        // Filling treats each figure as closed, so StrokeAndFillPath also draws the closing sides.
        // StrokePath leaves open figures open.
        if (fill)
            for (Figure& f : figures) f.closed = true;
        return DrawFigures(dc, std::move(figures), fill, stroke);
    });
}
}  // namespace

BOOL WINAPI FillPath(HDC hdc) { return DrawPath(hdc, true, false); }
BOOL WINAPI StrokePath(HDC hdc) { return DrawPath(hdc, false, true); }
BOOL WINAPI StrokeAndFillPath(HDC hdc) { return DrawPath(hdc, true, true); }

BOOL WINAPI AlphaBlend(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                       BLENDFUNCTION blend) {
    // Looked up before the destination, so a source without a bitmap is reported as a bad
    // parameter even when the destination handle is bad too.
    std::shared_ptr<Picture> picture = SourceOf(source);
    if (!picture || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, [&](Dc& dc) {
        const RECTL target{x, y, x + width, y + height}, from{sx, sy, sx + sw, sy + sh};
        return Run(dc, [=, clip = dc.clip](const Band& b) {
            auto c = ClipFor(clip, b);
            if (!c) return;
            // Only the target moves with the band; the source rectangle is in the picture's own
            // coordinates. Both are fresh copies for each band, as the hook gets writable
            // pointers.
            RECTL to = MovedRect(target, b), src = from;
            BLENDOBJ obj{blend};
            auto fn = b.driver != nullptr ? b.driver->Get<AlphaBlendFn>(INDEX_DrvAlphaBlend) : &EngAlphaBlend;
            if (fn != nullptr) fn(b.so, picture->so, c->clip, picture->xlate, &to, &src, &obj);
        });
    });
}

BOOL WINAPI GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG vertexCount, PVOID mesh, ULONG meshCount, ULONG mode) {
    if (vertices == nullptr || vertexCount == 0 || mesh == nullptr || meshCount == 0 || mode > GRADIENT_FILL_TRIANGLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // meshCount counts elements, not bytes: three triangles of three 4-byte indices each take 36
    // bytes.
    const size_t meshBytes = meshCount * (mode == GRADIENT_FILL_TRIANGLE ? sizeof(GRADIENT_TRIANGLE) : sizeof(GRADIENT_RECT));
    // Vertices and mesh are copied because the caller's arrays may be gone when the journal is
    // replayed.
    auto verts = std::make_shared<std::vector<TRIVERTEX>>(vertices, vertices + vertexCount);
    auto meshCopy = std::make_shared<std::vector<BYTE>>(static_cast<BYTE*>(mesh), static_cast<BYTE*>(mesh) + meshBytes);
    return WithDc(hdc, [&](Dc& dc) {
        // Encloses all the vertices, with right and bottom exclusive: (0,0) and (100,50) give 0,
        // 0, 101, 51.
        RECTL extent{verts->front().x, verts->front().y, verts->front().x, verts->front().y};
        for (const TRIVERTEX& v : *verts)
            extent = {std::min(extent.left, v.x), std::min(extent.top, v.y), std::max(extent.right, v.x + 1),
                      std::max(extent.bottom, v.y + 1)};
        const POINTL org{dc.brushOrg.x, dc.brushOrg.y};
        return Run(dc, [=, clip = dc.clip](const Band& b) {
            auto c = ClipFor(clip, b);
            if (!c) return;
            // Every band shifts its own copy from the page positions, so the offsets do not add
            // up. The mesh holds vertex numbers and needs no shift.
            std::vector<TRIVERTEX> moved = *verts;
            for (TRIVERTEX& v : moved) v.x -= b.ox, v.y -= b.oy;
            std::vector<BYTE> m = *meshCopy;
            RECTL ext = MovedRect(extent, b);
            POINTL o = org;
            auto fn = b.driver != nullptr ? b.driver->Get<GradientFillFn>(INDEX_DrvGradientFill) : &EngGradientFill;
            if (fn != nullptr)
                fn(b.so, c->clip, nullptr, moved.data(), static_cast<ULONG>(moved.size()), m.data(), meshCount, &ext, &o, mode);
        });
    });
}

BOOL WINAPI TransparentBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                           UINT transparent) {
    std::shared_ptr<Picture> picture = SourceOf(source);
    if (!picture || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The key is a colour; the source compares its own pixel values with it.
    ULONG key = transparent & 0xFFFFFF;
    if (picture->bpp <= 8) {
        // When no palette entry has the colour, the key stays above any 8-bit index, so no pixel
        // matches and the whole picture is drawn.
        key = 0xFFFFFFFF;
        // The first matching entry wins; pixels that use a later duplicate of the colour are not
        // left out.
        for (size_t i = 0; i < picture->palette.size(); ++i)
            if ((picture->palette[i] & 0xFFFFFF) == (transparent & 0xFFFFFF)) {
                key = static_cast<ULONG>(i);
                break;
            }
    } else if (picture->bpp >= 24) {
        // These pixels have blue in the low byte and a COLORREF has red there, so the two are
        // swapped: red, 0x0000FF, becomes 0xFF0000.
        key = (transparent & 0xFF) << 16 | (transparent & 0xFF00) | ((transparent >> 16) & 0xFF);
    }
    return WithDc(hdc, [&](Dc& dc) {
        const RECTL target{x, y, x + width, y + height}, from{sx, sy, sx + sw, sy + sh};
        return Run(dc, [=, clip = dc.clip](const Band& b) {
            auto c = ClipFor(clip, b);
            if (!c) return;
            RECTL to = MovedRect(target, b), src = from;
            auto fn = b.driver != nullptr ? b.driver->Get<TransparentBltFn>(INDEX_DrvTransparentBlt) : &EngTransparentBlt;
            if (fn != nullptr) fn(b.so, picture->so, c->clip, picture->xlate, &to, &src, key, 0);
        });
    });
}

BOOL WINAPI PlgBlt(HDC hdc, const POINT* points, HDC source, int sx, int sy, int width, int height, HBITMAP mask, int,
                   int) {
    std::shared_ptr<Picture> picture = SourceOf(source);
    // A mask bitmap is refused rather than ignored.
    if (!picture || points == nullptr || width <= 0 || height <= 0 || mask != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copied by value, since the command may run after the caller's array is gone. The array must
    // hold three points; the fourth corner of the parallelogram follows from them.
    const POINT p0 = points[0], p1 = points[1], p2 = points[2];
    return WithDc(hdc, [&](Dc& dc) {
        const RECTL from{sx, sy, sx + width, sy + height};
        const POINTL org{dc.brushOrg.x, dc.brushOrg.y};
        const ULONG mode = static_cast<ULONG>(dc.stretchMode);
        return Run(dc, [=, clip = dc.clip](const Band& b) {
            auto c = ClipFor(clip, b);
            if (!c) return;
            // The corners go to the band and into sixteenths: x = 110 in a band starting at 100
            // becomes 160.
            POINTFIX pts[3] = {{(p0.x - b.ox) * 16, (p0.y - b.oy) * 16}, {(p1.x - b.ox) * 16, (p1.y - b.oy) * 16},
                               {(p2.x - b.ox) * 16, (p2.y - b.oy) * 16}};
            RECTL src = from;
            POINTL o = org;
            auto fn = b.driver != nullptr ? b.driver->Get<PlgBltFn>(INDEX_DrvPlgBlt) : &EngPlgBlt;
            if (fn != nullptr) fn(b.so, picture->so, nullptr, c->clip, picture->xlate, nullptr, &o, pts, &src, nullptr, mode);
        });
    });
}

}  // extern "C"
