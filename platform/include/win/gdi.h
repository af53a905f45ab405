// The graphics engine side of a printer graphics driver: the types a
// driver exchanges with the engine (enable data,
// capability blocks, surfaces, palettes) and the engine services that driver
// entry and surface creation call.
#pragma once

#include "win/devmode.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// ---------------------------------------------------------------------------
// Engine types.


using FLONG = ULONG;
struct HSURF__;
using HSURF = HSURF__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
struct DHPDEV__;
using DHPDEV = DHPDEV__*;
struct DHSURF__;
using DHSURF = DHSURF__*;
struct HDEV__;
using HDEV = HDEV__*;
using PFN = LONG_PTR (*)();

struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};
struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};

#define DDI_DRIVER_VERSION_NT5 0x00030000u
#define DDI_DRIVER_VERSION_SP3 0x00020000u
#define DRVQUERY_USERMODE 1u
#ifndef ERROR_BAD_DRIVER_LEVEL
#define ERROR_BAD_DRIVER_LEVEL 119L
#endif

// Driver function indexes.
#define INDEX_DrvEnablePDEV 0u
#define INDEX_DrvCompletePDEV 1u
#define INDEX_DrvDisablePDEV 2u
#define INDEX_DrvEnableSurface 3u
#define INDEX_DrvDisableSurface 4u
#define INDEX_DrvResetPDEV 7u
#define INDEX_DrvDisableDriver 8u
#define INDEX_DrvRealizeBrush 12u
#define INDEX_DrvDitherColor 13u
#define INDEX_DrvStrokePath 14u
#define INDEX_DrvFillPath 15u
#define INDEX_DrvStrokeAndFillPath 16u
#define INDEX_DrvPaint 17u
#define INDEX_DrvBitBlt 18u
#define INDEX_DrvCopyBits 19u
#define INDEX_DrvStretchBlt 20u
#define INDEX_DrvTextOut 23u
#define INDEX_DrvEscape 24u
#define INDEX_DrvLineTo 31u
#define INDEX_DrvSendPage 32u
#define INDEX_DrvStartPage 33u
#define INDEX_DrvEndDoc 34u
#define INDEX_DrvStartDoc 35u
#define INDEX_DrvGetGlyphMode 37u
#define INDEX_DrvStartBanding 57u
#define INDEX_DrvNextBand 58u
#define INDEX_DrvGradientFill 68u
#define INDEX_DrvPlgBlt 70u
#define INDEX_DrvAlphaBlend 71u
#define INDEX_DrvTransparentBlt 74u
#define INDEX_DrvQueryPerBandInfo 75u

// What a banding driver tells the engine about the band it is to render:
// whether to render it again, its size and the resolution to render it at.
struct PERBANDINFO {
    BOOL bRepeatThisBand;
    SIZEL szlBand;
    ULONG ulHorzRes;
    ULONG ulVertRes;
};

struct CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
};
struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LONG RedGamma;
    LONG GreenGamma;
    LONG BlueGamma;
    LONG MagentaInCyanDye;
    LONG YellowInCyanDye;
    LONG CyanInMagentaDye;
    LONG YellowInMagentaDye;
    LONG CyanInYellowDye;
    LONG MagentaInYellowDye;
};

// Capabilities of a device, filled by the driver's DrvEnablePDEV.
struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology;
    ULONG ulHorzSize;
    ULONG ulVertSize;
    ULONG ulHorzRes;
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;
    ULONG ulLogPixelsX;
    ULONG ulLogPixelsY;
    ULONG flTextCaps;
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;
    ULONG ulHTPatternSize;
    ULONG ulHTOutputFormat;
    ULONG flHTFlags;
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    BYTE* pHTPatA;
    BYTE* pHTPatB;
    BYTE* pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
};

