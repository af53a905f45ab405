// rt552c-services: loads the scanner driver library as the panel does,
// initialises the driver and the scanner, and prints the device's flash
// information and display information. Exit status 0 when both were read,
// 1 otherwise.
#include <cstdio>

#include "rt552c/bind_export.h"
#include "rt552c/exports.h"
#include "rt552c/service_records.h"
#include "win/error.h"
#include "win/module.h"

namespace {

// Gives null for a missing export; main tests all the pointers together before it calls through
// them.
template <class Fn>
Fn Bind(HMODULE module, const char* name) {
    return rt552c::BindExport<Fn>(module, name);
}

}  // namespace

int main() {
    HMODULE module = LoadLibraryA("RT552C.DLL");
    if (!module) {
        std::fprintf(stderr, "rt552c-services: the scanner driver library does not load (error %u)\n",
                     GetLastError());
        return 1;
    }
    auto initializeDriver = Bind<decltype(&InitializeDriver)>(module, "InitializeDriver");
    auto terminateDriver = Bind<decltype(&TerminateDriver)>(module, "TerminateDriver");
    auto initializeScanner = Bind<decltype(&InitializeScanner)>(module, "InitializeScanner");
    auto getStatus = Bind<decltype(&GetScannerStatus)>(module, "GetScannerStatus");
    auto readFlashInfo = Bind<decltype(&ReadFlashRAMInfo)>(module, "ReadFlashRAMInfo");
    auto readLcdInfo = Bind<decltype(&ReadLcdInformation)>(module, "ReadLcdInformation");
    // Holds getStatus by reference and does not test it, so it may be called only in the branches
    // after the null check. Of the four bytes returned, the last is the status code.
    auto status = [&] {
        BYTE a = 0, b = 0, c = 0, code = 0;
        getStatus(&a, &b, &c, &code);
        return int{code};
    };
    // Remains 1 unless both records were read and printed, so each failing branch only has to
    // print its message.
    int result = 1;
    FLASH_INFO flash{};
    LCD_INFO lcd{};
    // Each condition makes the next call, and a failure skips the rest: the driver comes first,
    // then the scanner, then the two reads. The status is fetched inside the failing branch,
    // before terminateDriver runs.
    if (!initializeDriver || !terminateDriver || !initializeScanner || !getStatus || !readFlashInfo || !readLcdInfo) {
        std::fprintf(stderr, "rt552c-services: an export is missing\n");
    } else if (!initializeDriver()) {
        std::fprintf(stderr, "rt552c-services: InitializeDriver failed, status %d\n", status());
    } else if (!initializeScanner()) {
        std::fprintf(stderr, "rt552c-services: no scanner answered, status %d\n", status());
    } else if (!readFlashInfo(&flash)) {
        std::fprintf(stderr, "rt552c-services: the flash information could not be read, status %d\n", status());
    } else if (!readLcdInfo(&lcd)) {
        std::fprintf(stderr, "rt552c-services: the display information could not be read, status %d\n", status());
    } else {
        // The phone book test compares the whole byte with 31, not single bits: 0x1F prints "phone
        // book present", while 0x3F, with the same five bits set, prints "no phone book".
        std::printf("flash: features 0x%02X (%s), read size %u, write size %u, raw PRNU size %u, debug text %u bytes\n",
                    flash.Features, flash.Features == 31 ? "phone book present" : "no phone book", flash.ReadSize,
                    flash.WriteSize, flash.RawPrnuSize, flash.DebugSize);
        std::printf("display: %u application entries of %u bytes, value %u, bytes 0x%02X 0x%02X\n", lcd.MaxEntries,
                    lcd.EntrySize, lcd.Value, lcd.Byte0, lcd.Byte1);
        result = 0;
    }
    // This point is also reached when an export is missing, so the pointer is tested again. The
    // driver is ended while the library is still loaded; after FreeLibrary none of the bound
    // pointers may be called.
    if (terminateDriver) terminateDriver();
    FreeLibrary(module);
    return result;
}
