// The HID interface of a device (device files "\\.\hid<N>"): its control
// request for the collection information, the attributes record the HID
// library's attributes query fills from it, and the HID library's calls.
#pragma once

#include "win/guid.h"
#include "win/usbscan.h"
#include "win/export.h"

PLAT_API_BEGIN

#define FILE_DEVICE_KEYBOARD 0x000Bu

// 12 bytes back (HID_COLLECTION_INFORMATION).
#define IOCTL_HID_GET_COLLECTION_INFORMATION CTL_CODE(FILE_DEVICE_KEYBOARD, 106, METHOD_BUFFERED, FILE_ANY_ACCESS)

struct HID_COLLECTION_INFORMATION {
    ULONG DescriptorSize;
    BOOLEAN Polled;
    UCHAR Reserved1[1];
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};

struct HIDD_ATTRIBUTES {
    ULONG Size;  // sizeof(HIDD_ATTRIBUTES), set by the caller
    USHORT VendorID;
    USHORT ProductID;
    USHORT VersionNumber;
};
using PHIDD_ATTRIBUTES = HIDD_ATTRIBUTES*;

static_assert(sizeof(HID_COLLECTION_INFORMATION) == 12);
static_assert(sizeof(HIDD_ATTRIBUTES) == 12);
static_assert(IOCTL_HID_GET_COLLECTION_INFORMATION == 0x000B01A8u);

extern "C" {

// The HID interface class identifier {4D1E55B2-F16F-11CF-88CB-001111000030},
// the class SetupDiGetClassDevsA lists the hid<N> endpoints under.
void WINAPI HidD_GetHidGuid(LPGUID hidGuid);

// Vendor id, product id and version of an open HID device (its collection
// information). The caller sets Size; FALSE when the control request fails.
BOOLEAN WINAPI HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes);
}

PLAT_API_END
