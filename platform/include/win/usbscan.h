// The still-image USB device interface (device files "\\.\usbscan<N>") and
// the control-code layout shared by every device interface.
//
// Device files are opened with CreateFileA; reads, writes and control
// requests go to the endpoint $PLATFORM_ROOT/dev/usbscan<N> (likewise hid<N>,
// usbprint<N>, lpt<N>). Root settings (platform.conf) seen by every process:
//   device.timeout_ms      longest wait for a device's answer, default 30000;
//                          a late answer fails the call and the handle
//   device.hid_timeout_ms  the same for reads on hid<N>, which wait for a key
//                          press; default 0: wait as long as the device is there
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// Control code: device type, function index, buffering method, access.
inline constexpr DWORD CTL_CODE(DWORD deviceType, DWORD function, DWORD method, DWORD access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

#define METHOD_BUFFERED 0u
#define METHOD_IN_DIRECT 1u
#define METHOD_OUT_DIRECT 2u
#define METHOD_NEITHER 3u

#define FILE_ANY_ACCESS 0u
#define FILE_READ_ACCESS 1u
#define FILE_WRITE_ACCESS 2u

#define FILE_DEVICE_USB_SCAN 0x8000u
#define IOCTL_INDEX 0x0800u

// The device's USB descriptor: 8 bytes back (DEVICE_DESCRIPTOR).
#define IOCTL_GET_DEVICE_DESCRIPTOR CTL_CODE(FILE_DEVICE_USB_SCAN, IOCTL_INDEX + 6, METHOD_BUFFERED, FILE_ANY_ACCESS)

#pragma pack(push, 1)
struct DEVICE_DESCRIPTOR {
    USHORT usVendorId;
    USHORT usProductId;
    USHORT usBcdDevice;
    USHORT usLanguageId;
};
#pragma pack(pop)
using PDEVICE_DESCRIPTOR = DEVICE_DESCRIPTOR*;

static_assert(sizeof(DEVICE_DESCRIPTOR) == 8);
static_assert(IOCTL_GET_DEVICE_DESCRIPTOR == 0x80002018u);

PLAT_API_END
