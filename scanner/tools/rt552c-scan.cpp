// rt552c-scan: scans one page through the scanner driver library as the
// panel does (SetScanParameter, StartScan, ReadScan, StopScan) and writes
// it as a PGM (grey), PPM (colour) or PBM (line art) file.
//
//   rt552c-scan <output file> [--dpi N] [--grey | --colour | --lineart]
//               [--feeder] [--width N] [--height N]   (1/300 inch; default A4)
//
// The lamp is switched on when it is off; the scan waits (up to a minute)
// while it warms up. Exit status 0 when the page was written, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rt552c/bind_export.h"
#include "rt552c/exports.h"
#include "rt552c/scan_parameter.h"
#include "win/module.h"
#include "win/system.h"

namespace {

// The one status for which main repeats a refused scan request; any other code ends the program.
constexpr int kLampNotReady = 164;

// Binds exports by name and remembers a failure, so main can bind them all and test once. With
// several missing, the last one asked for is reported. The name is kept as a pointer, so it must
// outlive this object, as string literals do.
struct Exports {
    explicit Exports(HMODULE m) : module(m) {}
    template <class Fn>
    Fn Get(const char* name) {
        Fn fn = rt552c::BindExport<Fn>(module, name);
        if (!fn) missing = name;
        return fn;
    }
    HMODULE module;
    const char* missing = nullptr;
};

// A negative status means there is none to show. The result is always 1, so that main can return
// the call directly.
int Fail(const char* what, int status = -1) {
    if (status >= 0) std::fprintf(stderr, "rt552c-scan: %s (status %d)\n", what, status);
    else std::fprintf(stderr, "rt552c-scan: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rt552c-scan <output file> [--dpi N] [--grey|--colour|--lineart] [--feeder] "
                             "[--width N] [--height N]\n");
        return 2;
    }
    std::string output = argv[1];
    // The image types are 0 for line art, 2 for grey and 4 for colour; source 1 is the feeder. The
    // type later decides the bits per pixel and the file format, so a new one needs both places
    // changed.
    int dpi = 300, type = 2, source = 0, width = 2480, height = 3508;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. An option at the very end keeps its default. Text that is not a number becomes
        // 0, which the check after the loop refuses.
        auto number = [&](int& into) {
            if (i + 1 < argc) into = std::atoi(argv[++i]);
        };
        if (a == "--dpi") number(dpi);
        else if (a == "--width") number(width);
        else if (a == "--height") number(height);
        else if (a == "--grey") type = 2;
        else if (a == "--colour") type = 4;
        else if (a == "--lineart") type = 0;
        else if (a == "--feeder") source = 1;
        else return Fail(("unknown option " + a).c_str());
    }
    if (dpi <= 0 || width <= 0 || height <= 0) return Fail("dpi, width and height must be positive");

    HMODULE module = LoadLibraryA("RT552C.DLL");
    if (!module) return Fail("the scanner driver library does not load");
    Exports x(module);
    auto initializeDriver = x.Get<decltype(&InitializeDriver)>("InitializeDriver");
    auto terminateDriver = x.Get<decltype(&TerminateDriver)>("TerminateDriver");
    auto initializeScanner = x.Get<decltype(&InitializeScanner)>("InitializeScanner");
    auto getAbilityEx = x.Get<decltype(&GetScannerAbilityEx)>("GetScannerAbilityEx");
    auto getStatus = x.Get<decltype(&GetScannerStatus)>("GetScannerStatus");
    auto setScanParameter = x.Get<decltype(&SetScanParameter)>("SetScanParameter");
    auto startScan = x.Get<decltype(&StartScan)>("StartScan");
    auto readScan = x.Get<decltype(&ReadScan)>("ReadScan");
    auto stopScan = x.Get<decltype(&StopScan)>("StopScan");
    if (x.missing) return Fail((std::string("the library lacks ") + x.missing).c_str());
    // Usable only after the check for missing exports, since it calls getStatus untested.
    auto status = [&] {
        BYTE a = 0, b = 0, c = 0, code = 0;
        getStatus(&a, &b, &c, &code);
        return int{code};
    };

    SCANNER_ABILITY_EX ability{};
    if (!initializeDriver() || !initializeScanner() || !getAbilityEx(&ability))
        return Fail("the scanner does not answer", status());

    SCAN_PARAMETER p{};
    // The size is given in 1/300 inch and turned into dots, rounding down: 2480 at 600 dpi is 4960
    // pixels, and at 200 dpi it is 1653.
    p.Pixels = static_cast<WORD>(static_cast<long>(width) * dpi / 300);
    p.Lines = static_cast<WORD>(static_cast<long>(height) * dpi / 300);
    p.ImageType = static_cast<BYTE>(type);
    p.Source = static_cast<BYTE>(source);
    p.BitsPerPixel = type == 0 ? 1 : type == 4 ? 24 : 8;
    p.XResolution = p.YResolution = static_cast<WORD>(dpi);
    // Line art packs eight pixels to a byte, so the width is cut to whole bytes: 1653 becomes
    // 1648, or 206 bytes a line. Otherwise lineBytes would lose the odd pixels and the rows would
    // not match the PBM header.
    if (type == 0) p.Pixels = static_cast<WORD>(p.Pixels / 8 * 8);
    bool set = false;
    // 600 tries with a pause of 100 ms make up the minute of waiting.
    for (int tries = 0; tries < 600 && !set; ++tries) {
        // Each try gets a fresh copy, so nothing the library writes into the record carries over
        // to the next try or to the sizes computed from p below.
        SCAN_PARAMETER request = p;
        set = setScanParameter(&request) == 1;
        if (set) break;
        int code = status();
        if (code != kLampNotReady) return Fail("the scan request was refused", code);
        Sleep(100);
    }
    if (!set) return Fail("the lamp did not get ready");

    const DWORD lineBytes = DWORD{p.Pixels} * p.BitsPerPixel / 8;
    // The whole page is held in memory. The product is formed in size_t because lines times bytes
    // may exceed 32 bits.
    std::vector<BYTE> page(std::size_t{lineBytes} * p.Lines);
    if (!startScan()) {
        // The status is taken before stopScan, so that the message tells why the start failed and
        // not how the stop went.
        int code = status();
        stopScan();
        return Fail("the scan did not start", code);
    }
    bool read = true;
    const DWORD chunk = 64;
    // Reads up to 64 lines at a time and ends at the first failure. The last block is shorter when
    // needed: 3508 lines are 54 blocks of 64 and one of 52.
    for (DWORD line = 0; read && line < p.Lines; line += chunk) {
        DWORD n = std::min<DWORD>(chunk, p.Lines - line);
        read = readScan(nullptr, page.data() + std::size_t{line} * lineBytes, n * lineBytes) == 1;
    }
    // Read before the scan is stopped and the driver ended, which happens whether or not the page
    // arrived.
    int code = status();
    stopScan();
    terminateDriver();
    if (!read) return Fail("the scan failed", code);

    // The file is opened only now, so a failed scan leaves an existing file as it was.
    std::ofstream out(output, std::ios::binary);
    const char* magic = type == 0 ? "P4" : type == 4 ? "P6" : "P5";
    out << magic << "\n" << p.Pixels << " " << p.Lines << "\n";
    // PGM and PPM headers state the largest sample value; PBM has no such line.
    if (type != 0) out << "255\n";
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    // A stream that failed to open stays failed through the writes, so this one test covers that
    // case too.
    if (!out) return Fail(("cannot write " + output).c_str());
    std::printf("rt552c-scan: %u x %u pixels at %d dpi written to %s\n", p.Pixels, p.Lines, dpi, output.c_str());
    return 0;
}
