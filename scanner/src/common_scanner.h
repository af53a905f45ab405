// The generic implementation of the device family's command set. It owns the
// link to the device and the device's INQUIRY data, and keeps the capability
// word and the copy of the extended ability record that later operations read.
#pragma once

#include <atomic>
#include <memory>

#include "buffers.h"
#include "device_link.h"
#include "scanner_base.h"

namespace rt552c {

// Link types the constructor understands.
inline constexpr int kLinkUsb = 3;
inline constexpr int kLinkUsbAlternate = 6;
inline constexpr int kLinkCommand = 5;

inline constexpr BYTE kErrNoBuffer = 127;
inline constexpr DWORD kExtNoMemory = 2006;

class CommonScanner : public ScannerBase {
public:
    // unused: kept for the constructor's shape; the ids go to the link,
    // which runs discovery at once.
    CommonScanner(void* unused, WORD vendorId, WORD productId, int linkType);
    ~CommonScanner() override;

    bool InitializeScanner() override;
    bool GetScannerAbility(SCANNER_ABILITY* ability) override;
    bool GetScannerAbilityEx(SCANNER_ABILITY_EX* ability) override;
    bool ReadScanEx(DWORD unused) override;
    bool TerminateDriver() override;
    bool GetScannerStatus(BYTE* zero1, BYTE* zero2, BYTE* zero3, BYTE* code) override;
    bool GetScannerStatusEx(BYTE* zero1, BYTE* zero2, BYTE* zero3, DWORD* code) override;
    bool SetPrintPortMode(BYTE mode) override;

    // Table entries after the base's.
    virtual bool AllocateScanBuffer();
    virtual bool SizeScanBuffer();

    bool BatchMode() const { return batchMode_ != 0; }
    bool BatchCancelled() const { return batchCancelled_ != 0; }
    DeviceLink* Link() { return link_.get(); }
    const BYTE* InquiryData() const { return inquiry_.get(); }
    DWORD CapabilityWord() const { return capabilityWord_; }
    const SCANNER_ABILITY_EX& AbilityExCopy() const { return abilityExCopy_; }
    int LastLinkResult() const { return lastLinkResult_.load(); }

protected:
    // Records an error code in the link's error record.
    void RecordError(BYTE code);
    void RecordExtendedError(DWORD code);
    // Keeps a link call's result as the last link result and returns it.
    // Callers test the returned value, never the member read back: during a
    // batch scan the reader thread keeps its own results between sheets.
    int KeepLinkResult(int result) {
        lastLinkResult_.store(result);
        return result;
    }

    DWORD batchMode_ = 0;
    DWORD batchCancelled_ = 0;
    // Written by the caller's thread and, between the sheets of a batch
    // scan, by the reader thread.
    std::atomic<int> lastLinkResult_{0};
    std::unique_ptr<DeviceLink> link_;
    BufferPtr inquiry_;
    DWORD capabilityWord_ = 0;
    SCANNER_ABILITY_EX abilityExCopy_{};
    DWORD capabilityA_ = 0;
    // The device's 1200-dpi capability byte, kept by the model's extended
    // ability read for the scan window.
    BYTE highResolution_ = 0;
    // The ring of a running scan; TerminateDriver stops a scan that holds one.
    BufferPtr scanBuffer_;
};

}  // namespace rt552c
