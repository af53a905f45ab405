// The engine objects handed to drawing hooks: clip objects and their
// enumeration, brush objects with the driver's realisation, colour
// translations to the 1-bit palette, and the halftone cells of devices.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "gdi_raster.h"
#include "win/error.h"

namespace plat {

namespace {

// Shared by all clips, so a changed clip gets a number that no other clip or earlier state has,
// until the counter wraps.
std::atomic<ULONG> g_clipUniq{1};

// The driver sees only obj; the rectangle list and the enumeration position stay here, found again
// by obj's address.
struct Clip {
    CLIPOBJ obj{};
    std::vector<RECTL> rects;
    size_t cursor = 0;
};

// shape.bits points into pattern and obj.pvRbrush into realized, so neither vector may be resized
// without renewing its pointer. The surfaces and patternXlate are borrowed: deleting the brush
// does not free them, and they must stay alive while it can still be realised.
struct Brush {
    BRUSHOBJ obj{};
    std::vector<BYTE> pattern;
    BrushPattern shape;
    ULONG hatch = 0;
    SURFOBJ* patternSurface = nullptr;
    XLATEOBJ* patternXlate = nullptr;
    SURFOBJ* target = nullptr;
    RealizeBrushFn realize = nullptr;
    bool realizeAsked = false;
    std::vector<BYTE> realized;  // the driver's realisation memory
};

// palette keeps the source colours for grey levels and palette queries; table holds their 1-bit
// translation, and obj.pulXlate points into it.
struct Xlate {
    XLATEOBJ obj{};
    std::vector<ULONG> palette;
    std::vector<ULONG> table;
};

// Objects are keyed by the address of their public struct. The unique_ptr keeps that address
// fixed, and a pointer that was not created here is simply not found, without being read.
struct Objects {
    std::mutex mutex;
    std::map<const CLIPOBJ*, std::unique_ptr<Clip>> clips;
    std::map<const BRUSHOBJ*, std::unique_ptr<Brush>> brushes;
    std::map<const XLATEOBJ*, std::unique_ptr<Xlate>> xlates;
    std::map<HDEV, HalftoneCells> halftones;
};

Objects& TheObjects() {
    static Objects* o = new Objects;  // outlives static destructors of drivers
    return *o;
}

// The three Find functions take no lock themselves: the caller holds o.mutex for the search and
// while it uses the entry.
Clip* FindClip(Objects& o, const CLIPOBJ* c) {
    auto it = o.clips.find(c);
    return it == o.clips.end() ? nullptr : it->second.get();
}
Brush* FindBrush(Objects& o, const BRUSHOBJ* b) {
    auto it = o.brushes.find(b);
    return it == o.brushes.end() ? nullptr : it->second.get();
}
Xlate* FindXlate(Objects& o, const XLATEOBJ* x) {
    auto it = o.xlates.find(x);
    return it == o.xlates.end() ? nullptr : it->second.get();
}

// The weights add up to 256, so the shift keeps the result in 0..255: white gives 255, pure red 77
// * 255 >> 8 = 76.
int GreyOfBgr(ULONG c) {  // red in the low byte
    return static_cast<int>((77 * (c & 0xFF) + 151 * ((c >> 8) & 0xFF) + 28 * ((c >> 16) & 0xFF)) >> 8);
}
int GreyOfRgb(ULONG c) {  // red in the third byte
    return static_cast<int>((77 * ((c >> 16) & 0xFF) + 151 * ((c >> 8) & 0xFF) + 28 * (c & 0xFF)) >> 8);
}

// A clustered-dot cell of size x size: the dot grows from the centre, so
// the pixel nearest the centre turns black first (smallest cell value).
// Cells run from 1 to 255: level 255 stays white and level 0 black.
HalftoneCells ClusteredCells(int size) {
    HalftoneCells h;
    h.width = h.height = size;
    const int n = size * size;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    // For an even size the centre falls between pixels: size 6 gives 2.5, and the four middle
    // pixels are equally near.
    const double c = (size - 1) / 2.0;
    auto distance = [&](int i) {
        const double dx = i % size - c, dy = i / size - c;
        return dx * dx + dy * dy;
    };
    // The stable sort keeps equally distant pixels in row order, so a size always gives the same
    // cell.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance(a) < distance(b); });
    // Spreads the ranks over the grey range: for size 6 the values run 1, 8, 15 and so on up to
    // 248.
    for (int k = 0; k < n; ++k) h.cells[order[static_cast<size_t>(k)]] = static_cast<BYTE>(1 + k * 255 / n);
    return h;
}

}  // namespace

// Empty rectangles are dropped. If none remains the clip becomes DC_RECT with empty bounds, which
// lets nothing through, unlike a trivial clip. The public fields are updated for any clip passed
// in, but the list is kept only for one made by EngCreateClip.
void SetClipRects(CLIPOBJ* clip, const RECTL* rects, size_t count) {
    if (clip == nullptr) return;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    Clip* c = FindClip(o, clip);
    std::vector<RECTL> list;
    RECTL bounds{0, 0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const RECTL r = gdi::Ordered(rects[i]);
        if (gdi::Empty(r)) continue;
        // The first rectangle replaces the bounds; a union with the initial zeros would stretch a
        // lone 100,100,200,200 to 0,0,200,200.
        if (list.empty())
            bounds = r;
        else
            bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                      std::max(bounds.bottom, r.bottom)};
        list.push_back(r);
    }
    clip->rclBounds = bounds;
    clip->iDComplexity = list.size() > 1 ? DC_COMPLEX : DC_RECT;
    clip->iFComplexity = list.size() > 1 ? FC_COMPLEX : FC_RECT;
    clip->iUniq = g_clipUniq.fetch_add(1);
    // The new list restarts an enumeration that was under way.
    if (c != nullptr) {
        c->rects = std::move(list);
        c->cursor = 0;
    }
}

