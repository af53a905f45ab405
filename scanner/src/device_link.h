// The scanner driver's road to the device. DeviceLink is the transport base;
// its virtual operations are declared in the order of the link's operation
// table, which the subclasses (UsbScanLink, CommandLink) fill in.
//
// Results: the exchange operations (ExecuteRead, ExecuteWrite,
// ExecuteCommand) return 0 for success and an error code otherwise; the
// READ and WRITE builders (ReadData, WriteData, ReadDataAt, WriteDataAt)
// return 1 for success and the error code otherwise.
#pragma once

#include <memory>

#include "error_record.h"
#include "win/types.h"

namespace rt552c {

// InterfaceType values.
inline constexpr int kInterfaceUsb = 1;
inline constexpr int kInterface1394 = 2;
inline constexpr int kInterfaceAspi = 3;
inline constexpr int kInterfaceScsi = 4;
inline constexpr int kInterfaceNetwork = 5;

// Error codes the link records.
inline constexpr BYTE kErrDeviceError = 123;
inline constexpr BYTE kErrNotOpen = 129;
inline constexpr BYTE kErrShortRead = 157;
inline constexpr BYTE kErrShortWrite = 163;
inline constexpr BYTE kErrIo = 250;
inline constexpr DWORD kExtDeviceError = 2999;
inline constexpr DWORD kExtIo = 250;

// The READ/WRITE builders' result for an exchange result: 1 for success.
inline constexpr int BuilderResult(int exchangeResult) { return exchangeResult == 0 ? 1 : exchangeResult; }

class DeviceLink {
public:
    DeviceLink();

    virtual int InterfaceType();
    // The last argument is not used by any link; callers may pass null.
    virtual int ExecuteRead(const BYTE* command, DWORD commandLength, BYTE* buffer, DWORD count, void* unused);
    virtual int ExecuteWrite(const BYTE* command, DWORD commandLength, const BYTE* data, DWORD count);
    virtual int ExecuteCommand(const BYTE* command, DWORD commandLength);
    // Reads one byte from the open device without looking at it.
    virtual int ReadStatusByte();
    virtual bool OpenDevice(WORD vendorId, WORD productId);
    virtual int ReadData(BYTE dataType, DWORD* length, BYTE qualifier, BYTE* buffer, void* passOn);
    virtual int WriteData(BYTE dataType, WORD qualifier, DWORD length, const BYTE* data);
    virtual int ReadDataAt(BYTE dataType, DWORD* length, BYTE* buffer, WORD word);
    virtual int WriteDataAt(BYTE dataType, BYTE qualifier, WORD word, DWORD length, const BYTE* data);
    // Unused operations of the table; each does nothing and gives 0.
    virtual int Reserved10();
    virtual int Reserved11(DWORD value);
    virtual int Reserved12(DWORD value1, DWORD value2, DWORD value3);
    virtual int Reserved13(DWORD value1, DWORD value2, DWORD value3);
    virtual int Reserved14(DWORD value);
    virtual ~DeviceLink();
    // Opens the accepted device path again and hands the handle to the caller.
    virtual HANDLE OpenByPath();
    virtual void Close();
    virtual bool Reopen();
    virtual bool Connect();

    ErrorRecord& Errors() { return *errors_; }

    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

protected:
    HANDLE handle_;
    std::unique_ptr<ErrorRecord> errors_;
};

}  // namespace rt552c
