/*
 * Looks up both colour entries by export name; one that is not found stays null without affecting
 * the other.
 */
#include "page_scan_colour.h"

namespace velto {

IccFunctions BindIccFunctions(HMODULE module) {
    IccFunctions f;
    if (module == nullptr) return f;
    f.IccInitial = reinterpret_cast<IccInitialFunction>(GetProcAddress(module, "DV_Icc_Initial"));
    f.IccConvert = reinterpret_cast<IccConvertFunction>(GetProcAddress(module, "DV_Icc_Convert2"));
    return f;
}

}  // namespace velto