#define DT_RASPRINTER 2u
#define PRIMARY_ORDER_ABC 0u
#define HT_FORMAT_1BPP 0u
#define HT_FLAG_HAS_BLACK_DYE 0x00000002u
#define HT_PATSIZE_5x5 5u
#define HT_PATSIZE_6x6_M 7u
#define HT_PATSIZE_USER 18u

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[32];
};
static_assert(sizeof(LOGFONTW) == 92);

// Drawing capabilities of a device, filled by the driver's DrvEnablePDEV.
struct DEVINFO {
    FLONG flGraphicsCaps;
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;
    ULONG iDitherFormat;
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault;
};

#define GCAPS_HALFTONE 0x00000400u
#define GCAPS_COLOR_DITHER 0x00000020u
#define GCAPS_MONO_DITHER 0x00001000u
#define GCAPS_DONTJOURNAL 0x00002000u
#define GCAPS_OPAQUERECT 0x00000008u

// Bitmap formats and flags.
#define BMF_1BPP 1u
#define BMF_4BPP 2u
#define BMF_8BPP 3u
#define BMF_16BPP 4u
#define BMF_24BPP 5u
#define BMF_32BPP 6u
#define BMF_TOPDOWN 0x0001u
#define BMF_NOZEROINIT 0x0002u

#define STYPE_BITMAP 0u
#define STYPE_DEVICE 1u
#define STYPE_DEVBITMAP 3u

// Palette modes.
#define PAL_INDEXED 0x00000001u

// Hooks a driver asks for when it associates a surface.
#define HOOK_BITBLT 0x00000001u
#define HOOK_STRETCHBLT 0x00000002u
#define HOOK_PLGBLT 0x00000004u
#define HOOK_TEXTOUT 0x00000008u
#define HOOK_PAINT 0x00000010u
#define HOOK_STROKEPATH 0x00000020u
#define HOOK_FILLPATH 0x00000040u
#define HOOK_STROKEANDFILLPATH 0x00000080u
#define HOOK_LINETO 0x00000100u
#define HOOK_COPYBITS 0x00000400u
#define HOOK_TRANSPARENTBLT 0x00008000u
#define HOOK_ALPHABLEND 0x00010000u
#define HOOK_GRADIENTFILL 0x00020000u

struct SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev;
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;
    PVOID pvBits;
    PVOID pvScan0;
    LONG lDelta;
    ULONG iUniq;
    ULONG iBitmapFormat;
    USHORT iType;
    USHORT fjBitmap;
};

// ---------------------------------------------------------------------------
// Engine objects a driver's drawing hooks receive.

// Clip region: trivial (the whole target), one rectangle (rclBounds) or a
// list of rectangles; iUniq is new whenever the rectangles change.
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3
#define FC_RECT 1
#define FC_COMPLEX 3
#define TC_RECTANGLES 0
#define CT_RECTANGLES 0u
#define CD_ANY 4u
#define OC_BANK_CLIP 1

struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;
    BYTE iDComplexity;
    BYTE iFComplexity;
    BYTE iMode;
    BYTE fjOptions;
};

struct ENUMRECTS {
    ULONG c;
    RECTL arcl[1];
};

// Brush: a solid colour index, or 0xFFFFFFFF for a pattern the driver may
// realise (pvRbrush) and the engine otherwise draws itself.
#define BR_SOLID_NONE 0xFFFFFFFFu
struct BRUSHOBJ {
    ULONG iSolidColor;
    PVOID pvRbrush;
    FLONG flColorType;
};

// Colour translation from a source's colours to the target's palette indexes.
#define XO_TRIVIAL 0x00000001u
#define XO_TABLE 0x00000002u
#define XO_TO_MONO 0x00000004u
#define XO_SRCPALETTE 1u
#define XO_DESTPALETTE 2u
#define PAL_RGB 0x00000004u
#define PAL_BGR 0x00000008u
struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;
    USHORT iSrcType;
    USHORT iDstType;
    ULONG cEntries;
    ULONG* pulXlate;
};

struct COLORADJUSTMENT;

