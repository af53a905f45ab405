// A printer driver and a queue added to the test root's spooler, as the
// installer adds them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "win/spooler.h"

namespace mfptest {

// A driver at level 3: its library as the rendering, data and settings file,
// no dependent files, RAW data, and the language monitor it names (none when
// empty).
inline void AddTestDriver(std::u16string name, std::u16string library, std::u16string monitor = {}) {
    std::u16string raw = u"RAW", dependents(u"\0\0", 2);
    DRIVER_INFO_3W d{3, name.data(), nullptr, library.data(), library.data(), library.data(), nullptr,
                     dependents.data(), monitor.empty() ? nullptr : monitor.data(), raw.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
}

// A queue on the port with the driver and attributes; its handle is closed.
inline void AddTestQueue(std::u16string name, std::u16string port, std::u16string driver, DWORD attributes) {
    PRINTER_INFO_2W queue{};
    queue.pPrinterName = name.data();
    queue.pPortName = port.data();
    queue.pDriverName = driver.data();
    queue.Attributes = attributes;
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
}

}  // namespace mfptest
