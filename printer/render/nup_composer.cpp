#include "nup_composer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "band_pipeline.h"
#include "device_tables.h"
#include "page_spool.h"
#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"

namespace render {

namespace {

// Sheet state bits of the record's flags: the rows of the sheet composed so
// far (0 to 3) and whether a sheet is open (its page header written).
constexpr DWORD kRowsComposedShift = 16;
constexpr DWORD kRowsComposedMask = 0x30000;
constexpr DWORD kSheetOpen = 0x40000;

constexpr int kBlank = -1;
// Lines read from the store per slot at a time while a row is composed.
constexpr DWORD kReadChunkBytes = 256 * 1024;

using Row = std::vector<int>;

// Order tables, rows read left to right in device order.
constexpr std::array<std::array<std::array<int, 4>, 4>, 4> kFour = {{
    {{{0, 1, 2, 3}, {0, 2, 1, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}}},  // portrait front
    {{{2, 0, 3, 1}, {1, 0, 3, 2}, {3, 1, 2, 0}, {3, 2, 1, 0}}},  // landscape front
    {{{1, 3, 0, 2}, {2, 3, 0, 1}, {0, 2, 1, 3}, {0, 1, 2, 3}}},  // landscape back
    {{{3, 2, 1, 0}, {3, 1, 2, 0}, {2, 3, 0, 1}, {1, 3, 0, 2}}},  // portrait back
}};
constexpr std::array<std::array<std::array<int, 9>, 4>, 4> kNine = {{
    {{{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 3, 6, 1, 4, 7, 2, 5, 8}, {2, 1, 0, 5, 4, 3, 8, 7, 6}, {6, 3, 0, 7, 4, 1, 8, 5, 2}}},
    {{{6, 3, 0, 7, 4, 1, 8, 5, 2}, {2, 1, 0, 5, 4, 3, 8, 7, 6}, {8, 5, 2, 7, 4, 1, 6, 3, 0}, {8, 7, 6, 5, 4, 3, 2, 1, 0}}},
    {{{2, 5, 8, 1, 4, 7, 0, 3, 6}, {6, 7, 8, 3, 4, 5, 0, 1, 2}, {0, 3, 6, 1, 4, 7, 2, 5, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}}},
    {{{8, 7, 6, 5, 4, 3, 2, 1, 0}, {8, 5, 2, 7, 4, 1, 6, 3, 0}, {6, 7, 8, 3, 4, 5, 0, 1, 2}, {2, 5, 8, 1, 4, 7, 0, 3, 6}}},
}};

bool Landscape(const DeviceRecord& r) { return r.settings.dm.dmOrientation == DMORIENT_LANDSCAPE; }
bool InMemory(const DeviceRecord& r) { return (r.flags & kFlagTwoUpInMemory) != 0; }
DWORD SheetIndex(const DeviceRecord& r) { return r.pagesStarted == 0 ? 0 : (r.pagesStarted - 1) / NupGroupSize(r); }
// The page's place on its sheet (from 0).
DWORD PlaceOnSheet(const DeviceRecord& r) { return r.pagesStarted == 0 ? 0 : (r.pagesStarted - 1) % NupGroupSize(r); }
DWORD RowsComposed(const DeviceRecord& r) { return (r.flags & kRowsComposedMask) >> kRowsComposedShift; }
void SetRowsComposed(DeviceRecord* r, DWORD rows) {
    r->flags = (r->flags & ~kRowsComposedMask) | (rows << kRowsComposedShift & kRowsComposedMask);
}

// Odd sheets whose duplex binding edge disagrees with the pages are turned by
// 180 degrees (and take the back tables); two-up's rule is the other way
// round, as its pages lie across the sheet. Booklet sides are never turned.
bool BackSheet(const DeviceRecord& r) {
    if (r.booklet || SheetIndex(r) % 2 == 0) return false;
    const SHORT duplex = r.settings.dm.dmDuplex;
    const bool landscape = Landscape(r);
    if (r.pagesPerSheet == 2)
        return (duplex == kDuplexLongEdge && !landscape) || (duplex == kDuplexShortEdge && landscape);
    return (duplex == kDuplexLongEdge && landscape) || (duplex == kDuplexShortEdge && !landscape);
}

// Four pages in the first order on a front sheet are composed a row at a
// time as soon as the row's pages are in.
bool RowByRow(const DeviceRecord& r) { return r.pagesPerSheet == 4 && r.nupOrder == 1 && !BackSheet(r); }

HFILE StoreOf(const DeviceRecord& r) {
    return r.nupFile == nullptr ? HFILE_ERROR : static_cast<HFILE>(reinterpret_cast<std::intptr_t>(r.nupFile));
}

bool SeekTo(HFILE f, DWORD offset) { return _llseek(f, static_cast<LONG>(offset), FILE_BEGIN) == static_cast<LONG>(offset); }

bool OpenStore(DeviceRecord* r) {
    if (r->nupFile != nullptr) return true;
    char folder[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    char path[MAX_PATH] = {};
    if (n == 0 || n >= MAX_PATH || GetTempFileNameA(folder, "pl", 0, path) == 0) return false;
    std::memcpy(r->nupPath, path, sizeof path);
    const HFILE f = _lcreat(path, 0);
    if (f == HFILE_ERROR) {
        DeleteFileA(path);
        r->nupPath[0] = 0;
        return false;
    }
    r->nupFile = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(f));
    return true;
}

// Half the period of the dashed border, in dots: dashes as long as the gaps.
DWORD DashHalf(const DeviceRecord& r) {
    const int dpi = ResolutionRowOfCode(static_cast<int>(r.resolutionCode)).xDpi;
    if (dpi >= 1200) return 64;
    if (dpi >= 360) return 32;
    return 16;
}

// The border's dot at position `phase` along its line.
bool BorderDot(const DeviceRecord& r, DWORD phase) {
    if (r.border == 1) return true;
    const DWORD half = DashHalf(r);
    return phase % (2 * half) < half;
}

void SetDot(BYTE* line, DWORD x) { line[x / 8] = static_cast<BYTE>(line[x / 8] | 0x80 >> (x % 8)); }

// A horizontal border over pixels [from, to) of a sheet line; dashes follow
// the pixel position, so that they line up along the whole sheet.
void HorizontalBorder(const DeviceRecord& r, BYTE* line, DWORD from, DWORD to) {
    for (DWORD x = from; x < to; ++x)
        if (BorderDot(r, x)) SetDot(line, x);
}

// A dot of a vertical border on sheet line `lineNo`: dashes follow the sheet
// line counter, so that they run on across bands and blocks.
void VerticalBorder(const DeviceRecord& r, BYTE* line, DWORD x, DWORD lineNo) {
    if (BorderDot(r, lineNo)) SetDot(line, x);
}

void StartSheetBlock(DeviceRecord* r) { r->sheetLinesFree = r->sheetLinesPerBlock; }

// The sheet's geometry from its first page's band: the sheet line holds one,
// two or three page widths, rounded up to whole 32-pixel words.
bool ComputeSheetGeometry(DeviceRecord* r, DWORD pageWidth) {
    const DWORD across = r->pagesPerSheet == 9 ? 3 : r->pagesPerSheet == 4 ? 2 : 1;
    const DWORD bits = (pageWidth * across + 31) / 32 * 32;
    if (bits == 0 || bits / 8 > kMaxBlockBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (r->sheetBuffer.size() != kSheetBufferSize) {
        try {
            r->sheetBuffer.assign(kSheetBufferSize, 0);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    r->sheetBytesPerLine = bits / 8;
    r->sheetLinesPerBlock = kMaxBlockBytes / r->sheetBytesPerLine;
    r->linesPerBlock = r->sheetLinesPerBlock;
    StartSheetBlock(r);
    r->flags |= kFlagNupGeometry;
    return true;
}

DWORD LinesInBlock(const DeviceRecord& r) { return r.sheetLinesPerBlock - r.sheetLinesFree; }

// The sheet line to fill next (zeroed: white), after a full block went out.
// Null when that block could not go out. The line's number on the sheet is
// the sheet lines done before the call.
BYTE* NextSheetLine(DeviceRecord* r) {
    if (r->sheetLinesFree == 0) {
        if (!OutputSheetBlock(r, r->sheetLinesPerBlock)) return nullptr;
        StartSheetBlock(r);
    }
    BYTE* line = r->sheetBuffer.data() + static_cast<size_t>(LinesInBlock(*r)) * r->sheetBytesPerLine;
    --r->sheetLinesFree;
    ++r->sheetLinesDone;
    return line;
}

// The last sheet line filled (still in the buffer: blocks go out only when
// the next line needs the room).
BYTE* LastSheetLine(DeviceRecord* r) {
    const DWORD lines = LinesInBlock(*r);
    if (lines == 0) return nullptr;
    return r->sheetBuffer.data() + static_cast<size_t>(lines - 1) * r->sheetBytesPerLine;
}

// Sends the lines the block holds; the next line starts a new block.
bool FinishSheetLines(DeviceRecord* r) {
    const DWORD lines = LinesInBlock(*r);
    if (lines > 0 && !OutputSheetBlock(r, lines)) return false;
    StartSheetBlock(r);
    return true;
}

// ---- two pages per sheet in memory ----------------------------------------

bool PlaceBandInMemory(DeviceRecord* r, const Band& band) {
    const DWORD copy = std::min(band.bytesPerLine, r->sheetBytesPerLine);
    const DWORD right = std::min((band.width + 7) / 8 * 8, r->sheetBytesPerLine * 8) - 1;
    for (DWORD y = 0; y < band.lines; ++y) {
        const bool sheetTop = r->sheetLinesDone == 0;
        const DWORD lineNo = r->sheetLinesDone;
        BYTE* line = NextSheetLine(r);
        if (line == nullptr) return false;
        std::memcpy(line, band.rows + static_cast<size_t>(y) * band.bytesPerLine, copy);
        if (r->border != 0) {
            VerticalBorder(*r, line, 0, lineNo);
            VerticalBorder(*r, line, right, lineNo);
            if (sheetTop) HorizontalBorder(*r, line, 0, right + 1);
        }
    }
    return true;
}

// ---- rows composed from the store ------------------------------------------

struct RowSlot {
    int page = kBlank;  // the sheet's page, or blank
    DWORD start = 0;    // first pixel on the sheet line
    DWORD width = 0;
    std::vector<BYTE> chunk;  // lines of the page read from the store
    DWORD chunkFirst = 0;
    DWORD chunkLines = 0;
};

// Reads lines [first, first + count) of the page's slot, as far as the slot
// has them; the others stay white.
bool ReadSlotLines(DeviceRecord* r, RowSlot& s, DWORD first, DWORD count) {
    const NupSlot& slot = r->nupSlots[s.page];
    s.chunkFirst = first;
    s.chunkLines = first < slot.lines ? std::min(count, slot.lines - first) : 0;
    const size_t bytes = static_cast<size_t>(s.chunkLines) * slot.bytesPerLine;
    s.chunk.resize(std::max<size_t>(bytes, 1));
    if (bytes == 0) return true;
    const HFILE f = StoreOf(*r);
    const DWORD offset = slot.fileOffset + first * slot.bytesPerLine;
    if (f == HFILE_ERROR || !SeekTo(f, offset) ||
        _hread(f, s.chunk.data(), static_cast<LONG>(bytes)) != static_cast<LONG>(bytes)) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_READ_FAULT);
        return false;
    }
    return true;
}

struct RowBorders {
    const Row* above = nullptr;  // the row above on the same side, if any
    bool lastRow = false;        // the side's last row: a bottom line
    bool fullWidthTop = false;   // a booklet side's line between its pages
};

// Places one row of slots (pages or blanks, `present` pages on the sheet) on
// the sheet lines, with its borders.
bool ComposeRow(DeviceRecord* r, const Row& row, DWORD present, const RowBorders& borders) {
    auto isPage = [&](int p) { return p != kBlank && static_cast<DWORD>(p) < present && r->nupSlots[p].lines > 0; };
    std::vector<RowSlot> slots(row.size());
    DWORD reference = r->nupSlots[0].width, lines = r->nupSlots[0].lines;
    for (int p : row)
        if (isPage(p)) reference = r->nupSlots[p].width;
    for (int p : row)
        if (isPage(p)) {
            lines = r->nupSlots[p].lines;
            break;
        }
    const DWORD sheetBits = r->sheetBytesPerLine * 8;
    DWORD at = 0;
    for (size_t i = 0; i < row.size(); ++i) {
        RowSlot& s = slots[i];
        s.page = isPage(row[i]) ? row[i] : kBlank;
        s.start = at;
        s.width = s.page != kBlank ? r->nupSlots[s.page].width : reference;
        s.width = std::min(s.width, sheetBits - std::min(at, sheetBits));
        at += s.width;
    }
    const DWORD end = at;
    const DWORD chunkLines = std::max<DWORD>(1, kReadChunkBytes / std::max<DWORD>(r->sheetBytesPerLine, 1));

    for (DWORD y = 0; y < lines; ++y) {
        const DWORD lineNo = r->sheetLinesDone;
        BYTE* line = NextSheetLine(r);
        if (line == nullptr) return false;
        for (RowSlot& s : slots) {
            if (s.page == kBlank) continue;
            if (y == 0 || y >= s.chunkFirst + chunkLines) {
                if (!ReadSlotLines(r, s, y, chunkLines)) return false;
            }
            if (y - s.chunkFirst < s.chunkLines)
                CopyBitsAt(line, s.start,
                           s.chunk.data() + static_cast<size_t>(y - s.chunkFirst) * r->nupSlots[s.page].bytesPerLine,
                           s.width);
        }
        if (r->border == 0) continue;
        if (y == 0) {
            if (borders.fullWidthTop) {
                HorizontalBorder(*r, line, 0, end);
            } else {
                for (size_t i = 0; i < slots.size(); ++i) {
                    const bool aboveHolds = borders.above != nullptr && i < borders.above->size() &&
                                            isPage((*borders.above)[i]);
                    if (slots[i].page != kBlank || aboveHolds)
                        HorizontalBorder(*r, line, slots[i].start, slots[i].start + slots[i].width);
                }
            }
        }
        for (size_t i = 0; i < slots.size(); ++i) {
            const bool follows = i > 0 && slots[i - 1].page != kBlank;
            if ((slots[i].page != kBlank || follows) && slots[i].start < sheetBits)
                VerticalBorder(*r, line, slots[i].start, lineNo);
        }
        if (!slots.empty() && slots.back().page != kBlank && end > 0) VerticalBorder(*r, line, end - 1, lineNo);
        if (y + 1 == lines && borders.lastRow)
            for (const RowSlot& s : slots)
                if (s.page != kBlank) HorizontalBorder(*r, line, s.start, s.start + s.width);
    }
    return true;
}

// The rows of a 4- or 9-page sheet from its order table.
std::vector<Row> TableRows(const DeviceRecord& r) {
    const std::vector<int> table = NupOrderTable(r.pagesPerSheet, Landscape(r), BackSheet(r), r.nupOrder);
    const size_t across = r.pagesPerSheet == 9 ? 3 : 2;
    std::vector<Row> rows;
    for (size_t i = 0; i < table.size(); i += across) rows.emplace_back(table.begin() + i, table.begin() + i + across);
    return rows;
}

// Composes rows [from, to) of a side with `present` pages on the sheet.
bool ComposeRows(DeviceRecord* r, const std::vector<Row>& rows, size_t from, size_t to, DWORD present,
                 bool booklet = false) {
    for (size_t i = from; i < to; ++i) {
        RowBorders b;
        b.above = i > 0 ? &rows[i - 1] : nullptr;
        b.lastRow = i + 1 == rows.size();
        b.fullWidthTop = booklet && i > 0;
        if (!ComposeRow(r, rows[i], present, b)) return false;
    }
    return true;
}

// Two pages per sheet through the store: the second page's lines, then the first's.
const std::vector<Row>& TwoUpRows() {
    static const std::vector<Row> rows{{1}, {0}};
    return rows;
}
// A booklet group's two sides: pages 4 and 1, then 2 and 3.
const std::vector<Row>& BookletSide(int side) {
    static const std::vector<Row> one{{3}, {0}}, two{{1}, {2}};
    return side == 0 ? one : two;
}

void CloseSheet(DeviceRecord* r) { r->flags &= ~(kFlagNupSheetState | kFlagNupGeometry); }

// Composes the rest of the open sheet with `present` pages in, the others
// blank. The booklet's first side is ended and its second begun.
bool ComposeSheet(DeviceRecord* r, DWORD present) {
    if (!(r->flags & kFlagNupGeometry)) return true;  // no band of the sheet arrived
    if (InMemory(*r)) {
        if (present < 2) {
            // The missing second page: white lines of the first page's height.
            const DWORD lines = r->nupSlots[0].lines;
            for (DWORD y = 0; y < lines; ++y)
                if (NextSheetLine(r) == nullptr) return false;
        }
        return FinishSheetLines(r);
    }
    if (r->booklet) {
        if (!ComposeRows(r, BookletSide(0), 0, 2, present, true) || !FinishSheetLines(r)) return false;
        if (!CloseOutputPage(r) || !OpenOutputPage(r)) return false;
        return ComposeRows(r, BookletSide(1), 0, 2, present, true) && FinishSheetLines(r);
    }
    if (r->pagesPerSheet == 2) return ComposeRows(r, TwoUpRows(), 0, 2, present) && FinishSheetLines(r);
    const std::vector<Row> rows = TableRows(*r);
    if (!ComposeRows(r, rows, RowsComposed(*r), rows.size(), present)) return false;
    SetRowsComposed(r, static_cast<DWORD>(rows.size()));
    return FinishSheetLines(r);
}

}  // namespace

DWORD NupGroupSize(const DeviceRecord& r) { return r.booklet ? 4 : std::max<DWORD>(r.pagesPerSheet, 1); }

std::vector<int> NupOrderTable(DWORD pages, bool landscape, bool back, DWORD order) {
    const size_t which = back ? (landscape ? 2 : 3) : (landscape ? 1 : 0);
    const size_t o = order >= 1 && order <= 4 ? order - 1 : 0;
    if (pages == 9) return {kNine[which][o].begin(), kNine[which][o].end()};
    return {kFour[which][o].begin(), kFour[which][o].end()};
}

void CopyBitsAt(BYTE* target, DWORD at, const BYTE* source, DWORD bits) {
    if (bits == 0) return;
    BYTE* t = target + at / 8;
    const DWORD shift = at % 8;
    const DWORD whole = bits / 8;
    if (shift == 0) {
        std::memcpy(t, source, whole);
    } else {
        const BYTE low = static_cast<BYTE>(0xFF >> shift);
        for (DWORD i = 0; i < whole; ++i) {
            const BYTE b = source[i];
            t[i] = static_cast<BYTE>((t[i] & ~low) | (b >> shift));
            t[i + 1] = static_cast<BYTE>((t[i + 1] & low) | (b << (8 - shift)));
        }
    }
    for (DWORD k = whole * 8; k < bits; ++k) {
        const DWORD x = at + k;
        const BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
        if (source[k / 8] & (0x80 >> (k % 8)))
            target[x / 8] = static_cast<BYTE>(target[x / 8] | mask);
        else
            target[x / 8] = static_cast<BYTE>(target[x / 8] & ~mask);
    }
}

bool NupPageStart(DeviceRecord* r, bool* opens) {
    *opens = false;
    if (r->booklet) r->booklet = Landscape(*r) ? 3 : 2;
    const DWORD s = PlaceOnSheet(*r);
    const bool memory = r->pagesPerSheet == 2 && !r->booklet && (r->nupOrder == 1 || r->nupOrder == 2) &&
                        !(r->settings.dm.dmDuplex == kDuplexShortEdge && SheetIndex(*r) % 2 == 1);
    if (memory) r->flags |= kFlagTwoUpInMemory;
    if (BackSheet(*r)) r->flags |= kFlagTurned180;
    if (s > 0) {
        if (!memory) {
            const NupSlot& previous = r->nupSlots[s - 1];
            r->nupSlots[s].fileOffset = previous.fileOffset + previous.lines * previous.bytesPerLine;
        }
        return true;
    }
    if (!memory && !OpenStore(r)) return false;
    std::fill(std::begin(r->nupSlots), std::end(r->nupSlots), NupSlot{});
    CloseSheet(r);
    r->flags |= kSheetOpen;
    r->sheetLinesDone = 0;
    *opens = true;
    return true;
}

bool NupBand(DeviceRecord* r, const Band& band) {
    if (band.lines == 0) return true;
    const bool memory = InMemory(*r);
    NupSlot& slot = r->nupSlots[memory ? 0 : PlaceOnSheet(*r)];
    if (slot.lines == 0) {
        slot.width = band.width;
        slot.bytesPerLine = band.bytesPerLine;
    } else if (slot.bytesPerLine != band.bytesPerLine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!(r->flags & kFlagNupGeometry) && !ComputeSheetGeometry(r, band.width)) return false;
    if (memory) {
        slot.lines += band.lines;
        return PlaceBandInMemory(r, band);
    }
    const HFILE f = StoreOf(*r);
    const DWORD bytes = band.lines * band.bytesPerLine;
    if (f == HFILE_ERROR || !SeekTo(f, slot.fileOffset + slot.lines * slot.bytesPerLine) ||
        _hwrite(f, reinterpret_cast<LPCSTR>(band.rows), static_cast<LONG>(bytes)) != static_cast<LONG>(bytes)) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    slot.lines += band.lines;
    return true;
}

bool NupPageEnd(DeviceRecord* r, bool* complete) {
    *complete = false;
    const DWORD present = PlaceOnSheet(*r) + 1;
    if (InMemory(*r) && r->border != 0 && (r->flags & kFlagNupGeometry)) {
        // One line closes every page; the box's right edge as its side lines.
        if (BYTE* line = LastSheetLine(r)) {
            const DWORD right = std::min((r->nupSlots[0].width + 7) / 8 * 8, r->sheetBytesPerLine * 8);
            HorizontalBorder(*r, line, 0, right);
        }
    }
    if (RowByRow(*r) && present < 4) {
        const std::vector<Row> rows = TableRows(*r);
        DWORD done = RowsComposed(*r);
        while (done < rows.size() &&
               std::all_of(rows[done].begin(), rows[done].end(), [&](int p) { return static_cast<DWORD>(p) < present; })) {
            if (!ComposeRows(r, rows, done, done + 1, present)) return false;
            SetRowsComposed(r, ++done);
        }
        return true;
    }
    if (present < NupGroupSize(*r)) return true;
    if (!ComposeSheet(r, present)) return false;
    CloseSheet(r);
    *complete = true;
    return true;
}

bool FlushNupSheet(DeviceRecord* r) {
    bool ok = true;
    if ((r->flags & kSheetOpen) && !(r->flags & kFlagAborted)) {
        const DWORD present = r->pagesStarted % NupGroupSize(*r);
        ok = (present == 0 || ComposeSheet(r, present)) && CloseOutputPage(r);
        CloseSheet(r);
        if (!ok) AbortJob(r);
    }
    CloseNupStore(r);
    return ok;
}

bool OutputSheetBlock(DeviceRecord* r, DWORD lines) {
    if (lines == 0) return true;
    const DWORD bpl = r->sheetBytesPerLine;
    const Band band{bpl * 8, lines, bpl, r->sheetBuffer.data(), static_cast<DWORD>(r->sheetBuffer.size())};
    const LONG sent = r->spooling ? SpoolBandData(r, band) : WriteBandData(r, band);
    std::memset(r->sheetBuffer.data(), 0, static_cast<size_t>(lines) * bpl);
    return sent == TRUE;
}

void CloseNupStore(DeviceRecord* r) {
    r->sheetBuffer = {};
    r->flags &= ~(kFlagNupSheetState | kFlagNupGeometry);
    if (r->nupFile != nullptr) {
        _lclose(StoreOf(*r));
        r->nupFile = nullptr;
    }
    if (r->nupPath[0] != 0) {
        DeleteFileA(r->nupPath);
        r->nupPath[0] = 0;
    }
}

}  // namespace render
