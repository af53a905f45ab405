// rt552c-identify: loads the scanner driver library as the panel does,
// initialises the driver and the scanner, and prints the device's identity
// and abilities. Exit status 0 when the scanner answered, 1 otherwise.
#include <cstdio>
#include <string>

#include "rt552c/bind_export.h"
#include "rt552c/exports.h"
#include "win/error.h"
#include "win/module.h"

namespace {

// The record fields are fixed-size arrays that need not end in a NUL, so the copy is bounded by
// the field's size. Without a NUL, find returns npos and substr keeps the whole field; with one,
// the rest is dropped, so the four bytes A, B, NUL, x give "AB".
std::string Text(const char* field, size_t size) {
    std::string text(field, size);
    return text.substr(0, text.find('\0'));
}

// The exports this tool calls, bound once in main. The members are filled by position from the
// brace list there, so the two orders must stay the same.
struct Driver {
    decltype(&InitializeDriver) initializeDriver;
    decltype(&TerminateDriver) terminateDriver;
    decltype(&InitializeScanner) initializeScanner;
    decltype(&GetScannerAbility) getAbility;
    decltype(&GetScannerAbilityEx) getAbilityEx;
    decltype(&GetScannerStatus) getStatus;

    // Must hold before initializeDriver, initializeScanner, the ability calls or Status is used,
    // since none of them tests its pointer.
    bool Bound() const {
        return initializeDriver && terminateDriver && initializeScanner && getAbility && getAbilityEx && getStatus;
    }
    // The export hands back four bytes and only the last is used here. It reports on the calls
    // made before it, so it is read straight after a failure, ahead of terminateDriver.
    int Status() const {
        BYTE a = 0, b = 0, c = 0, code = 0;
        getStatus(&a, &b, &c, &code);
        return code;
    }
};

// Called only once both records have been read. The strings made by Text are temporaries, but they
// live until the end of the printf statement, so their c_str pointers hold for the whole call.
void Print(const SCANNER_ABILITY& basic, const SCANNER_ABILITY_EX& ex) {
    std::printf("scanner: %s %s %s (%s)\n", Text(ex.Vendor, sizeof(ex.Vendor)).c_str(),
                Text(ex.Product, sizeof(ex.Product)).c_str(), Text(ex.Revision, sizeof(ex.Revision)).c_str(),
                Text(ex.InterfaceName, sizeof(ex.InterfaceName)).c_str());
    std::printf("  model suffix: %s\n", Text(ex.ModelSuffix, sizeof(ex.ModelSuffix)).c_str());
    std::printf("  optical resolution: %u dpi; resolutions: %u, %u, %u, %u dpi\n", ex.OpticalResolution,
                ex.Resolutions[0], ex.Resolutions[1], ex.Resolutions[2], ex.Resolutions[3]);
    std::printf("  maximum area: %u x %u (1/300 inch)\n", ex.MaxWidth, ex.MaxLength);
    std::printf("  sources: 0x%02X; halftone counts: %u, %u\n", ex.Sources, ex.HalftoneCount1, ex.HalftoneCount2);
    std::printf("  pixel alignments: %u %u %u %u %u %u\n", ex.Alignments[0], ex.Alignments[1], ex.Alignments[2],
                ex.Alignments[3], ex.Alignments[4], ex.Alignments[5]);
    std::printf("  capability words: A 0x%08X, B 0x%08X, C 0x%08X, D 0x%08X\n", ex.CapabilityA, ex.CapabilityB,
                ex.CapabilityC, ex.CapabilityD);
    std::printf("  basic record: product %s, resolution %u x %u dpi, flatbed %u x %u, feeder %u x %u\n",
                Text(basic.ProductName, sizeof(basic.ProductName)).c_str(), basic.ResolutionX, basic.ResolutionY,
                basic.FlatbedWidth, basic.FlatbedLength, basic.FeederWidth, basic.FeederLength);
}

}  // namespace

int main() {
    HMODULE module = LoadLibraryA("RT552C.DLL");
    if (!module) {
        std::fprintf(stderr, "rt552c-identify: the scanner driver library does not load (error %u)\n",
                     GetLastError());
        return 1;
    }
    Driver d{rt552c::BindExport<decltype(&InitializeDriver)>(module, "InitializeDriver"),
             rt552c::BindExport<decltype(&TerminateDriver)>(module, "TerminateDriver"),
             rt552c::BindExport<decltype(&InitializeScanner)>(module, "InitializeScanner"),
             rt552c::BindExport<decltype(&GetScannerAbility)>(module, "GetScannerAbility"),
             rt552c::BindExport<decltype(&GetScannerAbilityEx)>(module, "GetScannerAbilityEx"),
             rt552c::BindExport<decltype(&GetScannerStatus)>(module, "GetScannerStatus")};
    // Stays 1 through each failing branch; only the branch that prints sets it to 0. No branch
    // returns early, so all of them reach the clean-up at the end.
    int result = 1;
    SCANNER_ABILITY basic{};
    SCANNER_ABILITY_EX ex{};
    // The conditions do the work, in the order the library needs: driver, scanner, then abilities.
    // The first one that fails picks its message and keeps the later calls from running.
    if (!d.Bound()) {
        std::fprintf(stderr, "rt552c-identify: an export is missing\n");
    } else if (!d.initializeDriver()) {
        std::fprintf(stderr, "rt552c-identify: InitializeDriver failed, status %d\n", d.Status());
    } else if (!d.initializeScanner()) {
        std::fprintf(stderr, "rt552c-identify: no scanner answered, status %d\n", d.Status());
    } else if (!d.getAbility(&basic) || !d.getAbilityEx(&ex)) {
        std::fprintf(stderr, "rt552c-identify: the abilities could not be read, status %d\n", d.Status());
    } else {
        Print(basic, ex);
        result = 0;
    }
    // Reached after a failed start and also when exports are missing, hence the test of this one
    // pointer. It has to come before FreeLibrary, because the function lies in the module that is
    // then released.
    if (d.terminateDriver) d.terminateDriver();
    FreeLibrary(module);
    return result;
}
