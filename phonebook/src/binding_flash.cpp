/*
 * Forwards flash transfers to the scanner driver, fetching each function pointer and calling it
 * under the binding's lock.
 */
#include "binding_flash.h"

#include <stdexcept>

namespace phonebook {
namespace {

template <typename F>
F Bound(F f) {
    // Throws instead of calling through a null pointer, so callers of ReadInfo, Read and Write
    // must expect it.
    if (f == nullptr) throw std::runtime_error("scanner driver not loaded");
    return f;
}

}  // namespace

void BindingFlash::ReadInfo(FLASH_INFO& info) {
    auto lock = binding_.Lock();
    Bound(binding_.Functions().ReadFlashRAMInfo)(&info);
}

BOOL BindingFlash::Read(BYTE* buffer, DWORD length, BYTE kind) {
    auto lock = binding_.Lock();
    return Bound(binding_.Functions().ReadFlashRAMData)(buffer, length, kind);
}

BOOL BindingFlash::Write(BYTE* buffer, DWORD length, BYTE kind) {
    auto lock = binding_.Lock();
    return Bound(binding_.Functions().WriteFlashRAMData)(buffer, length, kind);
}

}  // namespace phonebook
