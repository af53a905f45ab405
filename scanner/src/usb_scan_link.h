// The link over the still-image USB device files "\\.\usbscan0" to
// "\\.\usbscan126". Every exchange finds the device afresh (discovery),
// writes the 10-byte command block, moves the data phase, reads the status
// byte (fetching sense data after a check condition) and closes the device
// again, so no handle stays open between two commands.
//
// One exchange runs at a time on a link: during a scan the reader thread
// and the thread that started the scan (which owns the process lock and may
// call further exports) share the one link and its open handle, so each
// exchange holds the link from its discovery to its close.
#pragma once

#include <functional>
#include <mutex>

#include "command_block.h"
#include "device_link.h"

namespace rt552c {

// The USB ids the driver asks for, and the two further pairs it accepts.
inline constexpr WORD kRequestedVendorId = 0x7A3E;
inline constexpr WORD kRequestedProductId = 0x6B15;
struct UsbIdPair {
    WORD vendorId;
    WORD productId;
};
inline constexpr UsbIdPair kAlsoAccepted[] = {{0x7A3E, 0x6B16}, {0x1F3C, 0x2A57}};
inline constexpr int kHighestDeviceNumber = 126;

class UsbScanLink : public DeviceLink {
public:
    // Without ids the link stays closed; with ids discovery runs at once (a
    // failed discovery records error code 129 and still yields the object).
    UsbScanLink();
    UsbScanLink(WORD vendorId, WORD productId);
    ~UsbScanLink() override;

    int InterfaceType() override;
    int ExecuteRead(const BYTE* command, DWORD commandLength, BYTE* buffer, DWORD count, void* unused) override;
    int ExecuteWrite(const BYTE* command, DWORD commandLength, const BYTE* data, DWORD count) override;
    int ExecuteCommand(const BYTE* command, DWORD commandLength) override;
    int ReadStatusByte() override;
    bool OpenDevice(WORD vendorId, WORD productId) override;
    HANDLE OpenByPath() override;
    void Close() override;
    bool Reopen() override;
    bool Connect() override;

    // Reads the status byte of the open device. Delivers 0 or the error code;
    // true when the command completed well. Unless noSense is set, a check
    // condition fetches and decodes the sense data.
    bool ReadStatus(BYTE* code, bool noSense);
    // Sends REQUEST SENSE, reads and decodes the sense data; delivers the
    // decoded code (or the code of the failure) and always returns false.
    bool RequestSense(BYTE* code);

    const char* DevicePath() const { return path_; }

protected:
    // Outcome of a data phase: 0 or an error code, and whether the status
    // byte is still to be read (the device ended the phase itself).
    struct DataPhase {
        int code;
        bool readStatus;
    };

    // One whole exchange: connect, write the block, run the data phase, read
    // the status, close, with the link to itself throughout. Records the
    // first failure's code and returns it (low 8 bits), or 0.
    int RunExchange(const BYTE* command, DWORD commandLength, const std::function<DataPhase()>& dataPhase);

    // Each returns 0, kErrIo (the call failed) or the short-transfer code.
    int WriteAll(const void* data, DWORD count);
    int ReadExactly(void* buffer, DWORD count);
    // One read of at most count bytes; false when the call failed.
    bool ReadSome(void* buffer, DWORD count, DWORD* got);

private:
    bool IsAccepted(WORD vendorId, WORD productId) const;
    void SetPath(const char* path);

    WORD vendorId_ = 0;
    WORD productId_ = 0;
    char path_[256] = {};
    HANDLE ownHandle_ = INVALID_HANDLE_VALUE;
    std::mutex exchange_;
};

}  // namespace rt552c
