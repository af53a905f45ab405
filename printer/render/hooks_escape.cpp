/*
 * Carries out printer escapes: DrvEscape checks the device, then picks a handler by the escape
 * number. The handlers check the buffer sizes before copying anything. A copy count or overlay
 * pointer is left in the device record, while passthrough bytes go directly to SendToPort.
 */
#include "hooks_escape.h"

#include <algorithm>
#include <cstring>

#include "pdev.h"
#include "stream_writer.h"
#include "win/error.h"

namespace render {

namespace {

constexpr ULONG kDitherHalftone = 2;

// Copied bytewise because the input need not be aligned; a longer input is accepted and only its
// first four bytes are read.
bool ReadDword(ULONG size, const void* input, DWORD* value) {
    if (input == nullptr || size < sizeof(DWORD)) return false;
    std::memcpy(value, input, sizeof(DWORD));
    return true;
}

ULONG QuerySupport(ULONG size, const void* input) {
    DWORD asked = 0;
    if (size != sizeof(DWORD) || !ReadDword(size, input, &asked)) return 0;
    return asked == kEscQuerySupport || asked == kEscSetCopyCount || asked == kEscPassthrough ? 1 : 0;
}

ULONG SetCopyCount(DeviceRecord* r, ULONG size, const void* input, ULONG outSize, void* output) {
    DWORD count = 0;
    // The count is read only from an input that holds one.
    if (!ReadDword(size, input, &count)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Zero leaves the stored count alone and is echoed as 0; 150 is stored and echoed as 99.
    if (count != 0) {
        count = std::min(count, kMaxCopies);
        r->copies = count;
    }
    // A short output buffer gets only as many bytes as it holds.
    if (output != nullptr) std::memcpy(output, &count, std::min<ULONG>(outSize, sizeof count));
    return 1;
}

ULONG Passthrough(DeviceRecord* r, ULONG size, const BYTE* input) {
    if (input == nullptr || size <= sizeof(WORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WORD count = 0;
    std::memcpy(&count, input, sizeof count);
    // The size is above two here, so the subtraction cannot wrap. An input of 10 bytes allows a
    // count of up to 8; bytes beyond the count are ignored.
    if (count == 0 || count > size - sizeof(WORD)) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    // Raw bytes of the job like any other: a port that fails them aborts it.
    if (!SendToPort(r, input + sizeof(WORD), count)) return 0;
    return count;
}

}  // namespace

ULONG WINAPI DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID input, ULONG outSize, PVOID output) {
    // An aborted job is noted by the check and answers 0.
    DeviceRecord* r = ValidateDevice(surface);
    if (r == nullptr) return 0;
    switch (escape) {
    case kEscQuerySupport:
        return QuerySupport(inSize, input);
    case kEscSetCopyCount:
        return SetCopyCount(r, inSize, input, outSize, output);
    case kEscPassthrough:
        return Passthrough(r, inSize, static_cast<const BYTE*>(input));
    case kEscOverlayContext:
        // Only the pointer's value is stored, and the answer is 0 either way.
        if (input != nullptr && inSize >= sizeof(void*)) std::memcpy(&r->overlayContext, input, sizeof(void*));
        return 0;
    default:
        SetLastError(ERROR_INVALID_FUNCTION);
        return 0;
    }
}

ULONG WINAPI DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return kDitherHalftone; }

LONG_PTR WINAPI DrvGetGlyphMode(DHPDEV, PVOID) { return 1; }

}  // namespace render
