// Test support: raw bytes printed through the spooler calls, as an
// application that sends a ready-made printer stream does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win/spooler.h"

namespace mfptest {

// Writes all `size` bytes to the open printer, in as many WritePrinter
// calls as it takes (a call may take fewer bytes than offered); false as
// soon as one fails.
inline bool WritePrinterWhole(HANDLE printer, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t at = 0; at < size;) {
        DWORD written = 0;
        if (!WritePrinter(printer, const_cast<std::uint8_t*>(bytes + at), static_cast<DWORD>(size - at), &written))
            return false;
        at += written;
    }
    return true;
}

// One RAW job on the queue: opened, a document named `doc` started, the
// bytes written whole, the document ended and the queue closed. The
// document is ended even when a write failed; false when any step failed.
inline bool PrintRawJob(const std::string& queue, const std::string& doc, const std::vector<std::uint8_t>& job) {
    std::string name = queue, docName = doc;
    HANDLE h = nullptr;
    if (!OpenPrinterA(name.data(), &h, nullptr)) return false;
    DOC_INFO_1A info{docName.data(), nullptr, nullptr};
    bool ok = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
    ok = ok && WritePrinterWhole(h, job.data(), job.size());
    ok = EndDocPrinter(h) && ok;
    ClosePrinter(h);
    return ok;
}

}  // namespace mfptest
