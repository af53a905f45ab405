/*
 * Builds a link of the requested type and answers start, identification and status calls through
 * it. InitializeScanner has to succeed first, because it caches the INQUIRY data without which
 * both ability reads fail. Failures go into the link's error record, which the two status reads
 * turn into a single code and then clear. With an unknown link type the object has no link:
 * initialization fails and the status reads report no error.
 */
#include "common_scanner.h"

#include "ability_records.h"
#include "command_block.h"
#include "command_link.h"

namespace rt552c {
namespace {

std::unique_ptr<DeviceLink> MakeLink(int linkType, WORD vendorId, WORD productId) {
    switch (linkType) {
    case kLinkUsb:
    case kLinkUsbAlternate: return std::make_unique<UsbScanLink>(vendorId, productId);
    case kLinkCommand: return std::make_unique<CommandLink>(vendorId, productId);
    default: return nullptr;
    }
}

// The last vendor and product characters are dropped before either ability
// operation reads the data.
void DropLastNameCharacters(BYTE* inquiry) {
    inquiry[15] = 0;
    inquiry[31] = 0;
}

}  // namespace

CommonScanner::CommonScanner(void*, WORD vendorId, WORD productId, int linkType)
    : link_(MakeLink(linkType, vendorId, productId)) {}

CommonScanner::~CommonScanner() = default;

void CommonScanner::RecordError(BYTE code) {
    if (link_) link_->Errors().SetErrorCode(code);
}

void CommonScanner::RecordExtendedError(DWORD code) {
    if (link_) link_->Errors().SetExtendedError(code);
}

bool CommonScanner::InitializeScanner() {
    if (!link_) return false;
    // The ready test runs on each call, even when the INQUIRY data is already cached.
    if (KeepLinkResult(link_->ExecuteCommand(kTestUnitReady.data(), kTestUnitReady.size())) != 0) return false;
    if (inquiry_) return true;
    BufferPtr data(AllocBuffer(kInquirySize));
    if (!data) {
        RecordError(kErrNoBuffer);
        RecordExtendedError(kExtNoMemory);
        return false;
    }
    const int read = link_->ExecuteRead(kInquiry.data(), kInquiry.size(), data.get(), kInquirySize, nullptr);
    if (KeepLinkResult(read) != 0) return false;
    // The member is set after a successful read and not before, so a failed attempt leaves it null
    // and the next call asks the device again.
    inquiry_ = std::move(data);
    return true;
}

bool CommonScanner::GetScannerAbility(SCANNER_ABILITY* ability) {
    // Without identification data there is nothing to report.
    if (!inquiry_) {
        RecordError(kErrNotOpen);
        return false;
    }
    DropLastNameCharacters(inquiry_.get());
    // Bits are added to the word, so those found by an earlier ability read stay set.
    capabilityWord_ |= CommonCapabilityBits(inquiry_.get());
    FillScannerAbility(inquiry_.get(), *ability);
    // The caller's record is already filled when the area check fails, so false does not mean it
    // is untouched.
    if (BasicAreaLargeEnough(*ability)) return true;
    RecordError(kErrAreaTooSmall);
    return false;
}

bool CommonScanner::GetScannerAbilityEx(SCANNER_ABILITY_EX* ability) {
    if (!inquiry_) {
        RecordError(kErrNotOpen);
        return false;
    }
    DropLastNameCharacters(inquiry_.get());
    capabilityWord_ |= CommonCapabilityBits(inquiry_.get()) | ExtendedCapabilityBits(inquiry_.get());
    // Bit 11 follows the current data in both directions, unlike the bits merged above.
    if (CapabilityBit11(inquiry_.get())) capabilityWord_ |= kCapabilityBit11;
    else capabilityWord_ &= ~kCapabilityBit11;
    FillScannerAbilityEx(inquiry_.get(), link_ ? link_->InterfaceType() : 0, *ability);
    capabilityA_ = ability->CapabilityA;
    bool large = ExtendedAreaLargeEnough(*ability);
    if (!large) RecordError(kErrAreaTooSmall);
    // The copy is kept even when the area is too small and the call returns false.
    abilityExCopy_ = *ability;
    return large;
}

bool CommonScanner::ReadScanEx(DWORD) { return true; }

bool CommonScanner::TerminateDriver() {
    if (scanBuffer_) StopScan();
    return true;
}

bool CommonScanner::GetScannerStatus(BYTE* zero1, BYTE* zero2, BYTE* zero3, BYTE* code) {
    *zero1 = *zero2 = *zero3 = 0;
    if (!link_) {
        *code = kNoErrorCode;
        return true;
    }
    ErrorRecord& record = link_->Errors();
    BYTE error = record.GetErrorCode();
    if (error == 0) *code = kErrDeviceError;
    else if (error == kNoErrorCode) *code = static_cast<BYTE>(record.GetExtendedError() & 0xFF);
    else *code = error;
    // Both codes are cleared, so a caller that wants the extended one must not read this status
    // first.
    record.Reset();
    return true;
}

bool CommonScanner::GetScannerStatusEx(BYTE* zero1, BYTE* zero2, BYTE* zero3, DWORD* code) {
    *zero1 = *zero2 = *zero3 = 0;
    if (!link_) {
        *code = kNoErrorCode;
        return true;
    }
    ErrorRecord& record = link_->Errors();
    DWORD extended = record.GetExtendedError();
    if (extended == 0) *code = kErrDeviceError;
    else if (extended == kNoExtendedError) *code = record.GetErrorCode();
    else *code = extended;
    record.Reset();
    return true;
}

bool CommonScanner::SetPrintPortMode(BYTE) { return false; }

bool CommonScanner::AllocateScanBuffer() { return false; }
bool CommonScanner::SizeScanBuffer() { return false; }

}  // namespace rt552c
