/*
 * Supplies the transport base's default answers and the plain READ and WRITE builders. The
 * exchange operations here move no data and return 0, so the builders work only as well as the
 * subclass override they reach by virtual call.
 */
#include "device_link.h"

#include "command_block.h"

namespace rt552c {

// The error record exists from construction on, so Errors() can be used before a device is open.
DeviceLink::DeviceLink() : handle_(INVALID_HANDLE_VALUE), errors_(std::make_unique<ErrorRecord>()) {}

DeviceLink::~DeviceLink() = default;

// 129 lies outside the interface values 1 to 5.
int DeviceLink::InterfaceType() { return kErrNotOpen; }
int DeviceLink::ExecuteRead(const BYTE*, DWORD, BYTE*, DWORD, void*) { return 0; }
int DeviceLink::ExecuteWrite(const BYTE*, DWORD, const BYTE*, DWORD) { return 0; }
int DeviceLink::ExecuteCommand(const BYTE*, DWORD) { return 0; }
int DeviceLink::ReadStatusByte() { return kErrNotOpen; }
bool DeviceLink::OpenDevice(WORD, WORD) { return false; }

int DeviceLink::ReadData(BYTE dataType, DWORD* length, BYTE qualifier, BYTE* buffer, void* passOn) {
    CommandBlock block = BuildRead(dataType, qualifier, *length);
    // The length is read but not updated. An exchange result of 0 becomes 1, while 157 is passed
    // on as 157.
    return BuilderResult(ExecuteRead(block.data(), kCommandBlockSize, buffer, *length, passOn));
}

int DeviceLink::WriteData(BYTE dataType, WORD qualifier, DWORD length, const BYTE* data) {
    CommandBlock block = BuildWrite(dataType, qualifier, length);
    return BuilderResult(ExecuteWrite(block.data(), kCommandBlockSize, data, length));
}

int DeviceLink::ReadDataAt(BYTE, DWORD*, BYTE*, WORD) { return 0; }
int DeviceLink::WriteDataAt(BYTE, BYTE, WORD, DWORD, const BYTE*) { return 0; }
int DeviceLink::Reserved10() { return 0; }
int DeviceLink::Reserved11(DWORD) { return 0; }
int DeviceLink::Reserved12(DWORD, DWORD, DWORD) { return 0; }
int DeviceLink::Reserved13(DWORD, DWORD, DWORD) { return 0; }
int DeviceLink::Reserved14(DWORD) { return 0; }
HANDLE DeviceLink::OpenByPath() { return nullptr; }
void DeviceLink::Close() {}
bool DeviceLink::Reopen() { return false; }
bool DeviceLink::Connect() { return false; }

}  // namespace rt552c
