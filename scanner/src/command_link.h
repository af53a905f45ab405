// The link the driver uses: the USB link with an image-capable read that
// moves image data in chunks, 32-bit image lengths, and READ/WRITE with a
// 16-bit word in the command block.
#pragma once

#include "usb_scan_link.h"

namespace rt552c {

// Image data is read in chunks of at most this many bytes.
inline constexpr DWORD kImageChunkSize = 0xF000;

class CommandLink : public UsbScanLink {
public:
    CommandLink() = default;
    CommandLink(WORD vendorId, WORD productId) : UsbScanLink(vendorId, productId) {}

    // Reads until the whole count has arrived; image READs go in chunks of
    // at most kImageChunkSize bytes. A data phase the device ends early (a
    // read that brings nothing) fails with 157 once the status is read.
    int ExecuteRead(const BYTE* command, DWORD commandLength, BYTE* buffer, DWORD count, void* unused) override;
    int ReadData(BYTE dataType, DWORD* length, BYTE qualifier, BYTE* buffer, void* passOn) override;
    int ReadDataAt(BYTE dataType, DWORD* length, BYTE* buffer, WORD word) override;
    int WriteDataAt(BYTE dataType, BYTE qualifier, WORD word, DWORD length, const BYTE* data) override;
};

}  // namespace rt552c
