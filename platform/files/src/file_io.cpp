// The calls on an open file or device handle, dispatched to its StreamObject.
#include "core/kernel_object.h"
#include "win/files.h"

namespace {

// Carries the Win32 calls on an open handle over to the StreamObject behind it. Each call first
// looks the handle up through Stream, which sets ERROR_INVALID_HANDLE when there is no such
// stream, then checks its buffers where it has any and passes the work on. For a failure inside
// the stream no error code is set here, so the last error is whatever the stream left. The
// OVERLAPPED arguments are not used.
std::shared_ptr<plat::StreamObject> Stream(HANDLE handle) {
    auto stream = plat::LookupHandleAs<plat::StreamObject>(handle);
    if (!stream) SetLastError(ERROR_INVALID_HANDLE);
    return stream;
}

}  // namespace

extern "C" {

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
    // Cleared before any check, so a call that fails early still reports 0 bytes.
    if (read != nullptr) *read = 0;
    auto stream = Stream(file);
    if (!stream) return FALSE;
    // A null buffer is accepted as long as the count is 0.
    if (buffer == nullptr && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The stream gets a local counter, so it has a valid pointer even if the caller passed none,
    // and a partial count is reported on failure too.
    DWORD got = 0;
    bool ok = stream->Read(buffer, count, &got);
    if (read != nullptr) *read = got;
    return ok ? TRUE : FALSE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
    if (written != nullptr) *written = 0;
    auto stream = Stream(file);
    if (!stream) return FALSE;
    if (buffer == nullptr && count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD put = 0;
    bool ok = stream->Write(buffer, count, &put);
    if (written != nullptr) *written = put;
    return ok ? TRUE : FALSE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    auto stream = Stream(file);
    if (!stream) return INVALID_SET_FILE_POINTER;
    // Without a high part the distance is a signed 32-bit value, so -1 moves back by one byte.
    LONGLONG move = distance;
    if (distanceHigh != nullptr) {
        // With a high part the two halves form one signed 64-bit distance. Both go through DWORD
        // so that a negative low half does not spread into the high one: high -1 and low -16 give
        // -16, while high 0 and low -1 give 4294967295.
        auto high = static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh));
        move = static_cast<LONGLONG>((high << 32) | static_cast<DWORD>(distance));
    }
    ULONGLONG position = 0;
    if (!stream->Seek(move, method, &position)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    // A caller with a high part tells 0xFFFFFFFF from failure by the last error.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(position);
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto stream = Stream(file);
    if (!stream) return INVALID_FILE_SIZE;
    ULONGLONG size = 0;
    if (!stream->Size(&size)) return INVALID_FILE_SIZE;
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE; the cleared last error
    // tells the two apart.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(size);
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
    auto stream = Stream(file);
    return stream && stream->Flush() ? TRUE : FALSE;
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                            LPDWORD returned, LPOVERLAPPED) {
    if (returned != nullptr) *returned = 0;
    auto stream = Stream(device);
    if (!stream) return FALSE;
    // Either buffer may be null if its size is 0, as control codes often carry data in one
    // direction only.
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD got = 0;
    bool ok = stream->IoControl(code, in, inSize, out, outSize, &got);
    if (returned != nullptr) *returned = got;
    return ok ? TRUE : FALSE;
}

}
