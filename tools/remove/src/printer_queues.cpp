// The device's local printer queues and their driver.
#include <vector>

#include "driver_removal.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/spooler.h"

namespace kestrune {

namespace {

bool Contains(const char* text, const char* fragment) {
    return text != nullptr && plat::FoldAnsiCase(text).find(fragment) != std::string::npos;
}

// The local printers' records; empty when they cannot be listed. A printer
// added between asking for the size and listing makes the buffer too small:
// it is asked again.
std::vector<BYTE> LocalPrinters(DWORD& count) {
    std::vector<BYTE> buffer;
    DWORD needed = 0;
    count = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return {};  // none
    for (int attempt = 0; attempt < 3 && GetLastError() == static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER);
         ++attempt) {
        buffer.assign(needed, 0);
        if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return buffer;
    }
    count = 0;
    return {};
}

}  // namespace

void DriverRemoval::RemovePrinterQueues() const {
    DWORD count = 0;
    std::vector<BYTE> buffer = LocalPrinters(count);
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_2A& info = printers[i];
        if (!Contains(info.pPrinterName, kPrinterNameFragment) || !Contains(info.pPortName, kPortNameFragment))
            continue;
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (!OpenPrinterA(info.pPrinterName, &printer, &defaults) || printer == nullptr) continue;
        DeletePrinter(printer);
        ClosePrinter(printer);
        // Fails while another queue still uses the driver; the last queue's
        // deletion takes it.
        if (info.pDriverName != nullptr) DeletePrinterDriverA(nullptr, nullptr, info.pDriverName);
    }
}

}  // namespace kestrune
