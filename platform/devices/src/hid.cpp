// The HID library's class identifier and attributes queries.
#include "win/hid.h"

#include "win/error.h"
#include "win/files.h"

extern "C" {

void WINAPI HidD_GetHidGuid(LPGUID hidGuid) {
    if (!hidGuid) return;
    *hidGuid = GUID{0x4D1E55B2u, 0xF16Fu, 0x11CFu, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

BOOLEAN WINAPI HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    // Tested before the device is asked anything, so a null pointer costs no control call.
    if (!attributes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HID_COLLECTION_INFORMATION info{};
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_HID_GET_COLLECTION_INFORMATION, nullptr, 0, &info, sizeof info, &returned,
                         nullptr))
        return FALSE;
    // A reply of any other length fails even though the call itself succeeded, so ids are never
    // copied from a partly filled structure. The caller's attributes are still untouched at this
    // point.
    if (returned != sizeof info) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = info.VendorID;
    attributes->ProductID = info.ProductID;
    attributes->VersionNumber = info.VersionNumber;
    return TRUE;
}
}
