// The device's local printer queues and their driver.
#include <map>
#include <optional>
#include <string>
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

Leftovers DriverRemoval::RemovePrinterQueues() const {
    Leftovers left;
    // Each driver of the device's queues: the error of the last attempt to
    // delete it (0: deleted), nothing while none was made.
    std::map<std::string, std::optional<DWORD>> drivers;
    std::vector<std::string> driverOrder;
    DWORD count = 0;
    std::vector<BYTE> buffer = LocalPrinters(count);
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_2A& info = printers[i];
        if (!Contains(info.pPrinterName, kPrinterNameFragment) || !Contains(info.pPortName, kPortNameFragment))
            continue;
        const std::string queue = std::string("printer queue \"") + info.pPrinterName + "\"";
        if (info.pDriverName != nullptr && drivers.emplace(info.pDriverName, std::nullopt).second)
            driverOrder.emplace_back(info.pDriverName);
        PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (!OpenPrinterA(info.pPrinterName, &printer, &defaults) || printer == nullptr) {
            left.push_back({queue, FailureReason("cannot be opened", GetLastError())});
            continue;
        }
        if (!DeletePrinter(printer)) left.push_back({queue, FailureReason("cannot be deleted", GetLastError())});
        ClosePrinter(printer);
        // Fails while another queue still uses the driver; the last queue's
        // deletion takes it.
        if (info.pDriverName != nullptr) {
            const bool deleted = DeletePrinterDriverA(nullptr, nullptr, info.pDriverName);
            const DWORD error = deleted ? 0 : GetLastError();
            drivers[info.pDriverName] = error == static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER) ? 0 : error;
        }
    }
    for (const auto& name : driverOrder) {
        const auto& last = drivers[name];
        const std::string driver = "printer driver \"" + name + "\"";
        if (!last) left.push_back({driver, "its printer queue was left in place"});
        else if (*last != 0) left.push_back({driver, FailureReason("cannot be deleted", *last)});
    }
    return left;
}

}  // namespace kestrune
