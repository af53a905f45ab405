// The phone book's device side over the panel's driver binding: every call
// under the binding's lock, through its function table.
#pragma once

#include "driver_binding/scanner_binding.h"
#include "transfer.h"

namespace phonebook {

class BindingFlash : public FlashDevice {
public:
    explicit BindingFlash(velto::ScannerBinding& binding) : binding_(binding) {}
    bool Connected() override { return binding_.ScannerConnected == 1; }
    void ReadInfo(FLASH_INFO& info) override;
    BOOL Read(BYTE* buffer, DWORD length, BYTE kind) override;
    BOOL Write(BYTE* buffer, DWORD length, BYTE kind) override;

private:
    velto::ScannerBinding& binding_;
};

}  // namespace phonebook
