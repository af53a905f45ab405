/*
 * Runs commands over a USB scanner's device file, one complete exchange at a time. Each Execute
 * method hands RunExchange() a callback for its data phase, and RunExchange() puts discovery,
 * command block, status byte and close around it, all under exchange_. ownHandle_ owns the open
 * device, while handle_ is the copy the transfers use, refreshed by Connect(). Failures travel
 * back as codes and are also recorded in errors_.
 */
#include "usb_scan_link.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "sense_decoder.h"
#include "shared_section.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/system.h"
#include "win/usbscan.h"

namespace rt552c {
namespace {

// The kAlsoAccepted pairs match whatever ids were requested, so the lowest-numbered accepted
// device wins, not the closest match: with 0x6B16 on usbscan0 and the requested 0x6B15 on
// usbscan1, discovery takes usbscan0.
bool IsAcceptedPair(WORD vendorId, WORD productId, WORD requestedVendor, WORD requestedProduct) {
    if (vendorId == requestedVendor && productId == requestedProduct) return true;
    for (const UsbIdPair& pair : kAlsoAccepted)
        if (vendorId == pair.vendorId && productId == pair.productId) return true;
    return false;
}

}  // namespace

UsbScanLink::UsbScanLink() = default;

UsbScanLink::UsbScanLink(WORD vendorId, WORD productId) : vendorId_(vendorId), productId_(productId) {
    if (!OpenDevice(vendorId_, productId_)) errors_->SetErrorCode(kErrNotOpen);
    handle_ = ownHandle_;
}

UsbScanLink::~UsbScanLink() {
    path_[0] = '\0';
    Close();
}

int UsbScanLink::InterfaceType() { return kInterfaceUsb; }

void UsbScanLink::SetPath(const char* path) {
    std::snprintf(path_, sizeof(path_), "%s", path);
    SetSharedDevicePath(path);
}

bool UsbScanLink::OpenDevice(WORD vendorId, WORD productId) {
    Close();
    // The device file names, made in place (up to 127 of them for each command).
    static constexpr std::string_view kPrefix = "\\\\.\\usbscan";
    char name[32] = {};
    std::copy(kPrefix.begin(), kPrefix.end(), name);
    for (int n = 0; n <= kHighestDeviceNumber; ++n) {
        // Digits go in without leading zeros: 126 gives 126 / 100 = 1, 12 % 10 = 2 and 126 % 10 =
        // 6. That longest name needs 15 bytes with its NUL, so it also fits the 16-byte shared
        // field.
        char* digit = name + kPrefix.size();
        if (n >= 100) *digit++ = static_cast<char>('0' + n / 100);
        if (n >= 10) *digit++ = static_cast<char>('0' + n / 10 % 10);
        *digit++ = static_cast<char>('0' + n % 10);
        *digit = '\0';
        HANDLE device = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) continue;
        DEVICE_DESCRIPTOR descriptor{};
        DWORD returned = 0;
        // The two ids are the first 4 bytes of the descriptor, so a shorter answer cannot be
        // compared.
        bool answered = DeviceIoControl(device, IOCTL_GET_DEVICE_DESCRIPTOR, nullptr, 0, &descriptor,
                                        sizeof(descriptor), &returned, nullptr) &&
                        returned >= 4;
        if (answered && IsAcceptedPair(descriptor.usVendorId, descriptor.usProductId, vendorId, productId)) {
            SetPath(name);
            ownHandle_ = device;
            return true;
        }
        SetPath("");
        CloseHandle(device);
    }
    return ownHandle_ != INVALID_HANDLE_VALUE;
}

