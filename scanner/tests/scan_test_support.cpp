/*
 * Runs scans against the simulated device and computes the pixels they should deliver. A
 * ScanSession readies the lamp, initialises the driver and then the scanner, and reads the
 * abilities; ScanPage then takes one page through that session. Expected and Interior convert a
 * request's pixel positions to the test image's own units, so a test can compare delivered bytes
 * with computed levels and leave out pixels near a band edge.
 */
#include "scan_test_support.h"

#include <gtest/gtest.h>

#include "lamp_state.h"
#include "feeder_state.h"
#include "rt552c/bind_export.h"
#include "scan_test_image.h"

namespace rt552ctest {

using namespace mfpsim::scanner;

ScanExports::ScanExports(HMODULE module) {
    auto bind = [&](auto& fn, const char* name) {
        // The deduced type is a reference to the member, so the reference is stripped to get the
        // function pointer type. A missing export only records a failure, and the remaining ones
        // are still bound.
        fn = rt552c::BindExport<std::remove_reference_t<decltype(fn)>>(module, name);
        EXPECT_NE(fn, nullptr) << name;
    };
    bind(SetScanParameter, "SetScanParameter");
    bind(SetGammaTable, "SetGammaTable");
    bind(SetGamma16BitTable, "SetGamma16BitTable");
    bind(GetLightStatus, "GetLightStatus");
    bind(DoCancel, "DoCancel");
    bind(DoCalibration, "DoCalibration");
    bind(GetBackgroundRaster, "GetBackgroundRaster");
    bind(GetScannerAbilityEx, "GetScannerAbilityEx");
}

void Inject(SimulatedDevice& device, const char* text) {
    std::string error;
    auto fault = mfpsim::Fault::Parse(text, &error);
    ASSERT_TRUE(fault) << text << ": " << error;
    device->Inject(*fault);
}

std::vector<std::string> ScanCommands(SimulatedDevice& device) {
    std::vector<std::string> found;
    for (const Bytes& block : device.CommandBlocks()) {
        if (block.empty()) continue;
        // Opcode 0x28 also reads other kinds of data; byte 2 is the data type, and 0 marks the
        // image.
        bool imageRead = block[0] == 0x28 && block.size() > 2 && block[2] == 0;
        if (block[0] == 0x16 || block[0] == 0x1B || block[0] == 0x17 || imageRead) found.push_back(Hex(block));
    }
    return found;
}

SCAN_PARAMETER Request(BYTE imageType, BYTE source, WORD dpi, WORD pixels, WORD lines, WORD left, WORD top) {
    SCAN_PARAMETER p{};
    p.Left = left;
    p.Top = top;
    p.Pixels = pixels;
    p.Lines = lines;
    p.ImageType = imageType;
    p.Source = source;
    // Types 0 and 1 take 1 bit per pixel, type 4 takes 24, and any other type 8.
    p.BitsPerPixel = imageType <= 1 ? 1 : imageType == 4 ? 24 : 8;
    p.Channel = 0;
    p.XResolution = p.YResolution = dpi;
    return p;
}

void LampReady(SimulatedDevice& device) {
    device->WithState([](mfpsim::DeviceState& s) {
        auto& lamp = s.Part<LampState>();
        lamp.warmUp = std::chrono::milliseconds(0);
        lamp.Apply(kLampOn);
    });
}

void LoadSheets(SimulatedDevice& device, std::uint32_t sheets) {
    device->WithState([&](mfpsim::DeviceState& s) { s.Part<FeederState>().sheets = sheets; });
}

ScanEngine Engine(SimulatedDevice& device) {
    // The caller gets a copy taken inside WithState, so it does not follow later changes in the
    // device.
    ScanEngine engine;
    device->WithState([&](mfpsim::DeviceState& s) { engine = s.Part<ScanEngine>(); });
    return engine;
}

ScanSession::ScanSession(SimulatedDevice& d) : device(d) {
    LampReady(device);
    EXPECT_EQ(driver.InitializeDriver(), 1);
    EXPECT_EQ(driver.InitializeScanner(), 1);
    SCANNER_ABILITY_EX ability{};
    EXPECT_EQ(x.GetScannerAbilityEx(&ability), 1);
}

PageResult ScanPage(ScanSession& s, DWORD lineBytes, DWORD lines, DWORD chunkLines) {
    PageResult r;
    // Bytes that no read delivers keep the value 0xA5, which tells them apart from delivered
    // zeros.
    r.data.assign(std::size_t{lineBytes} * lines, 0xA5);
    r.started = s.driver.StartScan() == 1;
    r.read = r.started;
    // The last call takes the remainder: 100 lines in chunks of 64 are read as 64 and then 36.
    // chunkLines must be above zero or the loop makes no progress.
    for (DWORD done = 0; r.read && done < lines; done += chunkLines) {
        DWORD n = std::min(chunkLines, lines - done);
        r.read = s.driver.ReadScan(nullptr, r.data.data() + std::size_t{done} * lineBytes, n * lineBytes) == 1;
    }
    // StopScan is called even when the start or a read failed, so its own result is reported in
    // every case.
    r.stopped = s.driver.StopScan() == 1;
    return r;
}

DWORD LineBytes(const SCAN_PARAMETER& p) { return DWORD{p.Pixels} * p.BitsPerPixel / 8; }

namespace {

// Left is in 1/300 inch and the image in 1/1200 inch, hence the factor 4. With Left 5 at 300 dpi,
// pixel 10 lies at 20 + 40 = 60. Multiplying before dividing keeps the fraction until the end.
DWORD X(const SCAN_PARAMETER& p, DWORD i) { return DWORD{p.Left} * 4 + i * kImageUnitsPerInch / p.XResolution; }
DWORD Y(const SCAN_PARAMETER& p, DWORD j) { return DWORD{p.Top} * 4 + j * kImageUnitsPerInch / p.YResolution; }

}  // namespace

std::uint8_t Expected(const SCAN_PARAMETER& p, DWORD i, DWORD j, DWORD sample, int side, DWORD sheet) {
    if (p.ImageType == 4) {
        Rgb c = TestColour(X(p, i), Y(p, j), side, sheet);
        return sample == 0 ? c.r : sample == 1 ? c.g : c.b;
    }
    return TestGrey(X(p, i), Y(p, j), side, sheet);
}

bool Interior(const SCAN_PARAMETER& p, DWORD i, DWORD j, DWORD sample, DWORD margin) {
    DWORD x = X(p, i), y = Y(p, j);
    // Grey depends on the bands of both axes, so both distances must hold; red depends on x alone
    // and green on y alone.
    if (p.ImageType != 4) return BandEdgeDistance(x) >= margin && BandEdgeDistance(y) >= margin;
    if (sample == 0) return BandEdgeDistance(x) >= margin;
    if (sample == 1) return BandEdgeDistance(y) >= margin;
    // Blue follows x + y in bands of 600: both moves count.
    return BandEdgeDistance(x + y, 2 * kImageBand) >= 2 * margin;
}

}  // namespace rt552ctest
