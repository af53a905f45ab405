// Device context calls for shapes, paths and blends: outlines with the
// selected pen (cosmetic or geometric), interiors with the selected brush in
// the DC's fill mode, the path bracket, alpha blends, gradients,
// transparent and parallelogram blits from memory DCs.
#pragma once

#include "win/gdi_dc.h"
#include "win/gdi_path.h"
#include "win/export.h"

PLAT_API_BEGIN

#define ALTERNATE 1
#define WINDING 2

// ExtCreatePen styles.
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_USERSTYLE 7
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000
#define BS_SOLID 0
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

extern "C" {
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI Polygon(HDC hdc, const POINT* points, int count);
BOOL WINAPI Polyline(HDC hdc, const POINT* points, int count);
// 1 + 3n points: a start and n curves of two control points and an end.
BOOL WINAPI PolyBezier(HDC hdc, const POINT* points, DWORD count);
int WINAPI SetPolyFillMode(HDC hdc, int mode);
HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);

BOOL WINAPI BeginPath(HDC hdc);
BOOL WINAPI EndPath(HDC hdc);
BOOL WINAPI FillPath(HDC hdc);
BOOL WINAPI StrokePath(HDC hdc);
BOOL WINAPI StrokeAndFillPath(HDC hdc);

BOOL WINAPI AlphaBlend(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                       BLENDFUNCTION blend);
BOOL WINAPI GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG vertexCount, PVOID mesh, ULONG meshCount, ULONG mode);
BOOL WINAPI TransparentBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                           UINT transparent);
// The source rectangle onto the parallelogram of the top-left, top-right and
// bottom-left target points (no mask bitmap).
BOOL WINAPI PlgBlt(HDC hdc, const POINT* points, HDC source, int sx, int sy, int width, int height, HBITMAP mask,
                   int maskX, int maskY);
}

PLAT_API_END