// Mix modes of EngPaint and EngLineTo: R2_* in the low byte.
using MIX = ULONG;
using ROP4 = ULONG;
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// DrvEndDoc flags.
#define ED_ABORTDOC 1u

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// Glyphs of a text run: the engine hands the driver bitmaps (glyph mode 1).
struct GLYPHBITS {
    POINTL ptlOrigin;  // top-left of the bitmap from the glyph's reference point
    SIZEL sizlBitmap;
    BYTE aj[1];        // rows of (cx + 7) / 8 bytes, most significant bit first, 1 = ink
};
struct GLYPHPOS {
    ULONG hg;
    GLYPHBITS* pgdf;   // the glyph's bitmap
    POINTL ptl;        // reference point on the target
};
struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;
    ULONG ulCharInc;
    RECTL rclBkGround;
    GLYPHPOS* pgp;
    LPWSTR pwszOrg;
};
struct FONTOBJ {
    ULONG iUniq;
    ULONG iFace;
    ULONG cxMax;
    FLONG flFontType;
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer;
    PVOID pvProducer;
};

extern "C" {
// A bitmap surface of the given size; bits may be the caller's memory
// (kept by the caller, lDelta = width bytes, negative for bottom-up) or null
// for engine memory (zeroed unless BMF_NOZEROINIT).
HBITMAP WINAPI EngCreateBitmap(SIZEL size, LONG widthBytes, ULONG format, FLONG flags, PVOID bits);
HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG format);
BOOL WINAPI EngAssociateSurface(HSURF surface, HDEV device, FLONG hooks);
BOOL WINAPI EngMarkBandingSurface(HSURF surface);
SURFOBJ* WINAPI EngLockSurface(HSURF surface);
void WINAPI EngUnlockSurface(SURFOBJ* surface);
BOOL WINAPI EngDeleteSurface(HSURF surface);
HPALETTE WINAPI EngCreatePalette(ULONG mode, ULONG colors, ULONG* entries, FLONG red, FLONG green, FLONG blue);
BOOL WINAPI EngDeletePalette(HPALETTE palette);
// TRUE when the job that owns the surface's device has been cancelled.
BOOL WINAPI EngCheckAbort(SURFOBJ* surface);

// Clip objects: a new one is trivial.
CLIPOBJ* WINAPI EngCreateClip();
void WINAPI EngDeleteClip(CLIPOBJ* clip);
// Starts an enumeration of the clip's rectangles; the count (0xFFFFFFFF
// when it exceeds a nonzero limit).
ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL all, ULONG type, ULONG direction, ULONG limit);
// Fills an ENUMRECTS of `size` bytes with the next rectangles; TRUE while
// more remain.
BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG size, ULONG* rects);

// Brush objects: memory for the driver's realisation (owned by the engine),
// and the realisation itself, asked of the driver when there is none yet.
PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG size);
PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush);

ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* xlate, ULONG colour);
// Copies up to `count` entries of the source or target palette; the count copied.
ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ* xlate, ULONG which, ULONG count, ULONG* entries);

// Drawing services on 1-bit bitmaps. Brush, halftone and pattern phases are
// (x - origin) mod size; rectangles are right- and bottom-exclusive.
BOOL WINAPI EngBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                      POINTL* brushOrigin, ROP4 rop4);
BOOL WINAPI EngCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                        POINTL* sourcePoint);
BOOL WINAPI EngPaint(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
// A one-pixel line from (x1, y1) to (x2, y2) without its last pixel.
BOOL WINAPI EngLineTo(SURFOBJ* target, CLIPOBJ* clip, BRUSHOBJ* brush, LONG x1, LONG y1, LONG x2, LONG y2,
                      RECTL* bounds, MIX mix);
BOOL WINAPI EngStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                          COLORADJUSTMENT* adjust, POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                          POINTL* maskPoint, ULONG mode);
BOOL WINAPI EngTextOut(SURFOBJ* target, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaqueRect,
                       BRUSHOBJ* foreground, BRUSHOBJ* opaque, POINTL* brushOrigin, MIX mix);
}

