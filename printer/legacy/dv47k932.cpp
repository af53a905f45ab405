/*
 * Forwards the exports the 16-bit driver calls to the shared encoder, rotation and system queries,
 * once the library entry has connected both halves through the one thunk data block.
 */
#include "dv47k932.h"

#include "common/band_rotation.h"
#include "common/jbig_encoder.h"
#include "settings_record.h"
#include "win/module.h"
#include "win/system.h"

THUNK_DATA32 thk_ThunkData32 = {};

LONG WINAPI MonoCompress(const BYTE* a1, BYTE* a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD /*a7*/) {
    // Negative results pass through unchanged: -5000 asks for a 5000-byte output buffer, while
    // kJbigRefused is no size and must not be retried.
    return printer::MonoCompress(a1, a2, a3, a4, a5, a6, printer::kJbigThreeLineTemplate, printer::kJbigAtFixed,
                                 printer::kJbigPrinterAtOffset);
}

LONG WINAPI Rotation90_32(const BYTE* source, BYTE* target, LONG sourceStride, LONG targetStride, LONG lines,
                          LONG byteColumns, LONG direction) {
    // Elapsed milliseconds, as the clock() of the driver's own system counts
    // them (wall time since the process started).
    const DWORD start = GetTickCount();
    printer::RotateBand(source, target, sourceStride, targetStride, lines, byteColumns, direction);
    // Unsigned subtraction keeps the difference right when the tick counter wraps; 15 ms gives
    // 1500.
    return static_cast<LONG>((GetTickCount() - start) * 100);
}

DWORD WINAPI GlobalMemSize_32() {
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    return status.dwTotalPhys;
}

LONG WINAPI IsMetricCountry_32() { return render::IsMetricCountry(); }

namespace {

BOOL WINAPI SupportLibraryEntry(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    // Forwards every reason, since ThunkConnect32 handles both attach and detach.
    return ThunkConnect32(&thk_ThunkData32, "thk_ThunkData16", "DV47K916.DLL", "DV47K932.DLL", instance, reason);
}

}  // namespace

PLATFORM_DLL_ENTRY(SupportLibraryEntry)
