/*
 * Turns a handle into its object and leaves the waiting to that object's own Wait.
 */
#include "core/kernel_object.h"
#include "win/sync.h"

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
    auto object = plat::LookupHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(timeoutMs);
}

}