namespace plat {

// What the engine knows about a surface, for tests and for the engine's own
// callers (the printer device context of a later stage).
struct SurfaceInfo {
    bool exists = false;
    bool device = false;      // made by EngCreateDeviceSurface
    bool banding = false;     // EngMarkBandingSurface was called
    HDEV associatedDevice = nullptr;
    FLONG hooks = 0;
    int locks = 0;            // SURFOBJs handed out and not yet unlocked
};
SurfaceInfo QuerySurface(HSURF surface);
// The entries of an engine palette, empty for an unknown handle.
struct PaletteInfo {
    bool exists = false;
    ULONG mode = 0;
    ULONG entries[256] = {};
    ULONG count = 0;
};
PaletteInfo QueryPalette(HPALETTE palette);
// Number of surfaces and palettes alive (leak checks).
size_t LiveEngineObjects();

// The printer handle whose open document is the device's job (null: none):
// EngCheckAbort reports its cancel by the spooler; and the abort of the
// device's document by its DC.
void SetDeviceJob(HDEV device, HANDLE printer);
void SetDeviceAborted(HDEV device, bool aborted);

// Sets a clip object's rectangles (none: an empty clip; one: a rectangle
// clip; more: complex), or makes it trivial; both give it a new iUniq.
void SetClipRects(CLIPOBJ* clip, const RECTL* rects, size_t count);
void SetClipTrivial(CLIPOBJ* clip);

// The engine's own brush: a solid colour index or a pattern (rows of 1-bit
// palette indexes, 0 = first entry), which DrvRealizeBrush may realise for a
// driver; the engine draws unrealised patterns itself.
using RealizeBrushFn = BOOL(WINAPI*)(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                                     XLATEOBJ* xlate, ULONG hatch);
struct BrushPattern {
    LONG width = 0;
    LONG height = 0;
    const BYTE* bits = nullptr;  // rows of ((width + 31) / 32) * 4 bytes, top row first
};
// A brush object for one drawing call; freed with DeleteBrush (the driver's
// realisation with it).
BRUSHOBJ* CreateSolidBrushObject(ULONG index);
BRUSHOBJ* CreatePatternBrushObject(const BrushPattern& pattern, ULONG hatch, SURFOBJ* patternSurface,
                                   XLATEOBJ* patternXlate, SURFOBJ* target, RealizeBrushFn realize);
void DeleteBrushObject(BRUSHOBJ* brush);
// The engine's own pattern of a brush (width 0 for a solid brush).
BrushPattern EnginePatternOf(const BRUSHOBJ* brush);

// A translation from a source palette (count entries 0x00BBGGRR, red in the
// low byte; none for 16-32-bit sources, whose pixels are RGB) to the 2-entry
// {black, white} palette: each colour goes to black below the middle grey
// and to white from it. Freed with DeleteXlate.
XLATEOBJ* CreateXlateToMono(const ULONG* palette, ULONG count);
void DeleteXlate(XLATEOBJ* xlate);
// The grey (0-255) of a source pixel value through the translation's source
// palette (1-8-bit) or as RGB for 16-32-bit sources.
int SourceGrey(XLATEOBJ* xlate, ULONG format, ULONG value);

// Halftone cells of a device (from its GDIINFO): the engine's StretchBlt in
// HALFTONE mode on the device's surfaces uses them. Surfaces of devices
// without them use the 8 x 8 clustered-dot cell at gamma 1.
struct HalftoneCells {
    int width = 0;
    int height = 0;
    BYTE cells[256] = {};  // black where 255 - level >= cell
    LONG gamma = 10000;    // 1/10000
};
HalftoneCells HalftoneCellsOf(const GDIINFO& info);
void SetDeviceHalftone(HDEV device, const HalftoneCells& cells);
void ForgetDeviceHalftone(HDEV device);

}  // namespace plat

PLAT_API_END
