// Device contexts: printer DCs that load the queue's driver and drive it
// through documents, pages and bands, memory DCs on DIB sections, the GDI
// objects they select (brushes, pens, fonts, regions, bitmaps) and the
// drawing calls. Coordinates are device pixels (MM_TEXT); a printer DC's
// origin is the top-left corner of the printable area.
#pragma once

#include "win/gdi.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

struct HDC__;
using HDC = HDC__*;
using HGDIOBJ = void*;  // any GDI object handle converts to it
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HPEN__;
using HPEN = HPEN__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HRGN__;
using HRGN = HRGN__*;
using COLORREF = DWORD;  // 0x00BBGGRR

#define RGB(r, g, b) (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                                            (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// The 32-bit layout of DOCINFO is 20 bytes; larger sizes are accepted too.
struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
};
struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
};
#define SP_ERROR (-1)
#ifndef ERROR_PRINT_CANCELLED
#define ERROR_PRINT_CANCELLED 63L
#endif

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: bottom-up rows
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
#define BI_RGB 0u
#define BI_BITFIELDS 3u
#define DIB_RGB_COLORS 0u
// The header of an OS/2-style DIB (12 bytes); its colour table holds 3-byte
// entries (blue, green, red).
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};

// World transforms and graphics modes.
struct XFORM {
    float eM11, eM12, eM21, eM22, eDx, eDy;
};
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// GetDeviceCaps indexes.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113

// Raster operations of BitBlt and PatBlt (rop3 in bits 16-23).
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Brush styles and hatches.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define PS_SOLID 0
#define PS_NULL 5

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FONT 13

// Text.
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_TOP 0u
#define TA_LEFT 0u
#define TA_BASELINE 24u
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

// Region results.
#define ERROR_REGION 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

#define TRUETYPE_FONTTYPE 0x004u
using FONTENUMPROCW = int(CALLBACK*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM data);

extern "C" {
// A printer DC on a queue (device = the queue's name; driver and output are
// not used); the settings record, or null for the driver's defaults.
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devmode);
HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEW* devmode);
HDC WINAPI CreateCompatibleDC(HDC hdc);
// Ends an open document as aborted.
BOOL WINAPI DeleteDC(HDC hdc);
int WINAPI GetDeviceCaps(HDC hdc, int index);
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* devmode);
HDC WINAPI ResetDCA(HDC hdc, const DEVMODEW* devmode);

// Right after the driver's DrvStartDoc the DC sends the driver the private
// escape 6001 with its own handle (the DC the driver draws its watermark or
// overlay on); this stands in for the document hook of a Windows print
// system. A driver that does not know the escape answers 0, which is ignored.
// Drawing calls the driver makes on the DC while its page or band entry runs
// are drawn at once on the current band, never journaled.
int WINAPI StartDocW(HDC hdc, const DOCINFOW* info);
int WINAPI StartDocA(HDC hdc, const DOCINFOA* info);
int WINAPI StartPage(HDC hdc);
int WINAPI EndPage(HDC hdc);
int WINAPI EndDoc(HDC hdc);
int WINAPI AbortDoc(HDC hdc);
int WINAPI ExtEscape(HDC hdc, int escape, int inSize, LPCSTR input, int outSize, LPSTR output);

HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF colour);
// A packed DIB (BITMAPINFO, colour table, rows).
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HPEN WINAPI CreatePen(int style, int width, COLORREF colour);
// lfEscapement turns the baseline and the glyphs (counter-clockwise, in
// tenths of a degree); bold and italic are synthesised when the chosen face
// has none.
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
HGDIOBJ WINAPI GetStockObject(int index);
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous);
BOOL WINAPI GetBrushOrgEx(HDC hdc, POINT* origin);
int WINAPI SetROP2(HDC hdc, int mode);
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF colour);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF colour);
int WINAPI SetBkMode(HDC hdc, int mode);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);
int WINAPI SetStretchBltMode(HDC hdc, int mode);
// DC state. Only the identity world transform exists: ModifyWorldTransform
// accepts MWT_IDENTITY, or a multiplication by the identity, in GM_ADVANCED.
// The viewport and window origins of MM_TEXT are kept for DPtoLP; drawing
// calls take device coordinates.
int WINAPI SaveDC(HDC hdc);
BOOL WINAPI RestoreDC(HDC hdc, int saved);
int WINAPI SetGraphicsMode(HDC hdc, int mode);
int WINAPI GetGraphicsMode(HDC hdc);
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode);
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous);
BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, POINT* previous);
BOOL WINAPI DPtoLP(HDC hdc, POINT* points, int count);
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int WINAPI SelectClipRgn(HDC hdc, HRGN region);
// The clip's bounding box in page coordinates (the whole page without a clip)
// and its kind: NULLREGION, SIMPLEREGION (one rectangle) or COMPLEXREGION.
int WINAPI GetClipBox(HDC hdc, RECT* box);

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL WINAPI BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL WINAPI StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                       DWORD rop);
// `info` is a packed DIB header (12, 40, 108 or 124 bytes) with its colour
// table or bit fields; rows bottom-up (positive height) or top-down.
int WINAPI StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                         const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, POINT* previous);
BOOL WINAPI LineTo(HDC hdc, int x, int y);
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                        const INT* dx);
// The extent of the run along its baseline, as if the font were not turned.
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
BOOL WINAPI GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, SIZE* size);
BOOL WINAPI GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
// The installed font families (family null: one call each), or the styles
// of one family, through fontconfig; stops when the callback answers 0 and
// returns its last answer.
int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW callback, LPARAM data);
}

PLAT_API_END