// ClipRects ignores the bounds of a trivial clip; they are set for code that reads them directly,
// such as CLIPOBJ_bEnum.
void SetClipTrivial(CLIPOBJ* clip) {
    if (clip == nullptr) return;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    clip->iDComplexity = DC_TRIVIAL;
    clip->rclBounds = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    clip->iUniq = g_clipUniq.fetch_add(1);
    if (Clip* c = FindClip(o, clip)) c->rects.clear();
}

BRUSHOBJ* CreateSolidBrushObject(ULONG index) {
    auto b = std::make_unique<Brush>();
    b->obj.iSolidColor = index;
    // Taken before b is moved into the map. The move passes on ownership only, so the address
    // stays good as key and as handle.
    BRUSHOBJ* out = &b->obj;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    o.brushes.emplace(out, std::move(b));
    return out;
}

// The pattern bits are copied, so the caller may release its own; the other objects are kept as
// plain pointers. The driver is not called yet: that waits for the first BRUSHOBJ_pvGetRbrush.
// Returns null for an empty pattern.
BRUSHOBJ* CreatePatternBrushObject(const BrushPattern& pattern, ULONG hatch, SURFOBJ* patternSurface,
                                   XLATEOBJ* patternXlate, SURFOBJ* target, RealizeBrushFn realize) {
    if (pattern.width <= 0 || pattern.height <= 0 || pattern.bits == nullptr) return nullptr;
    auto b = std::make_unique<Brush>();
    b->obj.iSolidColor = BR_SOLID_NONE;
    // Rows are padded to 32 bits: width 8 takes 4 bytes a row, width 33 takes 8.
    const size_t bytes = static_cast<size_t>((pattern.width + 31) / 32 * 4) * static_cast<size_t>(pattern.height);
    b->pattern.assign(pattern.bits, pattern.bits + bytes);
    b->shape = {pattern.width, pattern.height, b->pattern.data()};
    b->hatch = hatch;
    b->patternSurface = patternSurface;
    b->patternXlate = patternXlate;
    b->target = target;
    b->realize = realize;
    BRUSHOBJ* out = &b->obj;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    o.brushes.emplace(out, std::move(b));
    return out;
}

