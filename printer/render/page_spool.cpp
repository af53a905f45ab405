#include "page_spool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"

namespace render {

namespace {

static_assert(sizeof(Geometry) == 60, "the page record holds the geometry in 60 bytes");

// A block of the page index: 500 entries, chained from the newest block to
// the oldest.
struct IndexBlock {
    IndexBlock* next = nullptr;  // the previous (older) block
    DWORD count = 0;
    SpoolEntry entries[kSpoolIndexEntries] = {};
};

// What the record's index pointer leads to: the chain and what the replay
// needs to know of the file.
struct SpoolIndex {
    IndexBlock* newest = nullptr;
    DWORD pages = 0;
    DWORD largestBlock = 0;  // the replay's read buffer holds any block
    DWORD fileEnd = 0;
};

std::atomic<int> g_failIndexBlock{0};

SpoolIndex* IndexOf(const DeviceRecord& r) { return static_cast<SpoolIndex*>(r.spoolIndex); }

HFILE FileOf(const DeviceRecord& r) {
    return r.spoolFile == nullptr ? HFILE_ERROR : static_cast<HFILE>(reinterpret_cast<std::intptr_t>(r.spoolFile));
}

IndexBlock* NewIndexBlock(IndexBlock* older) {
    int n = g_failIndexBlock.load();
    while (n > 0)
        if (g_failIndexBlock.compare_exchange_weak(n, n - 1)) return nullptr;
    IndexBlock* block = new (std::nothrow) IndexBlock;
    if (block != nullptr) block->next = older;
    return block;
}

// The index entry of page p (from 0): entry p mod 500 of block p div 500
// counted from the oldest.
SpoolEntry* EntryOf(const DeviceRecord& r, DWORD page) {
    const SpoolIndex* index = IndexOf(r);
    if (index == nullptr || page >= index->pages) return nullptr;
    const DWORD blocks = (index->pages + kSpoolIndexEntries - 1) / kSpoolIndexEntries;
    IndexBlock* block = index->newest;
    for (DWORD b = blocks - 1; b > page / kSpoolIndexEntries && block != nullptr; --b) block = block->next;
    return block == nullptr ? nullptr : &block->entries[page % kSpoolIndexEntries];
}

void PutU32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
DWORD GetU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

bool WriteAll(HFILE f, const void* bytes, DWORD count) {
    return _hwrite(f, static_cast<LPCSTR>(bytes), static_cast<LONG>(count)) == static_cast<LONG>(count);
}
bool ReadAll(HFILE f, void* bytes, DWORD count) {
    return _hread(f, bytes, static_cast<LONG>(count)) == static_cast<LONG>(count);
}
bool SeekTo(HFILE f, DWORD offset) { return _llseek(f, static_cast<LONG>(offset), FILE_BEGIN) == static_cast<LONG>(offset); }

// The page record of the current page (the dot count kept in the reserved
// bytes at offset 68, so that a replayed page reports its own).
void BuildPageRecord(const DeviceRecord& r, BYTE* rec) {
    std::memset(rec, 0, kSpoolPageRecordSize);
    PutU32(rec, r.resolutionCode);
    std::memcpy(rec + 4, &r.geometry, sizeof(Geometry));
    PutU32(rec + 64, r.bandLayout & 0xFF);
    PutU32(rec + 68, PageDotCount());
    const WORD tray = static_cast<WORD>(r.deviceTray);
    rec[72] = static_cast<BYTE>(tray);
    rec[73] = static_cast<BYTE>(tray >> 8);
    PutU32(rec + 76, r.spoolWidthBits);
    PutU32(rec + 80, r.spoolLines);
}

// Puts a page record's geometry and codes into the record; its dot count.
DWORD TakePageRecord(DeviceRecord* r, const BYTE* rec) {
    r->resolutionCode = GetU32(rec);
    std::memcpy(&r->geometry, rec + 4, sizeof(Geometry));
    r->bandLayout = (r->bandLayout & ~0xFFu) | (GetU32(rec + 64) & 0xFF);
    r->deviceTray = static_cast<SHORT>(static_cast<WORD>(rec[72] | rec[73] << 8));
    r->spoolWidthBits = GetU32(rec + 76);
    r->spoolLines = GetU32(rec + 80);
    return GetU32(rec + 68);
}

// Whether a page record can be one this driver wrote: every raster size it
// declares fits the 16 bits a band header carries. A damaged or altered spool
// file could otherwise make the replay send a page of its own invention (a
// blank page of 2^31 lines never ends).
bool PageRecordFits(const BYTE* rec) {
    Geometry g;
    std::memcpy(&g, rec + 4, sizeof g);
    constexpr LONG kMostLines = 0xFFFF;
    for (LONG size : {g.unscaledWidth, g.unscaledHeight, g.printableWidth, g.printableHeight})
        if (size > kMostLines) return false;
    // The spooled width is rounded up to 32 dots.
    return GetU32(rec + 76) <= kMostLines + 1 && GetU32(rec + 80) <= kMostLines;
}

bool ReadPageRecord(DeviceRecord* r, const SpoolEntry& entry, BYTE* rec) {
    const HFILE f = FileOf(*r);
    if (f == HFILE_ERROR || entry.length < kSpoolPageRecordSize + kSpoolBlockRecordSize || !SeekTo(f, entry.offset) ||
        !ReadAll(f, rec, kSpoolPageRecordSize))
        return false;
    if (!PageRecordFits(rec)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// Sends the block records of a page whose record was just read, up to its
// end record. False on a read error, a block that does not fit the page's
// data, or a record of neither kind.
bool SendSpooledBlocks(DeviceRecord* r, const SpoolEntry& entry, std::vector<BYTE>& buffer) {
    const HFILE f = FileOf(*r);
    const DWORD end = entry.offset + entry.length;
    DWORD at = entry.offset + kSpoolPageRecordSize;
    for (;;) {
        BYTE rec[kSpoolBlockRecordSize];
        if (end - at < kSpoolBlockRecordSize || !ReadAll(f, rec, sizeof rec)) return false;
        at += kSpoolBlockRecordSize;
        const DWORD first = GetU32(rec);
        if (first == kSpoolEndMark) return true;
        if ((first & kSpoolBlockMarker) == 0) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        const DWORD lines = first & ~kSpoolBlockMarker;
        const DWORD width = GetU32(rec + 12);
        const DWORD length = GetU32(rec + 16);
        if (length == 0 || length > buffer.size() || length > end - at) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        if (!ReadAll(f, buffer.data(), length)) return false;
        at += length;
        if (!WriteSpooledBlock(r, buffer.data(), length, width, lines)) return false;
    }
}

// Values below 1 count as 1 in the replay's loops.
DWORD AtLeastOne(DWORD v) { return std::max<DWORD>(v, 1); }

}  // namespace

BOOL OpenPageSpool(DeviceRecord* r) {
    if (r->spoolIndex != nullptr) return TRUE;
    auto* index = new (std::nothrow) SpoolIndex;
    if (index == nullptr || (index->newest = NewIndexBlock(nullptr)) == nullptr) {
        delete index;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    r->spoolIndex = index;
    char folder[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    char path[MAX_PATH] = {};
    if (n == 0 || n >= MAX_PATH || GetTempFileNameA(folder, "pl", 0, path) == 0) {
        ClosePageSpool(r);
        return FALSE;
    }
    std::memcpy(r->spoolPath, path, sizeof path);
    const HFILE f = _lcreat(path, 0);
    if (f == HFILE_ERROR) {
        // GetTempFileNameA made the name's file: it goes with the failed spool.
        ClosePageSpool(r);
        return FALSE;
    }
    r->spoolFile = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(f));
    return TRUE;
}

BOOL BeginSpooledPage(DeviceRecord* r) {
    SpoolIndex* index = IndexOf(*r);
    const HFILE f = FileOf(*r);
    if (index == nullptr || f == HFILE_ERROR) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (index->newest->count == kSpoolIndexEntries) {
        // Without memory for the entry the page cannot be replayed: the job fails.
        IndexBlock* block = NewIndexBlock(index->newest);
        if (block == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        index->newest = block;
    }
    // The page record's place is skipped; it is written when the page ends.
    const DWORD start = index->fileEnd;
    if (!SeekTo(f, start + kSpoolPageRecordSize)) return FALSE;
    index->newest->entries[index->newest->count++] = {start, 0};
    ++index->pages;
    r->blocksWritten = 0;
    r->linesWritten = 0;
    r->linesSpooled = 0;
    r->spoolWidthBits = 0;
    r->spoolLines = 0;
    SetPageDotCount(0);
    return TRUE;
}

LONG SpoolBandData(DeviceRecord* r, const Band& band) {
    const HFILE f = FileOf(*r);
    if (f == HFILE_ERROR || IndexOf(*r) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CompressBand(r, band, [f](DeviceRecord* record, const CompressedBlock& b) {
        BYTE rec[kSpoolBlockRecordSize];
        PutU32(rec, b.lines | kSpoolBlockMarker);
        PutU32(rec + 4, 0);
        PutU32(rec + 8, record->linesWritten);
        PutU32(rec + 12, b.padded);
        PutU32(rec + 16, b.length);
        if (!WriteAll(f, rec, sizeof rec) || !WriteAll(f, b.bytes, b.length)) return false;
        SpoolIndex* index = IndexOf(*record);
        index->largestBlock = std::max(index->largestBlock, b.length);
        record->linesSpooled = record->linesWritten + b.lines;
        // The lines actually spooled: at 1200 dpi with the page's extension.
        record->spoolWidthBits = (b.rasterWidth + 31) / 32 * 32;
        record->spoolLines = record->linesSpooled;
        return true;
    });
}

BOOL EndSpooledPage(DeviceRecord* r) {
    SpoolIndex* index = IndexOf(*r);
    const HFILE f = FileOf(*r);
    if (index == nullptr || f == HFILE_ERROR || index->pages == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SpoolEntry& entry = index->newest->entries[index->newest->count - 1];
    const LONG end = _llseek(f, 0, FILE_END);
    BYTE endRecord[kSpoolBlockRecordSize] = {};
    for (int i = 0; i < 4; ++i) PutU32(endRecord + 4 * i, kSpoolEndMark);
    BYTE pageRecord[kSpoolPageRecordSize];
    BuildPageRecord(*r, pageRecord);
    // A page that had no bands still has its place skipped: the end record
    // follows it.
    const DWORD endAt = std::max<DWORD>(static_cast<DWORD>(std::max<LONG>(end, 0)), entry.offset + kSpoolPageRecordSize);
    if (end < 0 || !SeekTo(f, endAt) || !WriteAll(f, endRecord, sizeof endRecord) || !SeekTo(f, entry.offset) ||
        !WriteAll(f, pageRecord, sizeof pageRecord))
        return FALSE;
    index->fileEnd = endAt + kSpoolBlockRecordSize;
    entry.length = index->fileEnd - entry.offset;
    return SeekTo(f, index->fileEnd) ? TRUE : FALSE;
}

BOOL ReplayPage(DeviceRecord* r, DWORD entry, DWORD copies) {
    const SpoolEntry* e = EntryOf(*r, entry);
    BYTE rec[kSpoolPageRecordSize];
    if (e == nullptr || e->length == 0 || !ReadPageRecord(r, *e, rec)) return FALSE;
    const DWORD dots = TakePageRecord(r, rec);
    r->copies = copies;
    r->blocksWritten = 0;
    r->pageSum = 0;
    if (!WritePageHeader(r)) return FALSE;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(AtLeastOne(IndexOf(*r)->largestBlock));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The header is out: whatever fails now, the caller's abort closes the page.
    if (!SendSpooledBlocks(r, *e, buffer)) return FALSE;
    SetPageDotCount(dots);
    return WritePageTrailer(r);
}

BOOL ReplayBlankPage(DeviceRecord* r, DWORD copies) {
    const SpoolEntry* e = EntryOf(*r, 0);
    BYTE rec[kSpoolPageRecordSize];
    if (e == nullptr || e->length == 0 || !ReadPageRecord(r, *e, rec)) return FALSE;
    TakePageRecord(r, rec);
    r->copies = copies;
    return WriteBlankPage(r);
}

std::vector<ReplayStep> ReplayOrder(DWORD pages, DWORD copies, bool collate, bool reverse, SHORT duplex) {
    std::vector<ReplayStep> steps;
    if (pages == 0) return steps;
    // a: copies in each page's header; n: sets; b: repeats of a duplex pair.
    DWORD a = collate ? 1 : copies;
    const DWORD n = collate ? copies : 1;
    DWORD b = 1;
    const bool pairs = duplex == kDuplexLongEdge || duplex == kDuplexShortEdge;
    if (pairs) {
        b = a;
        a = 1;
    }
    const DWORD even = pages + (pages & 1);
    auto put = [&](DWORD page) { steps.push_back({page, a}); };
    if (duplex == kDuplexManual) {
        auto odd = [&] {
            for (DWORD p = 1; p <= pages; p += 2)
                for (DWORD k = 0; k < AtLeastOne(b); ++k) put(p);
        };
        auto evens = [&] {
            for (DWORD p = even; p >= 2; p -= 2)
                for (DWORD k = 0; k < AtLeastOne(b); ++k) put(p);
        };
        for (DWORD s = 0; s < AtLeastOne(n); ++s) reverse ? evens() : odd();
        steps.push_back({0, 0});
        for (DWORD s = 0; s < AtLeastOne(n); ++s) reverse ? odd() : evens();
        return steps;
    }
    for (DWORD s = 0; s < AtLeastOne(n); ++s) {
        if (pairs) {
            if (!reverse) {
                for (DWORD p = 1; p < even; p += 2)
                    for (DWORD k = 0; k < AtLeastOne(b); ++k) put(p), put(p + 1);
            } else {
                for (DWORD p = even; p >= 2; p -= 2)
                    for (DWORD k = 0; k < AtLeastOne(b); ++k) put(p), put(p - 1);
            }
        } else if (!reverse) {
            for (DWORD p = 1; p <= pages; ++p)
                for (DWORD k = 0; k < AtLeastOne(b); ++k) put(p);
        } else {
            for (DWORD p = pages; p >= 1; --p)
                for (DWORD k = 0; k < AtLeastOne(b); ++k) put(p);
        }
    }
    return steps;
}

BOOL ReplaySpooledPages(DeviceRecord* r) {
    const DWORD pages = SpooledPageCount(*r);
    if (pages == 0) return TRUE;
    const auto steps = ReplayOrder(pages, r->copies, r->collate != 0, r->reverseOrder != 0, r->settings.dm.dmDuplex);
    r->sidesOutput = 0;
    for (const ReplayStep& step : steps) {
        BOOL ok = FALSE;
        if (step.page == 0) {
            ok = WriteDuplexPause(r);
        } else {
            r->sidesOutput = step.page;
            ok = step.page > pages ? ReplayBlankPage(r, step.copies) : ReplayPage(r, step.page - 1, step.copies);
        }
        if (!ok) return FALSE;
    }
    return TRUE;
}

void ClosePageSpool(DeviceRecord* r) {
    if (SpoolIndex* index = IndexOf(*r); index != nullptr) {
        for (IndexBlock* block = index->newest; block != nullptr;) {
            IndexBlock* older = block->next;
            delete block;
            block = older;
        }
        delete index;
        r->spoolIndex = nullptr;
    }
    if (const HFILE f = FileOf(*r); f != HFILE_ERROR) _lclose(f);
    r->spoolFile = nullptr;
    if (r->spoolPath[0] != 0) DeleteFileA(r->spoolPath);
    r->spoolPath[0] = 0;
}

DWORD SpooledPageCount(const DeviceRecord& r) {
    const SpoolIndex* index = IndexOf(r);
    return index == nullptr ? 0 : index->pages;
}

SpoolEntry SpooledPage(const DeviceRecord& r, DWORD entry) {
    const SpoolEntry* e = EntryOf(r, entry);
    return e == nullptr ? SpoolEntry{} : *e;
}

}  // namespace render

namespace render::test {

void FailIndexBlock(int count) { render::g_failIndexBlock = count; }

}  // namespace render::test
