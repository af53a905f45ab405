// Internal: the objects behind HANDLE values and the process-wide handle table.
#pragma once

#include <memory>
#include <string_view>

#include "win/error.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat {

inline constexpr DWORD kWaitObject0 = 0x00000000u;
inline constexpr DWORD kWaitAbandoned = 0x00000080u;
inline constexpr DWORD kWaitTimeout = 0x00000102u;
inline constexpr DWORD kWaitFailed = 0xFFFFFFFFu;

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waitable objects override this. Returns one of the kWait* values.
    virtual DWORD Wait(DWORD timeoutMs);
};

// Anything CreateFileA can open: disk files and device endpoints.
class StreamObject : public KernelObject {
public:
    // Each sets the last error and returns false on failure.
    virtual bool Read(void* buffer, DWORD count, DWORD* got) = 0;
    virtual bool Write(const void* buffer, DWORD count, DWORD* put) = 0;
    virtual bool IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
    // method: 0 begin, 1 current, 2 end.
    virtual bool Seek(LONGLONG distance, DWORD method, ULONGLONG* newPosition);
    virtual bool Size(ULONGLONG* size);
    virtual bool Flush() { return true; }
};

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the handle; the object lives on while other references hold it.
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Device names such as "\\.\usbscan3", "\\.\hid0", "\\.\usbprint0", "\\.\lpt1"
// (the part after "\\.\" is passed). Implemented by the device endpoint module.
// Returns null with the last error set when no endpoint answers.
std::shared_ptr<StreamObject> OpenDeviceEndpoint(std::string_view deviceName);

namespace test {
class DevicePeer;
}
// The in-process device a test set in place of the endpoint sockets, or null.
test::DevicePeer* CurrentDevicePeer();

}  // namespace plat

PLAT_API_END