void DeleteBrushObject(BRUSHOBJ* brush) {
    // Declared before the lock, so it is destroyed after the lock is released and the memory is
    // freed outside the mutex. The clip and translation deletes do the same. An unknown or null
    // pointer is ignored.
    std::unique_ptr<Brush> doomed;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    auto it = o.brushes.find(brush);
    if (it == o.brushes.end()) return;
    doomed = std::move(it->second);
    o.brushes.erase(it);
}

// The returned bits still belong to the brush and end with DeleteBrushObject. A solid or unknown
// brush gives an empty pattern, and an unknown pointer is not read.
BrushPattern EnginePatternOf(const BRUSHOBJ* brush) {
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    Brush* b = FindBrush(o, brush);
    return b != nullptr && brush->iSolidColor == BR_SOLID_NONE ? b->shape : BrushPattern{};
}

// With a palette the answer is worked out once per entry: black, pure red and white have greys 0,
// 76 and 255 and give 0, 0 and 1. Without one, XLATEOBJ_iXlate judges each RGB value as it comes.
XLATEOBJ* CreateXlateToMono(const ULONG* palette, ULONG count) {
    auto x = std::make_unique<Xlate>();
    if (palette != nullptr && count > 0) {
        x->palette.assign(palette, palette + count);
        for (ULONG c : x->palette) x->table.push_back(GreyOfBgr(c) >= 128 ? 1 : 0);
        x->obj.flXlate = XO_TABLE;
        x->obj.iSrcType = PAL_INDEXED;
        x->obj.cEntries = count;
        // Taken only once the table is complete, since push_back may move it.
        x->obj.pulXlate = x->table.data();
    } else {
        x->obj.flXlate = XO_TO_MONO;
        x->obj.iSrcType = PAL_RGB;
    }
    x->obj.iDstType = PAL_INDEXED;
    static std::atomic<ULONG> uniq{1};
    x->obj.iUniq = uniq.fetch_add(1);
    XLATEOBJ* out = &x->obj;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    o.xlates.emplace(out, std::move(x));
    return out;
}

void DeleteXlate(XLATEOBJ* xlate) {
    std::unique_ptr<Xlate> doomed;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    auto it = o.xlates.find(xlate);
    if (it == o.xlates.end()) return;
    doomed = std::move(it->second);
    o.xlates.erase(it);
}

