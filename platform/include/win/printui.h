// The sheet context through which a printer interface library asks a
// driver's settings pages library for its property-sheet pages, and the
// custom paper record exchanged with the caller's custom paper store.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

struct PROPSHEETPAGEW;

// A custom paper. The enumerate function delivers records of the first 76
// bytes (kCustomPaperRecordSize); `link` belongs to the pages library.
struct CUSTOM_PAPER {
    WCHAR name[32];  // zero-terminated
    DWORD width;     // micrometres
    DWORD length;    // micrometres
    WORD passBack;   // passed back as the caller gave it; 0 in new records
    SHORT paperId;   // the dmPaperSize code the caller gives the paper
    LONG link;       // index of the next entry, -1 last, -2 free slot, -3 listed in the open dialog
};
static_assert(sizeof(CUSTOM_PAPER) == 80);
inline constexpr DWORD kCustomPaperRecordSize = 76;

struct UI_SHEET_CONTEXT;

using UiCommitFunction = void(WINAPI*)(UI_SHEET_CONTEXT* context);
// (paper handle, buffer or null, buffer size in bytes, out bytes needed, out count).
using UiCustomPaperEnumerate = BOOL(WINAPI*)(HANDLE paper, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count);
// (paper handle, record, out paper id): nonzero when added.
using UiCustomPaperAdd = BOOL(WINAPI*)(HANDLE paper, const CUSTOM_PAPER* record, SHORT* paperId);
using UiCustomPaperChange = BOOL(WINAPI*)(HANDLE paper, const CUSTOM_PAPER* record);
// (add-page handle, 1, page record, 0): nonzero when the page was added.
using UiAddPageFunction = BOOL(WINAPI*)(HANDLE handle, DWORD one, PROPSHEETPAGEW* page, LPARAM zero);

// Apply states.
inline constexpr LONG kApplyNone = 0;     // nothing to take (reset on cancel)
inline constexpr LONG kApplyOk = 1;       // OK pressed: commit when the last page goes away
inline constexpr LONG kApplyApplied = 2;  // applied: committed at once

// Flags.
inline constexpr DWORD kSheetDeviceOnly = 0x400;  // add only the Device page

struct UI_SHEET_CONTEXT {
    void* settings;  // the caller's DEVMODEW followed by the driver's private part; edited in place
    UiCommitFunction commit;
    LONG applyState;
    UiCustomPaperEnumerate enumeratePapers;
    UiCustomPaperAdd addPaper;
    UiCustomPaperChange deletePaper;
    UiCustomPaperChange replacePaper;
    LONG pageCount;      // the library's pages that exist, kept by its page callback
    void* libraryState;  // written by the library
    UiAddPageFunction addPage;
    HANDLE addPageHandle;
    DWORD flags;
    HANDLE paperHandle;  // first argument of the custom paper functions
    void* caller;        // the caller's own
};

// The export of a settings pages library: 1 pages added, 0 failure, -1
// without its companion resource library.
using UiPropSheetsFunction = LONG(WINAPI*)(UI_SHEET_CONTEXT* context);

PLAT_API_END
