// The exchanges of the device service operations.
#include "byte_order.h"
#include "command_block.h"
#include "family_scanner.h"
#include "service_codes.h"

namespace rt552c {

bool FamilyScanner::ReadType(BYTE dataType, BYTE qualifier, BYTE* buffer, DWORD length) {
    if (!link_) return Fail(kErrNotOpen);
    // ReadData takes the length by pointer, so it gets a local copy. The copy is not looked at
    // afterwards: callers learn success or failure, not a byte count.
    DWORD wanted = length;
    return KeepLinkResult(link_->ReadData(dataType, &wanted, qualifier, buffer, nullptr)) == 1;
}

bool FamilyScanner::WriteType(BYTE dataType, WORD qualifier, const BYTE* data, DWORD length) {
    if (!link_) return Fail(kErrNotOpen);
    return KeepLinkResult(link_->WriteData(dataType, qualifier, length, data)) == 1;
}

bool FamilyScanner::RunCommand(const BYTE* command, DWORD length) {
    if (!link_) return Fail(kErrNotOpen);
    return KeepLinkResult(BuilderResult(link_->ExecuteCommand(command, length))) == 1;
}

bool FamilyScanner::WriteNvm(WORD address, const BYTE* data, DWORD length) {
    BYTE at[2];
    PutBigWord(at, address);
    // NVM access takes two exchanges, first the big-endian address, then the data. The && keeps
    // data from being sent when the address was not accepted.
    return WriteType(kDataNvmAddress, 0, at, 2) && WriteType(kDataNvmWrite, kNvmQualifier, data, length);
}

bool FamilyScanner::ReadNvm(WORD address, BYTE* data, DWORD length) {
    BYTE at[2];
    PutBigWord(at, address);
    return WriteType(kDataNvmAddress, 0, at, 2) && ReadType(kDataNvmRead, 0, data, length);
}

bool FamilyScanner::ReadInformationBlock(BYTE* block) { return ReadType(kDataInfoBlock, 0, block, kInfoBlockSize); }

// Returns false in every case, so a caller can record an error and leave with one return
// statement. An extended code of 0 means there is none, and no extended error is recorded.
bool FamilyScanner::Fail(BYTE code, DWORD extended) {
    RecordError(code);
    if (extended != 0) RecordExtendedError(extended);
    return false;
}

}  // namespace rt552c
