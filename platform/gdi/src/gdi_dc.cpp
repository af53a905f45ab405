// Device contexts: a printer DC loads its queue's driver in the calling
// process and drives it through documents, pages and bands; a memory DC
// draws with the engine on the DIB section it selects.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "gdi_dc_internal.h"
#include "gdi_raster.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/spooler.h"
#include "win/testing/gdi_dc.h"

namespace plat::dc {

namespace {

// The handle table behind HDC values. The mutex guards only the map and the counter; a Dc's own
// fields have no lock here. Handles count up by 4 from 0x30000000 (the second DC gets 0x30000004)
// and this code does not hand a deleted one out again, so a stale HDC fails in FindDc rather than
// reaching a newer DC.
struct Dcs {
    std::mutex mutex;
    std::map<std::uintptr_t, DcPtr> table;
    std::uintptr_t next = 0x30000000;
};
Dcs& TheDcs() {
    // Allocated once and not freed, so the table can still be used while static objects are being
    // destroyed at exit.
    static Dcs* d = new Dcs;
    return *d;
}

HDC InsertDc(DcPtr dc) {
    Dcs& d = TheDcs();
    std::lock_guard lock(d.mutex);
    const auto id = d.next;
    d.next += 4;
    d.table.emplace(id, std::move(dc));
    return reinterpret_cast<HDC>(id);
}

using EnablePDEVFn = DHPDEV(WINAPI*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR,
                                     HANDLE);
using CompletePDEVFn = void(WINAPI*)(DHPDEV, HDEV);
using PdevFn = void(WINAPI*)(DHPDEV);
using EnableSurfaceFn = HSURF(WINAPI*)(DHPDEV);
using ResetPDEVFn = BOOL(WINAPI*)(DHPDEV, DHPDEV);
using StartDocFn = BOOL(WINAPI*)(SURFOBJ*, LPWSTR, DWORD);
using EndDocFn = BOOL(WINAPI*)(SURFOBJ*, FLONG);
using SurfaceFn = BOOL(WINAPI*)(SURFOBJ*);
using BandFn = BOOL(WINAPI*)(SURFOBJ*, POINTL*);
using PerBandFn = BOOL(WINAPI*)(SURFOBJ*, PERBANDINFO*);
using EscapeFn = ULONG(WINAPI*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
using QueryDriverInfoFn = BOOL(WINAPI*)(DWORD, PVOID, DWORD, PDWORD);
using EnableDriverFn = BOOL(WINAPI*)(ULONG, ULONG, DRVENABLEDATA*);

constexpr ULONG kPatternCount = 6;
// The escape number under which StartDocW passes the DC's own handle to the driver.
constexpr ULONG kEscapeMarkContext = 6001;

// Builds the driver's record and surface for the settings; false leaves
// nothing behind.
// The queue's default settings record, in `buffer`; null when it has none.
const DEVMODEW* QueueSettings(HANDLE printer, std::vector<BYTE>& buffer) {
    // First call asks only for the size; a result smaller than the fixed structure means the query
    // failed.
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return nullptr;
    buffer.assign(needed, 0);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return nullptr;
    // The returned pointer leads into `buffer`, so the caller must keep that vector alive and
    // unchanged for as long as it reads the record. A record with dmSize below 72 counts as none.
    const DEVMODEW* record = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDevMode;
    return record != nullptr && record->dmSize >= 72 ? record : nullptr;
}

// Brings the driver up in the order the driver interface demands: DrvEnablePDEV, DrvCompletePDEV,
// then DrvEnableSurface. The results go into `d` only once the surface is locked, so after a
// failure its pdev, surface and so are as they were. ResetDCW relies on this when it builds a
// second record beside a live one.
bool EnableDevice(PrinterDevice& d, const DEVMODEW* devmode) {
    auto enable = d.driver.Get<EnablePDEVFn>(INDEX_DrvEnablePDEV);
    auto complete = d.driver.Get<CompletePDEVFn>(INDEX_DrvCompletePDEV);
    auto surface = d.driver.Get<EnableSurfaceFn>(INDEX_DrvEnableSurface);
    auto disable = d.driver.Get<PdevFn>(INDEX_DrvDisablePDEV);
    // These four are required because without any of them a device could be neither built nor
    // taken down again; DrvDisableSurface is optional and tested where it is used.
    if (!enable || !complete || !surface || !disable) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    std::vector<BYTE> copy;
    DEVMODEW* dm = nullptr;
    // Without a record of the caller's the queue's own default settings
    // apply, as the spooler keeps them (SetPrinter level 2).
    std::vector<BYTE> queueRecord;
    if (devmode == nullptr) devmode = QueueSettings(d.printer, queueRecord);
    if (devmode != nullptr) {
        // The driver receives a writable pointer, so it works on a copy, which includes the
        // dmDriverExtra private bytes that follow the public part. With neither a caller's record
        // nor a queue default, `dm` stays null.
        copy.assign(reinterpret_cast<const BYTE*>(devmode),
                    reinterpret_cast<const BYTE*>(devmode) + std::max<size_t>(sizeof(DEVMODEW), devmode->dmSize + devmode->dmDriverExtra));
        dm = reinterpret_cast<DEVMODEW*>(copy.data());
    }
    HSURF patterns[kPatternCount] = {};
    GDIINFO gdi{};
    DEVINFO info{};
    DHPDEV pdev = enable(dm, nullptr, kPatternCount, patterns, sizeof gdi, reinterpret_cast<ULONG*>(&gdi), sizeof info,
                         &info, d.hdev, d.queue.data(), d.printer);
    if (pdev == nullptr) return false;
    // The driver learns the engine's handle for the device here, before it is asked for a surface.
    complete(pdev, d.hdev);
    HSURF s = surface(pdev);
    SURFOBJ* so = s != nullptr ? EngLockSurface(s) : nullptr;
    // The surface was refused or could not be locked: undo what was enabled, surface before
    // device, so the driver keeps no record that nobody owns.
    if (so == nullptr) {
        if (auto off = d.driver.Get<PdevFn>(INDEX_DrvDisableSurface)) off(pdev);
        disable(pdev);
        return false;
    }
    // Most later driver entries receive only the SURFOBJ and find their device through dhpdev, so
    // these two fields must be set before any page or drawing call.
    so->dhpdev = pdev;
    so->hdev = d.hdev;
    d.pdev = pdev;
    d.surface = s;
    d.so = so;
    d.gdi = gdi;
    d.devinfo = info;
    // Decides how pages travel from here on: a banding surface has its commands journaled by Run
    // and replayed by ReplayBands, any other is drawn on directly and sent by DrvSendPage.
    d.banding = QuerySurface(s).banding;
    SetDeviceHalftone(d.hdev, HalftoneCellsOf(gdi));
    return true;
}

// Takes the device down in reverse order of EnableDevice. The surface is unlocked first because
// the driver deletes it in DrvDisableSurface. Null checks and the cleared pointers make this
// harmless on a record that was not fully enabled or is already disabled. The module must still be
// loaded, since both entries live in it.
void DisableDevice(PrinterDevice& d) {
    if (d.so != nullptr) EngUnlockSurface(d.so);
    if (d.pdev != nullptr) {
        if (auto off = d.driver.Get<PdevFn>(INDEX_DrvDisableSurface)) off(d.pdev);
        if (auto off = d.driver.Get<PdevFn>(INDEX_DrvDisablePDEV)) off(d.pdev);
    }
    d.so = nullptr;
    d.pdev = nullptr;
    d.surface = nullptr;
}

// Finds the queue's driver file, loads it into this process and copies its entry points into
// d.driver.functions, indexed by their INDEX_Drv number. On failure no module stays loaded, and
// the caller can read the reason from GetLastError.
bool LoadDriver(PrinterDevice& d) {
    DWORD needed = 0;
    GetPrinterDriverW(d.printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(d.printer, nullptr, 2, buffer.data(), needed, &needed)) return false;
    // The strings of DRIVER_INFO_2W lie inside `buffer`, so the path is converted while the buffer
    // is still alive.
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    const std::string path = WideToAnsi(info->pDriverPath != nullptr ? info->pDriverPath : u"");
    d.driver.module = LoadLibraryA(path.c_str());
    if (d.driver.module == nullptr) return false;
    auto query = reinterpret_cast<QueryDriverInfoFn>(GetProcAddress(d.driver.module, "DrvQueryDriverInfo"));
    auto enable = reinterpret_cast<EnableDriverFn>(GetProcAddress(d.driver.module, "DrvEnableDriver"));
    DWORD mode = 0, size = 0;
    DRVENABLEDATA data{};
    // The driver must say it runs in user mode.
    if (query == nullptr || enable == nullptr || !query(DRVQUERY_USERMODE, &mode, sizeof mode, &size) || mode != 1 ||
        !enable(DDI_DRIVER_VERSION_SP3, sizeof data, &data) || data.pdrvfn == nullptr) {
        // An error the driver set itself is more telling and is kept; the general code fills in
        // only when there is none.
        if (GetLastError() == 0) SetLastError(ERROR_BAD_DRIVER_LEVEL);
        FreeLibrary(d.driver.module);
        // Cleared so that ReleaseDevice, which runs after a failed load, does not free the module
        // a second time.
        d.driver.module = nullptr;
        return false;
    }
    for (ULONG i = 0; i < data.c; ++i) d.driver.functions[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
    return true;
}

// Gives back everything a printer DC holds, and also copes with a record whose LoadDriver or
// EnableDevice failed. Order matters: DisableDevice calls into the driver, so it must come before
// FreeLibrary, and the printer handle is closed last. The halftone, job and abort entries are
// keyed by hdev, which is the address of the record; left behind, they could be picked up by a
// later device at the same address.
void ReleaseDevice(PrinterDevice& d) {
    DisableDevice(d);
    ForgetDeviceHalftone(d.hdev);
    SetDeviceJob(d.hdev, nullptr);
    SetDeviceAborted(d.hdev, false);
    if (d.driver.module != nullptr) FreeLibrary(d.driver.module);
    if (d.printer != nullptr) ClosePrinter(d.printer);
    d.driver = {};
    d.printer = nullptr;
}

// Replays the page's journal band by band until the driver answers (-1, -1).
bool ReplayBands(PrinterDevice& d) {
    auto start = d.driver.Get<BandFn>(INDEX_DrvStartBanding);
    auto next = d.driver.Get<BandFn>(INDEX_DrvNextBand);
    auto query = d.driver.Get<PerBandFn>(INDEX_DrvQueryPerBandInfo);
    // A banding surface cannot be printed without both entries, while DrvQueryPerBandInfo may be
    // missing; then every band has the size of the surface.
    if (!start || !next) return false;
    POINTL origin{};
    if (!start(d.so, &origin)) return false;
    // The driver chooses the origins. For a page 3000 high on a surface 1000 high they could run
    // (0,0), (0,1000), (0,2000) and then (-1,-1), so the whole journal is replayed three times. A
    // start that answers (-1,-1) at once leaves nothing to replay and succeeds.
    for (int guard = 0; !(origin.x == -1 && origin.y == -1); ++guard) {
        // Ends the loop with an error if a driver goes on answering new origins without ever
        // reaching (-1,-1).
        if (guard > 1000000) return false;
        PERBANDINFO info{};
        info.szlBand = d.so->sizlBitmap;
        // The band's size counts; its resolution fields are not used.
        if (query != nullptr && !query(d.so, &info)) return false;
        const Band band{d.so, origin.x, origin.y, info.szlBand.cx, info.szlBand.cy, &d.driver};
        // Each command sees the whole page and shifts and clips itself to this band. It may run
        // many times, so it must not alter what it captured.
        for (const Command& c : d.journal) c(band);
        // The driver outputs the band in its band entry and may draw on it
        // through the DC first.
        d.entryBand = band;
        const bool moved = next(d.so, &origin);
        // Reset before the result is tested: left set after a failure, it would make Run draw
        // straight on the surface instead of journaling the next page.
        d.entryBand.reset();
        if (!moved) return false;
    }
    return true;
}

// Closes the open page and hands it to the driver, shared by EndPage and EndDoc. The page counts
// as closed whatever the outcome, so a failed page is not sent a second time, and the journal is
// emptied on both ways out.
int EndPageOf(Dc& dc) {
    PrinterDevice& d = *dc.device;
    if (!d.pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // With the page closed, drawing done by the driver inside its own entries gets through Run
    // only because entryBand is set around them.
    d.pageOpen = false;
    if (EngCheckAbort(d.so)) {
        d.journal.clear();
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    bool ok;
    if (d.banding) {
        ok = ReplayBands(d);
    } else {
        auto send = d.driver.Get<SurfaceFn>(INDEX_DrvSendPage);
        // The whole surface acts as a single band at (0,0), so marks the driver draws through the
        // DC during DrvSendPage land on the page at once.
        d.entryBand = Band{d.so, 0, 0, d.so->sizlBitmap.cx, d.so->sizlBitmap.cy, &d.driver};
        ok = send != nullptr && send(d.so);
        d.entryBand.reset();
    }
    d.journal.clear();
    return ok ? 1 : SP_ERROR;
}

// Cancels the open document, shared by AbortDoc, EndDoc and DeleteDC. The abort mark is set before
// the driver's end entry runs and stays until StartDocW or ReleaseDevice clears it. The driver's
// and spooler's answers do not change the result: the document is closed here in any case, and an
// open page is dropped unsent.
int AbortDocOf(Dc& dc) {
    PrinterDevice& d = *dc.device;
    if (!d.docOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    SetDeviceAborted(d.hdev, true);
    if (auto end = d.driver.Get<EndDocFn>(INDEX_DrvEndDoc)) end(d.so, ED_ABORTDOC);
    AbortPrinter(d.printer);
    SetDeviceJob(d.hdev, nullptr);
    d.docOpen = d.pageOpen = false;
    d.journal.clear();
    return 1;
}

// StartDoc calls left to fail (plat::test::FailStartDoc).
std::atomic<int> g_failStartDoc{0};

// Takes one from the counter without letting two threads use the same failure. A failed exchange
// reloads `n`, so the loop ends either with a successful decrement or when the count has reached
// 0.
bool TakeStartDocFailure() {
    int n = g_failStartDoc.load();
    while (n > 0)
        if (g_failStartDoc.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

}  // namespace

// Looks the handle up under the table's lock and returns a shared reference. The Dc object
// therefore outlives a DeleteDC made meanwhile on another thread, although its device is released
// by then. An unknown handle gives null and ERROR_INVALID_HANDLE, which callers can leave in
// place.
DcPtr FindDc(HDC hdc) {
    Dcs& d = TheDcs();
    std::lock_guard lock(d.mutex);
    auto it = d.table.find(reinterpret_cast<std::uintptr_t>(hdc));
    if (it == d.table.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

// Tells whether a command given to Run would be executed before Run returns. StretchDIBits uses
// the answer to decide if it may read the caller's pixels in place, so the cases here must match
// those of Run. It is also false when no page is open, where Run refuses the command.
bool DrawsAtOnce(const Dc& dc) {
    if (!dc.device) return true;
    const PrinterDevice& d = *dc.device;
    return d.entryBand.has_value() || (d.pageOpen && !d.banding);
}

// The single gate for drawing. A memory DC executes the command on its bitmap, a printer DC
// executes or journals it. A journaled command runs later and possibly once per band, so it must
// own or share all it captures. True means accepted, not that pixels have changed.
bool Run(Dc& dc, Command command) {
    if (!dc.device) {
        // A memory DC with no DIB selected accepts drawing and drops it.
        if (!dc.bitmap || !dc.bitmap->picture || dc.bitmap->picture->so == nullptr) return true;
        const Picture& p = *dc.bitmap->picture;
        // The bitmap takes on the device of the DC this one was made compatible with, set on each
        // call because the bitmap may have been drawn on through another DC before.
        p.so->hdev = dc.compatible;
        command(Band{p.so, 0, 0, p.width, p.height, nullptr});
        return true;
    }
    PrinterDevice& d = *dc.device;
    // Drawn from inside the driver's page or band entry: on the band now.
    if (d.entryBand) {
        command(*d.entryBand);
        return true;
    }
    if (!d.pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (d.banding) {
        d.journal.push_back(std::move(command));
        return true;
    }
    command(Band{d.so, 0, 0, d.so->sizlBitmap.cx, d.so->sizlBitmap.cy, &d.driver});
    return true;
}

}  // namespace plat::dc

using namespace plat;
using namespace plat::dc;

extern "C" {

// Opens the queue, loads its driver and enables the device; only a fully working DC enters the
// table. Only the device name and the settings are used, and with null settings EnableDevice turns
// to the queue's defaults.
HDC WINAPI CreateDCW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW* devmode) {
    if (device == nullptr || device[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_shared<Dc>();
    dc->device = std::make_unique<PrinterDevice>();
    PrinterDevice& d = *dc->device;
    d.queue = device;
    // The record's own address serves as its engine handle. It is held through a unique_ptr, so
    // the address stays the same for the life of the DC.
    d.hdev = reinterpret_cast<HDEV>(&d);
    if (!OpenPrinterW(d.queue.data(), &d.printer, nullptr)) return nullptr;
    if (!LoadDriver(d) || !EnableDevice(d, devmode)) {
        // Saved first because the calls made while releasing may overwrite the last error.
        const DWORD error = GetLastError();
        ReleaseDevice(d);
        SetLastError(error != 0 ? error : ERROR_UNKNOWN_PRINTER_DRIVER);
        return nullptr;
    }
    return InsertDc(std::move(dc));
}

HDC WINAPI CreateDCA(LPCSTR, LPCSTR device, LPCSTR, const DEVMODEW* devmode) {
    if (device == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string wide = AnsiToWide(device);
    return CreateDCW(nullptr, wide.c_str(), nullptr, devmode);
}

// Makes a memory DC with no bitmap yet. Only a printer DC passes its device on; for null, a memory
// DC or an unknown handle the new DC is still created, without a link to a device.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
    auto dc = std::make_shared<Dc>();
    if (DcPtr of = hdc != nullptr ? FindDc(hdc) : nullptr; of && of->device) dc->compatible = of->device->hdev;
    return InsertDc(std::move(dc));
}

BOOL WINAPI DeleteDC(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    {
        // Removed from the table first, so no new call can find the DC while its device goes down.
        // The lock ends with this block because the driver may call back with a DC handle, and
        // FindDc would then wait for a mutex its own thread holds.
        Dcs& t = TheDcs();
        std::lock_guard lock(t.mutex);
        t.table.erase(reinterpret_cast<std::uintptr_t>(hdc));
    }
    if (dc->device) {
        // A document still open is cancelled, not completed; EndDoc must come before DeleteDC for
        // it to print.
        if (dc->device->docOpen) AbortDocOf(*dc);
        ReleaseDevice(*dc->device);
    }
    return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return 0;
    if (!dc->device) {
        // Without a selected bitmap a memory DC reports itself as 1 by 1 pixel with 1 bit.
        const LONG w = dc->bitmap && dc->bitmap->picture ? dc->bitmap->picture->width : 1;
        const LONG h = dc->bitmap && dc->bitmap->picture ? dc->bitmap->picture->height : 1;
        switch (index) {
        case TECHNOLOGY: return 0;  // raster display
        case HORZRES: return w;
        case VERTRES: return h;
        // Pixels times 25.4 / 96, in whole numbers, with 480 added to round to nearest: for 800
        // pixels (203200 + 480) / 960 gives 212.
        case HORZSIZE: return static_cast<int>((w * 254 + 480) / 960);  // millimetres at 96 dpi
        case VERTSIZE: return static_cast<int>((h * 254 + 480) / 960);
        case BITSPIXEL: return dc->bitmap && dc->bitmap->picture ? dc->bitmap->picture->bpp : 1;
        case PLANES: return 1;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        default: return 0;
        }
    }
    const GDIINFO& g = dc->device->gdi;
    switch (index) {
    case DRIVERVERSION: return static_cast<int>(g.ulVersion);
    case TECHNOLOGY: return static_cast<int>(g.ulTechnology);
    case HORZSIZE: return static_cast<int>(g.ulHorzSize);
    case VERTSIZE: return static_cast<int>(g.ulVertSize);
    case HORZRES: return static_cast<int>(g.ulHorzRes);
    case VERTRES: return static_cast<int>(g.ulVertRes);
    case BITSPIXEL: return static_cast<int>(g.cBitsPixel);
    case PLANES: return static_cast<int>(g.cPlanes);
    case NUMCOLORS: return static_cast<int>(g.ulNumColors);
    case RASTERCAPS: return static_cast<int>(g.flRaster);
    case ASPECTX: return static_cast<int>(g.ulAspectX);
    case ASPECTY: return static_cast<int>(g.ulAspectY);
    case ASPECTXY: return static_cast<int>(g.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(g.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(g.ulLogPixelsY);
    case PHYSICALWIDTH: return static_cast<int>(g.szlPhysSize.cx);
    case PHYSICALHEIGHT: return static_cast<int>(g.szlPhysSize.cy);
    case PHYSICALOFFSETX: return static_cast<int>(g.ptlPhysOffset.x);
    case PHYSICALOFFSETY: return static_cast<int>(g.ptlPhysOffset.y);
    default: return 0;
    }
}

// Changes the settings of a printer DC, between pages of an open document too, but not within a
// page. It enables a second device beside the running one, lets DrvResetPDEV carry the driver's
// state over, and then swaps. If any step fails the DC keeps its old device.
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* devmode) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->device || dc->device->pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PrinterDevice& d = *dc->device;
    auto reset = d.driver.Get<ResetPDEVFn>(INDEX_DrvResetPDEV);
    PrinterDevice fresh;
    // The new record borrows the printer handle, the driver and the old hdev. Since job, abort and
    // halftone entries are keyed by hdev, keeping it ties an open job to the DC across the change.
    fresh.printer = d.printer;
    fresh.queue = d.queue;
    fresh.driver = d.driver;
    fresh.hdev = d.hdev;
    if (reset == nullptr || !EnableDevice(fresh, devmode)) return nullptr;
    if (!reset(d.pdev, fresh.pdev)) {
        DisableDevice(fresh);
        // EnableDevice has already stored the new device's halftone cells under the shared hdev,
        // so the old ones are put back.
        SetDeviceHalftone(d.hdev, HalftoneCellsOf(d.gdi));
        return nullptr;
    }
    // The open job now lives in the new record; the old one goes.
    DisableDevice(d);
    d.pdev = fresh.pdev;
    d.surface = fresh.surface;
    d.so = fresh.so;
    d.gdi = fresh.gdi;
    d.devinfo = fresh.devinfo;
    d.banding = fresh.banding;
    // The device now belongs to `d`; clearing these leaves a single record through which it can be
    // released. The document state in `d` is not touched, so jobId and docOpen carry on.
    fresh.so = nullptr;
    fresh.pdev = nullptr;
    return hdc;
}

HDC WINAPI ResetDCA(HDC hdc, const DEVMODEW* devmode) { return ResetDCW(hdc, devmode); }

// Opens the spooler job first and then the driver's document, and returns the job number. One
// document at a time is allowed on a DC.
int WINAPI StartDocW(HDC hdc, const DOCINFOW* info) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->device || info == nullptr || info->cbSize < 20 || dc->device->docOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (plat::dc::TakeStartDocFailure()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->device;
    // Clears the mark an earlier AbortDocOf left, which would otherwise cancel the new job at its
    // first page.
    SetDeviceAborted(d.hdev, false);
    // Copies, because both the spooler record and the driver's entry take writable string
    // pointers.
    std::u16string name = info->lpszDocName != nullptr ? info->lpszDocName : u"";
    std::u16string output = info->lpszOutput != nullptr ? info->lpszOutput : u"";
    std::u16string type = u"RAW";
    DOC_INFO_1W doc{name.data(), output.empty() ? nullptr : output.data(), type.data()};
    const DWORD job = StartDocPrinterW(d.printer, 1, reinterpret_cast<LPBYTE>(&doc));
    if (job == 0) return SP_ERROR;
    // Tied to the device before DrvStartDoc is called, so the job is already known to anything the
    // driver does there.
    SetDeviceJob(d.hdev, d.printer);
    auto start = d.driver.Get<StartDocFn>(INDEX_DrvStartDoc);
    if (start == nullptr || !start(d.so, name.data(), job)) {
        // The driver's error is kept across the clean-up. The spooler job is aborted, so no empty
        // document stays in the queue, and docOpen is still false.
        const DWORD error = GetLastError();
        AbortPrinter(d.printer);
        SetDeviceJob(d.hdev, nullptr);
        SetLastError(error);
        return SP_ERROR;
    }
    d.jobId = job;
    d.docOpen = true;
    // The driver draws its marks (watermark, overlay) with ordinary calls on
    // this DC: it gets the DC's handle, as a print system's document hook
    // hands it over. A driver that does not know the escape answers 0.
    if (auto esc = d.driver.Get<EscapeFn>(INDEX_DrvEscape)) {
        HDC self = hdc;
        esc(d.so, kEscapeMarkContext, sizeof self, &self, 0, nullptr);
    }
    return static_cast<int>(job);
}

// The converted strings live in this frame and need to last only for the call. The data type is
// passed as null, as StartDocW sends RAW and does not read that field.
int WINAPI StartDocA(HDC hdc, const DOCINFOA* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    const std::u16string name = info->lpszDocName != nullptr ? AnsiToWide(info->lpszDocName) : u"";
    const std::u16string output = info->lpszOutput != nullptr ? AnsiToWide(info->lpszOutput) : u"";
    DOCINFOW wide{info->cbSize, name.c_str(), info->lpszOutput != nullptr ? output.c_str() : nullptr, nullptr,
                  info->fwType};
    return StartDocW(hdc, &wide);
}

// Needs an open document and no open page. The page opens only after the driver has accepted it,
// and starts with an empty journal.
int WINAPI StartPage(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->device || !dc->device->docOpen || dc->device->pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->device;
    if (EngCheckAbort(d.so)) {
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    auto start = d.driver.Get<SurfaceFn>(INDEX_DrvStartPage);
    if (start == nullptr || !start(d.so)) return SP_ERROR;
    d.journal.clear();
    d.pageOpen = true;
    return 1;
}

int WINAPI EndPage(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->device) return SP_ERROR;
    return EndPageOf(*dc);
}

// Finishes a page left open, then ends the driver's document and the spooler job. A failure is
// remembered but does not stop the remaining steps, so the job is still closed and the DC can
// start another document.
int WINAPI EndDoc(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->device || !dc->device->docOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    PrinterDevice& d = *dc->device;
    int result = 1;
    if (d.pageOpen && EndPageOf(*dc) == SP_ERROR) result = SP_ERROR;
    // A cancelled job takes the abort path instead of a normal end and is reported as an error
    // even when the abort itself succeeds.
    if (EngCheckAbort(d.so)) return AbortDocOf(*dc) == 1 ? SP_ERROR : SP_ERROR;
    auto end = d.driver.Get<EndDocFn>(INDEX_DrvEndDoc);
    // The driver's end comes before EndDocPrinter because it may still write closing data to the
    // job.
    if (end == nullptr || !end(d.so, 0)) result = SP_ERROR;
    if (!EndDocPrinter(d.printer)) result = SP_ERROR;
    SetDeviceJob(d.hdev, nullptr);
    d.docOpen = false;
    return result;
}

int WINAPI AbortDoc(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->device) return SP_ERROR;
    return AbortDocOf(*dc);
}

// Passes an escape straight to the driver and returns its answer; 0 also stands for a memory DC,
// negative sizes or a driver without the entry. No open document is needed.
int WINAPI ExtEscape(HDC hdc, int escape, int inSize, LPCSTR input, int outSize, LPSTR output) {
    DcPtr dc = FindDc(hdc);
    if (!dc || !dc->device || inSize < 0 || outSize < 0) return 0;
    auto esc = dc->device->driver.Get<EscapeFn>(INDEX_DrvEscape);
    if (esc == nullptr) return 0;
    return static_cast<int>(esc(dc->device->so, static_cast<ULONG>(escape), static_cast<ULONG>(inSize),
                                const_cast<char*>(input), static_cast<ULONG>(outSize), output));
}

// The origin is in page coordinates and is copied into each drawing command as it is made, so a
// change affects only later calls, even when earlier ones are still in the journal.
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, POINT* previous) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (previous != nullptr) *previous = dc->brushOrg;
    dc->brushOrg = {x, y};
    return TRUE;
}

BOOL WINAPI GetBrushOrgEx(HDC hdc, POINT* origin) {
    DcPtr dc = FindDc(hdc);
    if (!dc || origin == nullptr) return FALSE;
    *origin = dc->brushOrg;
    return TRUE;
}

int WINAPI SetROP2(HDC hdc, int mode) {
    DcPtr dc = FindDc(hdc);
    if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
    return std::exchange(dc->rop2, mode);
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF colour) {
    DcPtr dc = FindDc(hdc);
    // Keeps the low 24 bits, so 0x020000FF is stored as 0x0000FF. The failure value has its high
    // byte set and cannot be mistaken for a stored colour.
    return dc ? std::exchange(dc->textColour, colour & 0xFFFFFF) : 0xFFFFFFFF;
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF colour) {
    DcPtr dc = FindDc(hdc);
    return dc ? std::exchange(dc->bkColour, colour & 0xFFFFFF) : 0xFFFFFFFF;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    DcPtr dc = FindDc(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(dc->bkMode, mode);
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    DcPtr dc = FindDc(hdc);
    return dc ? std::exchange(dc->textAlign, align) : 0xFFFFFFFF;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    DcPtr dc = FindDc(hdc);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(dc->stretchMode, mode);
}

// Narrows the clip by cutting each of its rectangles with the given one and dropping empty pieces.
// An unset clip means no limit, whereas a set but empty one lets nothing through, so the result is
// stored even when no rectangle is left.
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return ERROR_REGION;
    const RECTL r = gdi::Ordered({left, top, right, bottom});
    std::vector<RECTL> out;
    if (!dc->clip) {
        if (!gdi::Empty(r)) out.push_back(r);
    } else {
        for (const RECTL& c : *dc->clip)
            if (RECTL cut = gdi::Intersect(c, r); !gdi::Empty(cut)) out.push_back(cut);
    }
    const int kind = out.empty() ? NULLREGION : out.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
    dc->clip = std::move(out);
    return kind;
}

// Without a clip the box is the DC's whole area; otherwise it is the smallest rectangle around all
// pieces. Pieces (0,0,10,10) and (20,5,30,40) give (0,0,30,40).
int WINAPI GetClipBox(HDC hdc, RECT* box) {
    DcPtr dc = FindDc(hdc);
    if (!dc || box == nullptr) return ERROR_REGION;
    if (!dc->clip) {
        *box = {0, 0, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
        return SIMPLEREGION;
    }
    if (dc->clip->empty()) {
        *box = {0, 0, 0, 0};
        return NULLREGION;
    }
    RECTL all = dc->clip->front();
    for (const RECTL& r : *dc->clip)
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
    *box = {all.left, all.top, all.right, all.bottom};
    return dc->clip->size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int WINAPI SelectClipRgn(HDC hdc, HRGN region) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return ERROR_REGION;
    if (region == nullptr) {
        dc->clip.reset();
        return SIMPLEREGION;
    }
    ObjectPtr o = FindObject(reinterpret_cast<HGDIOBJ>(region));
    if (!o || o->kind != GdiObject::Kind::Region) return ERROR_REGION;
    // The rectangles are copied, so changing or deleting the region later does not affect the DC.
    // The old clip is replaced, not intersected.
    dc->clip = o->rects;
    return o->rects.empty() ? NULLREGION : o->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // extern "C"

namespace plat::test {

// Sets, and does not add to, the number of failures; a negative count clears it. After a count of
// 2, the next two StartDocW calls that pass the argument check fail with ERROR_ACCESS_DENIED
// before reaching the spooler.
void FailStartDoc(int count) { plat::dc::g_failStartDoc = count > 0 ? count : 0; }

}  // namespace plat::test
