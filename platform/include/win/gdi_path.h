// The engine's path, line-attribute and transform objects, its path
// drawing services (fill, stroke, both) and its blend services (parallelogram
// blit, alpha blend, gradient fill, transparent blit) on 1-bit bitmaps.
#pragma once

#include "win/gdi.h"
#include "win/export.h"

PLAT_API_BEGIN

// 28.4 fixed point.
using FIX = LONG;
struct POINTFIX {
    FIX x;
    FIX y;
};
struct RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};

// A path: figures of lines and cubic Béziers in 28.4 device coordinates.
#define PO_BEZIERS 0x00000001u
#define PO_ELLIPSE 0x00000002u
struct PATHOBJ {
    FLONG fl;
    ULONG cCurves;
};
// One record of a path's enumeration: points of one kind (lines, or
// Béziers three points a curve) of one figure.
#define PD_BEGINSUBPATH 0x00000001u
#define PD_ENDSUBPATH 0x00000002u
#define PD_RESETSTYLE 0x00000004u
#define PD_CLOSEFIGURE 0x00000008u
#define PD_BEZIERS 0x00000010u
struct PATHDATA {
    FLONG flags;
    ULONG count;
    POINTFIX* pptfx;
};

using FLOATL = float;
union FLOAT_LONG {
    FLOATL e;
    LONG l;
};

// Line attributes: cosmetic (one pixel, l width) or geometric (e width in
// world units, through the transform), styles as alternate dash and gap
// lengths (cosmetic: pixels; geometric: world units).
#define LA_GEOMETRIC 0x00000001u
#define LA_ALTERNATE 0x00000002u
#define LA_STARTGAP 0x00000004u
#define LA_STYLED 0x00000008u
#define JOIN_ROUND 0u
#define JOIN_BEVEL 1u
#define JOIN_MITER 2u
#define ENDCAP_ROUND 0u
#define ENDCAP_SQUARE 1u
#define ENDCAP_BUTT 2u
struct LINEATTRS {
    FLONG fl;
    ULONG iJoin;
    ULONG iEndCap;
    FLOAT_LONG elWidth;
    FLOATL eMiterLimit;
    ULONG cstyle;
    FLOAT_LONG* pstyle;
    FLOAT_LONG elStyleState;
};

// World to device transform (its linear part scales geometric pens).
struct XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
};
#define GX_IDENTITY 0u
#define GX_OFFSET 1u
#define GX_SCALE 2u
#define GX_GENERAL 3u
struct XFORMOBJ {
    ULONG iUniq;
    FLONG flXform;
};

// Fill modes of EngFillPath.
#define FP_ALTERNATEMODE 1u
#define FP_WINDINGMODE 2u

// Blending.
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
struct BLENDOBJ {
    BLENDFUNCTION BlendFunction;
};

using COLOR16 = USHORT;
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};
struct GRADIENT_TRIANGLE {
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
};
#define GRADIENT_FILL_RECT_H 0x00000000u
#define GRADIENT_FILL_RECT_V 0x00000001u
#define GRADIENT_FILL_TRIANGLE 0x00000002u

extern "C" {
void WINAPI PATHOBJ_vEnumStart(PATHOBJ* path);
// The next record; TRUE while more follow.
BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* path, PATHDATA* data);
// The bounds of the path's points, 28.4.
void WINAPI PATHOBJ_vGetBounds(PATHOBJ* path, RECTFX* bounds);
// The transform's matrix; its complexity (GX_*).
ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* xform, XFORML* matrix);

// Inside the path (alternate or winding): pixels whose centres lie inside,
// so a rectangle's right and bottom edges stay outside.
BOOL WINAPI EngFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                        FLONG options);
// Cosmetic lines: one pixel, each segment without its last pixel, styled
// pixel by pixel; geometric lines: the outline of the wide line with its
// joins and caps (and dashes), filled winding.
BOOL WINAPI EngStrokePath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                          POINTL* brushOrigin, LINEATTRS* line, MIX mix);
BOOL WINAPI EngStrokeAndFillPath(SURFOBJ* target, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                 LINEATTRS* line, BRUSHOBJ* fill, POINTL* brushOrigin, MIX fillMix, FLONG options);

// The source rectangle mapped onto the parallelogram of three points
// (top-left, top-right, bottom-left; 28.4): colour sources halftoned at the
// brush origin in HALFTONE mode, else each pixel's nearest source pixel.
BOOL WINAPI EngPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      COLORADJUSTMENT* adjust, POINTL* brushOrigin, POINTFIX* points, RECTL* sourceRect,
                      POINTL* maskPoint, ULONG mode);
// Source over target with a constant alpha, or the source's own alpha
// (premultiplied 32-bit pixels) times it; the blended grey is halftoned at
// the target's origin.
BOOL WINAPI EngAlphaBlend(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                          RECTL* sourceRect, BLENDOBJ* blend);
// Horizontal or vertical rectangles, or triangles, of colours interpolated
// between the vertices, halftoned from the dither origin.
BOOL WINAPI EngGradientFill(SURFOBJ* target, CLIPOBJ* clip, XLATEOBJ* xlate, TRIVERTEX* vertices, ULONG vertexCount,
                            PVOID mesh, ULONG meshCount, RECTL* extents, POINTL* ditherOrigin, ULONG mode);
// The source stretched (nearest pixel) onto the target, pixels of the
// colour key left out; colours to black or white, not halftoned.
BOOL WINAPI EngTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                              RECTL* sourceRect, ULONG transparentColour, ULONG reserved);
}

namespace plat {

// A path object the engine builds for a drawing call; freed with
// DeletePathObject. Points are 28.4.
PATHOBJ* CreatePathObject();
void DeletePathObject(PATHOBJ* path);
void PathMoveTo(PATHOBJ* path, POINTFIX point);
void PathLineTo(PATHOBJ* path, POINTFIX point);
void PathBezierTo(PATHOBJ* path, POINTFIX c1, POINTFIX c2, POINTFIX end);
void PathCloseFigure(PATHOBJ* path);

// A transform object of a matrix; freed with DeleteXformObject.
XFORMOBJ* CreateXformObject(const XFORML& matrix);
void DeleteXformObject(XFORMOBJ* xform);

}  // namespace plat

PLAT_API_END
