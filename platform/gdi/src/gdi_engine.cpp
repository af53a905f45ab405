// The engine services a printer driver calls while it enables its device:
// bitmaps and device surfaces, their association with a device, locking,
// palettes and the abort check.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "win/error.h"
#include "win/gdi.h"
#include "win/testing/gdi.h"
#include "win/spooler.h"

namespace plat {

namespace {

// Keeps the surfaces and palettes that a printer driver creates and hands them out as numeric
// handles. All state sits in one Engine object behind one mutex, which each exported or query
// function takes before it touches the tables. A driver creates a surface, associates it with its
// device and locks it to reach the SURFOBJ; the device stored there is what EngCheckAbort later
// uses to look up abort marks and the print job. The test functions change the same state to force
// aborts and failed allocations.
struct Surface {
    bool device = false;
    bool banding = false;
    HDEV associated = nullptr;
    FLONG hooks = 0;
    // Stays empty when the caller supplied the pixel memory.
    std::vector<BYTE> engineBits;  // engine-owned memory of a bitmap
    // EngLockSurface hands out the address of this member, so a Surface must not move in memory
    // while it exists; the map therefore owns it through a pointer.
    SURFOBJ obj = {};
    int locks = 0;
};

// The entries are a copy, so the driver's array may go away after creation.
struct Palette {
    ULONG mode = 0;
    std::vector<ULONG> entries;
};

struct Engine {
    std::mutex mutex;
    std::map<std::uintptr_t, std::unique_ptr<Surface>> surfaces;
    std::map<std::uintptr_t, Palette> palettes;
    // Surfaces and palettes draw from the same counter, so no two share a value, and the nonzero
    // start keeps the first handles distinct from null.
    std::uintptr_t next = 0x10000;
    std::map<HDEV, bool> aborted;
    std::map<HDEV, HANDLE> jobs;
    bool abortAll = false;
    // Bitmaps larger than this many bytes fail while failCount is above zero.
    size_t failAbove = 0;
    int failCount = 0;
};

Engine& TheEngine() {
    static Engine* engine = new Engine;  // outlives static destructors of drivers
    return *engine;
}

// The caller must hold the mutex, and may use the result only while it does, because another
// thread could delete the surface.
Surface* Find(Engine& e, HSURF h) {
    auto it = e.surfaces.find(reinterpret_cast<std::uintptr_t>(h));
    return it == e.surfaces.end() ? nullptr : it->second.get();
}

// Rounds each row up to four bytes: five pixels of 24 bits are 120 bits, giving 16 bytes. An
// unknown format gives 0, which EngCreateBitmap refuses unless the caller passed a width in bytes.
LONG StrideOf(ULONG format, LONG cx) {
    switch (format) {
        case BMF_1BPP: return ((cx + 31) / 32) * 4;
        case BMF_4BPP: return ((cx * 4 + 31) / 32) * 4;
        case BMF_8BPP: return ((cx * 8 + 31) / 32) * 4;
        case BMF_16BPP: return ((cx * 16 + 31) / 32) * 4;
        case BMF_24BPP: return ((cx * 24 + 31) / 32) * 4;
        case BMF_32BPP: return cx * 4;
        default: return 0;
    }
}

// Needs the mutex held. The handle is also written into the SURFOBJ, since EngUnlockSurface gets
// only that object and must find its way back.
HSURF Insert(Engine& e, std::unique_ptr<Surface> s) {
    const auto id = e.next;
    e.next += 4;
    s->obj.hsurf = reinterpret_cast<HSURF>(id);
    e.surfaces.emplace(id, std::move(s));
    return reinterpret_cast<HSURF>(id);
}

}  // namespace

// Returns a snapshot; for an unknown handle the result keeps its default values.
SurfaceInfo QuerySurface(HSURF surface) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    SurfaceInfo info;
    if (Surface* s = Find(e, surface)) {
        info.exists = true;
        info.device = s->device;
        info.banding = s->banding;
        info.associatedDevice = s->associated;
        info.hooks = s->hooks;
        info.locks = s->locks;
    }
    return info;
}

PaletteInfo QueryPalette(HPALETTE palette) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    PaletteInfo info;
    auto it = e.palettes.find(reinterpret_cast<std::uintptr_t>(palette));
    if (it != e.palettes.end()) {
        info.exists = true;
        info.mode = it->second.mode;
        // The reported count is capped together with the copy, so a palette of 300 entries reports
        // 256.
        info.count = static_cast<ULONG>(std::min<size_t>(256, it->second.entries.size()));
        std::copy_n(it->second.entries.begin(), info.count, info.entries);
    }
    return info;
}

// Ties a device to the printer handle that EngCheckAbort asks about; a null printer removes the
// tie.
void SetDeviceJob(HDEV device, HANDLE printer) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (printer == nullptr)
        e.jobs.erase(device);
    else
        e.jobs[device] = printer;
}

void SetDeviceAborted(HDEV device, bool aborted) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (aborted)
        e.aborted[device] = true;
    else
        e.aborted.erase(device);
}

size_t LiveEngineObjects() {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    return e.surfaces.size() + e.palettes.size();
}

}  // namespace plat

namespace plat::test {

// A null device sets the switch for all devices. Clearing that switch leaves marks on single
// devices in place.
void SetEngineAbort(HDEV device, bool aborted) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (device == nullptr)
        e.abortAll = aborted;
    else
        e.aborted[device] = aborted;
}