// The 16, 24 and 32 bit formats carry their colour and ignore xlate. Other formats try the stored
// palette first, then the public table, then the plain index rule.
int SourceGrey(XLATEOBJ* xlate, ULONG format, ULONG value) {
    switch (format) {
    case BMF_16BPP: {
        // Five bits per channel are stretched to eight: 31 becomes 255 and 16 becomes 131.
        const ULONG r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
        return GreyOfRgb(((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31));
    }
    case BMF_24BPP:
    case BMF_32BPP: return GreyOfRgb(value & 0xFFFFFF);
    default: break;
    }
    if (xlate != nullptr) {
        Objects& o = TheObjects();
        std::lock_guard lock(o.mutex);
        if (Xlate* x = FindXlate(o, xlate); x != nullptr && value < x->palette.size()) return GreyOfBgr(x->palette[value]);
        // A translation not created here has no stored palette, so only its black or white answer
        // is left.
        if (xlate->pulXlate != nullptr && value < xlate->cEntries) return xlate->pulXlate[value] ? 255 : 0;
    }
    // Without a palette: index 0 is black, any other white.
    return value == 0 ? 0 : 255;
}

// A user pattern is taken only with a non-null pointer, positive sides and at most 256 cells;
// otherwise the 8 x 8 cell is used. The cells are copied, so info need not outlive the call.
HalftoneCells HalftoneCellsOf(const GDIINFO& info) {
    HalftoneCells h;
    if (info.ulHTPatternSize == HT_PATSIZE_USER && info.pHTPatA != nullptr && info.cxHTPat > 0 &&
        info.cyHTPat > 0 && info.cxHTPat * info.cyHTPat <= 256) {
        h.width = static_cast<int>(info.cxHTPat);
        h.height = static_cast<int>(info.cyHTPat);
        std::memcpy(h.cells, info.pHTPatA, static_cast<size_t>(h.width) * static_cast<size_t>(h.height));
    } else if (info.ulHTPatternSize == HT_PATSIZE_5x5) {
        // The system size 5 is drawn with our own 6 x 6 cell, size 7 and any
        // other with the 8 x 8 one.
        h = ClusteredCells(6);
    } else {
        h = ClusteredCells(8);
    }
    // Red's gamma is the only one read.
    h.gamma = info.ciDevice.RedGamma > 0 ? info.ciDevice.RedGamma : 10000;
    return h;
}

void SetDeviceHalftone(HDEV device, const HalftoneCells& cells) {
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    o.halftones[device] = cells;
}

// Afterwards DeviceHalftone answers with the default 8 x 8 cell again.
void ForgetDeviceHalftone(HDEV device) {
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    o.halftones.erase(device);
}

namespace gdi {

// An empty result means there is nothing to draw. A complex clip without a stored list falls
// through to its bounds, as a single rectangle does.
std::vector<RECTL> ClipRects(CLIPOBJ* clip, const RECTL& bound) {
    std::vector<RECTL> out;
    if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
        if (!Empty(bound)) out.push_back(bound);
        return out;
    }
    const RECTL limit = Intersect(bound, clip->rclBounds);
    if (Empty(limit)) return out;
    if (clip->iDComplexity == DC_COMPLEX) {
        Objects& o = TheObjects();
        std::lock_guard lock(o.mutex);
        if (Clip* c = FindClip(o, clip)) {
            for (const RECTL& r : c->rects)
                if (RECTL cut = Intersect(r, limit); !Empty(cut)) out.push_back(cut);
            return out;
        }
    }
    out.push_back(limit);
    return out;
}

// Returns a copy, so the caller can use the cells after the lock is gone.
HalftoneCells DeviceHalftone(HDEV device) {
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    auto it = o.halftones.find(device);
    if (it != o.halftones.end()) return it->second;
    return ClusteredCells(8);
}

}  // namespace gdi

}  // namespace plat

using namespace plat;

extern "C" {

// A new clip is trivial, letting everything through until SetClipRects narrows it.
CLIPOBJ* WINAPI EngCreateClip() {
    auto c = std::unique_ptr<Clip>(new (std::nothrow) Clip);
    if (!c) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    c->obj.iDComplexity = DC_TRIVIAL;
    c->obj.rclBounds = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    c->obj.iUniq = g_clipUniq.fetch_add(1);
    CLIPOBJ* out = &c->obj;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    o.clips.emplace(out, std::move(c));
    return out;
}

void WINAPI EngDeleteClip(CLIPOBJ* clip) {
    std::unique_ptr<Clip> doomed;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    auto it = o.clips.find(clip);
    if (it == o.clips.end()) return;
    doomed = std::move(it->second);
    o.clips.erase(it);
}

// Rewinds the cursor for CLIPOBJ_bEnum. The unnamed parameters have no effect: rectangles come in
// stored order. A limit of 0 means none; 5 rectangles against a limit of 3 return 0xFFFFFFFF.
ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* clip, BOOL, ULONG, ULONG, ULONG limit) {
    if (clip == nullptr) return 0;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    Clip* c = FindClip(o, clip);
    size_t count = 1;
    if (c != nullptr) {
        c->cursor = 0;
        if (clip->iDComplexity == DC_COMPLEX) count = c->rects.size();
    }
    if (limit != 0 && count > limit) return 0xFFFFFFFF;
    return static_cast<ULONG>(count);
}