HANDLE UsbScanLink::OpenByPath() {
    return CreateFileA(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
}

// Closes through ownHandle_ only, because handle_ is a copy of it. Resetting both lets a repeated
// call do nothing, which OpenDevice() and the destructor rely on.
void UsbScanLink::Close() {
    if (ownHandle_ != INVALID_HANDLE_VALUE) CloseHandle(ownHandle_);
    ownHandle_ = INVALID_HANDLE_VALUE;
    handle_ = INVALID_HANDLE_VALUE;
}

bool UsbScanLink::Connect() {
    bool open = OpenDevice(vendorId_, productId_);
    handle_ = ownHandle_;
    return open;
}

bool UsbScanLink::Reopen() { return Connect(); }

int UsbScanLink::WriteAll(const void* data, DWORD count) {
    DWORD put = 0;
    if (!WriteFile(handle_, data, count, &put, nullptr)) return kErrIo;
    return put < count ? kErrShortWrite : 0;
}

bool UsbScanLink::ReadSome(void* buffer, DWORD count, DWORD* got) {
    *got = 0;
    return ReadFile(handle_, buffer, count, got, nullptr) != 0;
}

int UsbScanLink::ReadExactly(void* buffer, DWORD count) {
    DWORD got = 0;
    if (!ReadSome(buffer, count, &got)) return kErrIo;
    return got < count ? kErrShortRead : 0;
}

int UsbScanLink::ReadStatusByte() {
    BYTE status = 0;
    DWORD got = 0;
    if (ReadSome(&status, 1, &got) && got == 1) return 0;
    errors_->SetErrorCode(kErrDeviceError);
    return kErrDeviceError;
}

bool UsbScanLink::ReadStatus(BYTE* code, bool noSense) {
    BYTE status = 0;
    DWORD got = 0;
    // A read that brings no byte has no status to look at: it counts as failed.
    if (!ReadSome(&status, 1, &got) || got != 1) {
        *code = kErrIo;
        errors_->SetExtendedError(kExtIo);
        return false;
    }
    if (status == 0) {
        *code = 0;
        return true;
    }
    // A check condition. With noSense it counts as completed, which keeps RequestSense(), whose
    // own status is read here too, from calling itself without end.
    if (status == 2) {
        *code = 0;
        if (noSense) return true;
        return RequestSense(code);
    }
    *code = kErrDeviceError;
    errors_->SetErrorCode(kErrDeviceError);
    errors_->SetExtendedError(kExtDeviceError);
    return false;
}

// Works on the handle the running exchange has open. It must not go through RunExchange():
// exchange_ is already held there and is not recursive, and Connect() would close the device
// first.
bool UsbScanLink::RequestSense(BYTE* code) {
    CommandBlock block = ToBlock(kRequestSense.data(), kRequestSense.size());
    BYTE sense[kSenseDataSize] = {};
    int failure = WriteAll(block.data(), kCommandBlockSize);
    if (failure == 0) failure = ReadExactly(sense, kSenseDataSize);
    if (failure == 0) {
        BYTE statusCode = 0;
        if (!ReadStatus(&statusCode, true)) failure = kErrDeviceError;
    }
    if (failure != 0) {
        errors_->SetErrorCode(static_cast<BYTE>(failure));
        *code = static_cast<BYTE>(failure);
    } else {
        *code = DecodeSense(sense, *errors_);
    }
    return false;
}

// The lock comes before Connect(), so another exchange cannot replace or close handle_ midway.
// dataPhase runs with the lock held and must not start an exchange on this link itself.
int UsbScanLink::RunExchange(const BYTE* command, DWORD commandLength, const std::function<DataPhase()>& dataPhase) {
    std::lock_guard hold(exchange_);
    if (!Connect()) {
        errors_->SetErrorCode(kErrNotOpen);
        return kErrNotOpen;
    }
    CommandBlock block = ToBlock(command, commandLength);
    int failure = WriteAll(block.data(), kCommandBlockSize);
    bool statusFailed = false;
    if (failure == 0) {
        DataPhase phase = dataPhase();
        failure = phase.code;
        // A failed data phase skips the status unless it set readStatus. With {157, true}, a good
        // status leaves 157, while a failed one with code 103 replaces it.
        if (failure == 0 || phase.readStatus) {
            BYTE statusCode = 0;
            statusFailed = !ReadStatus(&statusCode, false);
            // A failed status says why a data phase ended early, so its code
            // wins; a check condition that decodes to 0 leaves the command
            // successful (and 0 in the error record).
            if (statusFailed && (statusCode != 0 || failure == 0)) failure = statusCode;
        }
    }
    if (failure != 0 || statusFailed) errors_->SetErrorCode(static_cast<BYTE>(failure));
    Close();
    return failure & 0xFF;
}

int UsbScanLink::ExecuteCommand(const BYTE* command, DWORD commandLength) {
    // No data moves: the phase waits a millisecond, and its code 0 sends RunExchange() on to the
    // status byte.
    return RunExchange(command, commandLength, [] {
        Sleep(1);
        return DataPhase{0, true};
    });
}

int UsbScanLink::ExecuteWrite(const BYTE* command, DWORD commandLength, const BYTE* data, DWORD count) {
    return RunExchange(command, commandLength, [&] {
        // A transfer of no bytes has no data phase.
        return DataPhase{count == 0 ? 0 : WriteAll(data, count), false};
    });
}

int UsbScanLink::ExecuteRead(const BYTE* command, DWORD commandLength, BYTE* buffer, DWORD count, void*) {
    return RunExchange(command, commandLength, [&] {
        return DataPhase{count == 0 ? 0 : ReadExactly(buffer, count), false};
    });
}

}  // namespace rt552c