// The limit itself still succeeds: with 1000 and 2, the next two bitmaps of more than 1000 bytes
// fail and one of exactly 1000 does not.
void FailBitmapsAbove(size_t minBytes, int count) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    e.failAbove = minBytes;
    e.failCount = count;
}

}  // namespace plat::test

using namespace plat;

extern "C" {

// A positive widthBytes overrides the computed stride. Pixel memory passed in bits is used in
// place, not copied, so it must outlive the surface and cover stride times height.
HBITMAP WINAPI EngCreateBitmap(SIZEL size, LONG widthBytes, ULONG format, FLONG flags, PVOID bits) {
    const LONG stride = widthBytes > 0 ? widthBytes : StrideOf(format, size.cx);
    if (size.cx <= 0 || size.cy <= 0 || stride <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(size.cy);
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    // Only a forced failure uses up the count; smaller bitmaps leave it untouched.
    if (e.failCount > 0 && bytes > e.failAbove) {
        --e.failCount;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto s = std::make_unique<Surface>();
    BYTE* base = static_cast<BYTE*>(bits);
    if (base == nullptr) {
        try {
            s->engineBits.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        base = s->engineBits.data();
    }
    SURFOBJ& o = s->obj;
    o.sizlBitmap = size;
    o.cjBits = static_cast<ULONG>(bytes);
    o.pvBits = base;
    const bool topDown = (flags & BMF_TOPDOWN) != 0;
    // Scan 0 is the top row, which a bottom-up bitmap stores last. With a stride of 8 and three
    // rows it lies at base + 16, and a delta of -8 walks back to base.
    o.pvScan0 = topDown ? base : base + bytes - stride;
    o.lDelta = topDown ? stride : -stride;
    o.iBitmapFormat = format;
    o.iType = STYPE_BITMAP;
    o.fjBitmap = static_cast<USHORT>(flags & BMF_TOPDOWN);
    // The bitmap handle has the same value as the surface handle, so it works in the calls that
    // take an HSURF.
    return reinterpret_cast<HBITMAP>(Insert(e, std::move(s)));
}

HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL size, ULONG format) {
    if (size.cx <= 0 || size.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    auto s = std::make_unique<Surface>();
    // A device surface gets no pixel memory here, so its bit pointers stay null.
    s->device = true;
    s->obj.dhsurf = dhsurf;
    s->obj.sizlBitmap = size;
    s->obj.iBitmapFormat = format;
    s->obj.iType = STYPE_DEVICE;
    return Insert(e, std::move(s));
}

BOOL WINAPI EngAssociateSurface(HSURF surface, HDEV device, FLONG hooks) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    Surface* s = Find(e, surface);
    if (s == nullptr || device == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s->associated = device;
    s->hooks = hooks;
    // EngCheckAbort sees only the SURFOBJ, so the device has to be recorded there too.
    s->obj.hdev = device;
    return TRUE;
}

BOOL WINAPI EngMarkBandingSurface(HSURF surface) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    Surface* s = Find(e, surface);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s->banding = true;
    return TRUE;
}

SURFOBJ* WINAPI EngLockSurface(HSURF surface) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    Surface* s = Find(e, surface);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Each successful lock needs its own unlock. The count does not hold off EngDeleteSurface, so
    // the returned pointer must not be used after deletion.
    ++s->locks;
    return &s->obj;
}

// The object must still exist, as its handle is read first. A surplus unlock is ignored, so the
// count cannot go below zero.
void WINAPI EngUnlockSurface(SURFOBJ* surface) {
    if (surface == nullptr) return;
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (Surface* s = Find(e, surface->hsurf); s != nullptr && s->locks > 0) --s->locks;
}

BOOL WINAPI EngDeleteSurface(HSURF surface) {
    // Declared before the lock so that it is destroyed after the mutex is released; freeing a
    // large bitmap then does not hold up other threads.
    std::unique_ptr<Surface> doomed;
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    auto it = e.surfaces.find(reinterpret_cast<std::uintptr_t>(surface));
    if (it == e.surfaces.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    doomed = std::move(it->second);
    e.surfaces.erase(it);
    return TRUE;
}

HPALETTE WINAPI EngCreatePalette(ULONG mode, ULONG colors, ULONG* entries, FLONG, FLONG, FLONG) {
    // Only indexed palettes must bring entries; other modes may have none.
    if (mode == PAL_INDEXED && (colors == 0 || entries == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    Palette p;
    p.mode = mode;
    if (entries != nullptr) p.entries.assign(entries, entries + colors);
    const auto id = e.next;
    e.next += 4;
    e.palettes.emplace(id, std::move(p));
    return reinterpret_cast<HPALETTE>(id);
}

BOOL WINAPI EngDeletePalette(HPALETTE palette) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (e.palettes.erase(reinterpret_cast<std::uintptr_t>(palette)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Checks the global switch first, then the mark on the surface's device, then the device's print
// job. A null surface can therefore report only the global switch.
BOOL WINAPI EngCheckAbort(SURFOBJ* surface) {
    Engine& e = TheEngine();
    std::lock_guard lock(e.mutex);
    if (e.abortAll) return TRUE;
    if (surface == nullptr) return FALSE;
    auto it = e.aborted.find(surface->hdev);
    if (it != e.aborted.end() && it->second) return TRUE;
    auto job = e.jobs.find(surface->hdev);
    // The mutex is still held during this call and is not recursive, so PrinterJobCancelled must
    // not call back into functions that take it.
    return job != e.jobs.end() && PrinterJobCancelled(job->second) ? TRUE : FALSE;
}

}  // extern "C"