// TRUE means that more rectangles follow. The last batch comes with FALSE, so a caller has to use
// the buffer before it tests the result.
BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* clip, ULONG size, ULONG* buffer) {
    if (clip == nullptr || buffer == nullptr || size < sizeof(ENUMRECTS)) return FALSE;
    auto* out = reinterpret_cast<ENUMRECTS*>(buffer);
    // With a 4-byte count and 16-byte rectangles, 100 bytes hold 6. The size check above
    // guarantees room for one.
    const size_t room = (size - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    Clip* c = FindClip(o, clip);
    if (c == nullptr || clip->iDComplexity != DC_COMPLEX) {
        // One rectangle: the bounds; a foreign object enumerates it every time.
        const bool first = c == nullptr || c->cursor == 0;
        out->c = first ? 1 : 0;
        if (first) out->arcl[0] = clip->rclBounds;
        // Makes the next call report no rectangle until CLIPOBJ_cEnumStart rewinds.
        if (c != nullptr) c->cursor = 1;
        return FALSE;
    }
    // The inner min keeps the unsigned subtraction from wrapping when the cursor lies beyond a
    // list that has become shorter.
    const size_t n = std::min(room, c->rects.size() - std::min(c->cursor, c->rects.size()));
    for (size_t i = 0; i < n; ++i) out->arcl[i] = c->rects[c->cursor + i];
    c->cursor += n;
    out->c = static_cast<ULONG>(n);
    return c->cursor < c->rects.size() ? TRUE : FALSE;
}

// The memory is zeroed, belongs to the brush and is freed with it. A second call replaces the
// first block, so earlier pointers must not be used any more.
PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG size) {
    if (brush == nullptr || size == 0) return nullptr;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    Brush* b = FindBrush(o, brush);
    if (b == nullptr) return nullptr;
    try {
        b->realized.assign(size, 0);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    brush->pvRbrush = b->realized.data();
    return brush->pvRbrush;
}

// The driver is asked at most once per brush: realizeAsked is set before the call and stays set
// after a refusal.
PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
    if (brush == nullptr) return nullptr;
    if (brush->pvRbrush != nullptr) return brush->pvRbrush;
    Brush* b = nullptr;
    {
        // The lock ends with this block, before the driver runs. The driver calls back into
        // BRUSHOBJ_pvAllocRbrush, which takes the same mutex and would deadlock.
        Objects& o = TheObjects();
        std::lock_guard lock(o.mutex);
        b = FindBrush(o, brush);
        if (b == nullptr || b->realize == nullptr || b->realizeAsked || brush->iSolidColor != BR_SOLID_NONE)
            return nullptr;
        b->realizeAsked = true;
    }
    // The driver allocates through BRUSHOBJ_pvAllocRbrush; a refusal leaves
    // the brush to the engine.
    if (!b->realize(brush, b->target, b->patternSurface, nullptr, b->patternXlate, b->hatch)) {
        // The driver may have allocated before it refused; without this the next call would return
        // that unfinished memory.
        brush->pvRbrush = nullptr;
        return nullptr;
    }
    return brush->pvRbrush;
}

// Reads only public fields, so it needs no lock and also works on a translation created elsewhere.
// An index beyond the table gives 0.
ULONG WINAPI XLATEOBJ_iXlate(XLATEOBJ* xlate, ULONG colour) {
    if (xlate == nullptr) return colour;
    if ((xlate->flXlate & XO_TABLE) && xlate->pulXlate != nullptr)
        return colour < xlate->cEntries ? xlate->pulXlate[colour] : 0;
    if (xlate->flXlate & XO_TO_MONO) return GreyOfRgb(colour) >= 128 ? 1 : 0;
    return colour;
}

// With entries null only the number of colours is returned. A translation made without a palette
// has 0 source colours; any other selector gets the black and white pair.
ULONG WINAPI XLATEOBJ_cGetPalette(XLATEOBJ* xlate, ULONG which, ULONG count, ULONG* entries) {
    if (xlate == nullptr) return 0;
    Objects& o = TheObjects();
    std::lock_guard lock(o.mutex);
    Xlate* x = FindXlate(o, xlate);
    if (x == nullptr) return 0;
    static const ULONG kMono[2] = {0x000000, 0xFFFFFF};
    const ULONG* from = which == XO_SRCPALETTE ? x->palette.data() : kMono;
    const ULONG have = which == XO_SRCPALETTE ? static_cast<ULONG>(x->palette.size()) : 2;
    if (entries == nullptr) return have;
    const ULONG n = std::min(count, have);
    std::copy_n(from, n, entries);
    return n;
}

}  // extern "C"
