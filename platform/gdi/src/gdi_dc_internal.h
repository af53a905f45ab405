// Internal: the device contexts and GDI objects behind win/gdi_dc.h. A
// printer DC's drawing calls become commands in page coordinates; an
// unbanded page runs each at once, a banded one keeps them in the page's
// journal and replays them band by band, translated and clipped to the band.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdi/gdi_font.h"
#include "win/gdi_dc.h"
#include "win/module.h"

namespace plat::dc {

// A bitmap the engine can read: a DIB section, or a copy of one (or of a
// DIB) that a journal command keeps.
struct Picture {
    // borrowRows: the surface reads the caller's rows where they are (for a
    // picture drawn at once and dropped before the caller's rows may change).
    Picture(LONG width, LONG height, int bpp, bool bottomUp, const BYTE* rows, const ULONG* palette, ULONG colours,
            bool borrowRows = false);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    LONG width, height, stride;
    int bpp;
    std::vector<BYTE> bits;      // empty when the rows are borrowed
    std::vector<ULONG> palette;  // 0x00BBGGRR
    HSURF surface = nullptr;
    SURFOBJ* so = nullptr;
    XLATEOBJ* xlate = nullptr;
};

struct GdiObject {
    enum class Kind { Brush, Pen, Font, Region, Bitmap } kind = Kind::Brush;
    bool stock = false;
    // brush: 0 solid, 1 null, 2 hatch, 3 pattern
    int brushStyle = 0;
    COLORREF colour = 0;
    int hatch = 0;
    std::shared_ptr<Picture> pattern;
    // pen
    int penStyle = PS_SOLID;
    int penWidth = 0;
    std::vector<DWORD> penUserStyle;  // ExtCreatePen's PS_USERSTYLE lengths
    // font
    LOGFONTW logfont{};
    std::shared_ptr<Font> font;
    // region
    std::vector<RECTL> rects;
    // bitmap
    std::shared_ptr<Picture> picture;
};
using ObjectPtr = std::shared_ptr<GdiObject>;
ObjectPtr FindObject(HGDIOBJ handle);
HGDIOBJ InsertObject(ObjectPtr object);

// The driver's functions by index.
struct Driver {
    HMODULE module = nullptr;
    std::map<ULONG, PFN> functions;
    template <class F>
    F Get(ULONG index) const {
        auto it = functions.find(index);
        return it == functions.end() ? nullptr : reinterpret_cast<F>(reinterpret_cast<void (*)()>(it->second));
    }
};

// Where a command draws: the surface handed to the hooks (or the memory
// DC's bitmap), the band's origin on the page and its size.
struct Band {
    SURFOBJ* so = nullptr;
    LONG ox = 0, oy = 0;
    LONG width = 0, height = 0;
    const Driver* driver = nullptr;  // null: the engine draws on `so`
};
using Command = std::function<void(const Band&)>;

struct PrinterDevice {
    HANDLE printer = nullptr;
    std::u16string queue;
    Driver driver;
    DHPDEV pdev = nullptr;
    HSURF surface = nullptr;
    SURFOBJ* so = nullptr;
    GDIINFO gdi{};
    DEVINFO devinfo{};
    HDEV hdev = nullptr;
    bool banding = false;
    DWORD jobId = 0;
    bool docOpen = false;
    bool pageOpen = false;
    std::vector<Command> journal;
    // The band being output while the driver's page or band entry runs:
    // drawing calls made on the DC from inside the driver (its marks) are
    // drawn at once on it, never journaled.
    std::optional<Band> entryBand;
};

// The state SaveDC keeps and RestoreDC puts back.
struct DcState {
    ObjectPtr brush, pen, font;
    POINT brushOrg{0, 0};
    int rop2 = R2_COPYPEN;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP;
    int stretchMode = BLACKONWHITE;
    POINT pos{0, 0};
    std::optional<std::vector<RECTL>> clip;
    int graphicsMode = GM_COMPATIBLE;
    POINT viewportOrg{0, 0}, windowOrg{0, 0};
};

struct Dc {
    std::unique_ptr<PrinterDevice> device;  // null: a memory DC
    ObjectPtr brush, pen, font, bitmap;
    POINT brushOrg{0, 0};
    int rop2 = R2_COPYPEN;
    COLORREF textColour = 0;
    COLORREF bkColour = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP;
    int stretchMode = BLACKONWHITE;
    POINT pos{0, 0};
    std::optional<std::vector<RECTL>> clip;  // page coordinates; none: the whole page
    HDEV compatible = nullptr;  // a memory DC made for a printer DC halftones as that printer does
    int graphicsMode = GM_COMPATIBLE;
    // Origins of the MM_TEXT mapping; DPtoLP uses them (drawing calls take
    // device coordinates).
    POINT viewportOrg{0, 0}, windowOrg{0, 0};
    std::vector<DcState> saved;  // SaveDC's stack
    int polyFillMode = 1;       // ALTERNATE
    std::shared_ptr<struct DcPath> path;  // BeginPath to EndPath and after (gdi_dc_path.cpp)
};
using DcPtr = std::shared_ptr<Dc>;
DcPtr FindDc(HDC hdc);

// A picture of a packed DIB (header, colour table or bit fields, rows at
// `bits`): 12-, 40-, 108- and 124-byte headers; 1, 4, 8, 16, 24 and 32 bits
// per pixel, uncompressed or bit fields; null (ERROR_INVALID_PARAMETER) for
// anything else.
// borrowRows: the picture reads `bits` in place where no conversion is needed.
std::shared_ptr<Picture> PictureOfPackedDib(const BITMAPINFO* info, const void* bits, bool* bottomUp,
                                            bool borrowRows = false);

// Runs a drawing command on the DC: at once, or into the page's journal.
bool Run(Dc& dc, Command command);
// Whether Run would draw at once (and keep nothing of the command).
bool DrawsAtOnce(const Dc& dc);
// The grey (0-255) of a colour.
int GreyOf(COLORREF colour);
// The picture of a memory DC's bitmap, copied for a journal (null: none).
std::shared_ptr<Picture> SourceOf(HDC source);
// While a path is open, MoveToEx and LineTo add to it instead of drawing.
bool AddLineToPath(Dc& dc, POINT from, POINT to);
// A brush object for a brush (null for the null brush) or a pen colour.
std::shared_ptr<BRUSHOBJ> BrushFor(Dc& dc, const GdiObject* brush);
std::shared_ptr<BRUSHOBJ> SolidFor(Dc& dc, COLORREF colour);
// The font of the DC (the default font when none is selected).
std::shared_ptr<Font> FontOf(Dc& dc);

// A clip object of the DC's clip (page coordinates) within a band; null
// when nothing of it is in the band.
struct BandClip {
    CLIPOBJ* clip = nullptr;
    ~BandClip();
};
std::unique_ptr<BandClip> ClipFor(const std::optional<std::vector<RECTL>>& clip, const Band& band);

}  // namespace plat::dc
