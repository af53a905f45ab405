// Printer port devices ("\\.\usbprint<N>" for USB00<N+1>, "\\.\lpt<N>"):
// the control requests the language monitor sends through the port monitor.
#pragma once

#include "win/usbscan.h"
#include "win/export.h"

PLAT_API_BEGIN

#define FILE_DEVICE_UNKNOWN 0x0022u
#define FILE_DEVICE_PARALLEL_PORT 0x0016u
#define USBPRINT_IOCTL_INDEX 0x0000u

// Vendor requests on a USB printer. Input: request byte, then a 16-bit value
// (little-endian). GET answers the device's reply (status blocks).
#define IOCTL_USBPRINT_VENDOR_SET_COMMAND \
    CTL_CODE(FILE_DEVICE_UNKNOWN, USBPRINT_IOCTL_INDEX + 14, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_USBPRINT_VENDOR_GET_COMMAND \
    CTL_CODE(FILE_DEVICE_UNKNOWN, USBPRINT_IOCTL_INDEX + 15, METHOD_BUFFERED, FILE_ANY_ACCESS)

// Parallel port: the port's information byte(s) and the IEEE 1284 device id.
#define IOCTL_PAR_QUERY_INFORMATION CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 1, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_PAR_QUERY_DEVICE_ID CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 3, METHOD_BUFFERED, FILE_ANY_ACCESS)

// Bit of the first IOCTL_PAR_QUERY_INFORMATION byte: the printer is off.
#define PARALLEL_POWER_OFF 0x10u

static_assert(IOCTL_USBPRINT_VENDOR_GET_COMMAND == 0x0022003Cu);
static_assert(IOCTL_USBPRINT_VENDOR_SET_COMMAND == 0x00220038u);
static_assert(IOCTL_PAR_QUERY_INFORMATION == 0x00160004u);
static_assert(IOCTL_PAR_QUERY_DEVICE_ID == 0x0016000Cu);

PLAT_API_END
