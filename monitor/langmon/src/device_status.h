// Reading the device's status from the port and reducing it to one printer
// state: the binary block of code/value bytes or the PJL reply, the state
// table and its priorities, the exchange file's status keys and the posts to
// the status monitor.
#pragma once

#include <array>

#include "monitor_records.h"
#include "win/types.h"

namespace langmon {

inline constexpr DWORD kStatusBufferSize = 64;
using StatusBuffer = std::array<BYTE, kStatusBufferSize>;

// Port monitor control ids.
inline constexpr DWORD IOCTL_USBPRINT_VENDOR_GET_COMMAND = 0x22003C;
inline constexpr DWORD IOCTL_USBPRINT_VENDOR_SET_COMMAND = 0x220038;
inline constexpr DWORD IOCTL_PAR_QUERY_INFORMATION = 0x160004;
inline constexpr DWORD IOCTL_PAR_QUERY_DEVICE_ID = 0x16000C;

// Clears the buffer and the count, then reads: on a USB port the vendor get
// command (request 0, value 0) through GetPrinterDataFromPort; on an LPT
// port ReadPort of 64 bytes followed, whatever it gave, by a WritePort of 4
// zero bytes. The count is never more than the buffer holds, whatever the
// port monitor answers. The result is the read's.
BOOL ReadDeviceStatus(PORT_RECORD* port, StatusBuffer& buffer, DWORD* count);

// Judges what the read gave (at most 64 bytes are looked at): updates the
// job's state table, current state and value, hold, stop and toner flags and
// the exchange file, and posts WM_LM2SM_STATUS as the state calls for.
// Returns the state code, 0 when there is none.
DWORD JudgeStatus(PORT_RECORD* port, const BYTE* buffer, DWORD count);

}  // namespace langmon
