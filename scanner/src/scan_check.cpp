// The generic checks of a scan request, the window it sends and the lamp
// state read.
#include "byte_order.h"
#include "model_scanner.h"
#include "scan_window.h"

namespace rt552c {
namespace {

constexpr BYTE kDataLampState = 0xA0;
constexpr BYTE kLampOff = 0;
constexpr BYTE kLampWarmingUp = 2;

}  // namespace

// The request is copied in before any check, so a refused one still leaves its values in scan_.
// SetScanParameter passes scan_.copy itself, with type 0 already turned into 8-bit type 2, and
// sends the window on its own once the geometry is worked out, hence sendWindow false there.
bool ModelScanner::CheckScanParameter(SCAN_PARAMETER* p, bool sendWindow) {
    scan_.copy = *p;
    const SCAN_PARAMETER& copy = scan_.copy;
    scan_.imageType = copy.ImageType;
    scan_.source = copy.Source;

    if (copy.Source == 1) {
        BYTE paper = 0;
        if (!GetADFStatus(&paper)) return false;
        if (paper == 0) {
            RecordError(kErrBadArgument);
            return false;
        }
    }
    if (copy.Source == 2) {
        BYTE accessories[8] = {};
        if (!DetectOtherAccessories(accessories, sizeof(accessories))) return false;
        if (accessories[1] != 1) {
            RecordError(kErrNoTransparencyUnit);
            return false;
        }
    }

    // Types 2 to 4 take their depth from BitsPerPixel: type 3 at 24 bits gives 3 samples of 8
    // bits, at 48 bits 3 of 16. A depth not listed fails without recording an error here.
    if (copy.ImageType <= 1) {
        scan_.bitsPerSample = 1;
        scan_.samplesPerPixel = 1;
    } else if (copy.ImageType <= 4) {
        switch (copy.BitsPerPixel) {
        case 4: scan_.bitsPerSample = 4; break;
        case 8:
        case 24: scan_.bitsPerSample = 8; break;
        case 48: scan_.bitsPerSample = 16; break;
        default: return false;
        }
        scan_.samplesPerPixel = copy.ImageType >= 3 ? 3 : 1;
    } else {
        return false;
    }

    scan_.lowResolution = (copy.Flags & 0xC000) == 0xC000;
    scan_.requestedPixels = scan_.windowPixels = copy.Pixels;
    scan_.requestedLines = scan_.windowLines = copy.Lines;
    // The division drops a part byte: 16 pixels at 1 bit give 2 bytes, 7 pixels give 0 and are
    // refused just below.
    scan_.requestedBytesPerLine = scan_.windowBytesPerLine = DWORD{copy.Pixels} * copy.BitsPerPixel / 8;
    if (scan_.windowBytesPerLine == 0) return false;

    if (sendWindow && !SendScanWindow(&scan_.copy)) return false;

    BYTE lamp = 0;
    if (!GetLightStatus(&lamp)) {
        RecordError(kErrDeviceError);
        return false;
    }
    // A lamp found off is switched on, yet the check still fails: the caller has to try again once
    // it has warmed up.
    if (lamp == kLampOff) {
        LampOn();
        RecordError(kErrLampNotReady);
        return false;
    }
    if (lamp == kLampWarmingUp) {
        RecordError(kErrLampNotReady);
        return false;
    }
    return true;
}

bool ModelScanner::SendScanWindow(SCAN_PARAMETER* p) {
    if (p != &scan_.copy) scan_.copy = *p;
    WindowDeviceValues device{AbilityExCopy().HalftoneCount1, AbilityExCopy().CapabilityA};
    std::array<BYTE, kWindowDataSize> data{};
    // The window data is built from scan_, so a request held elsewhere has to be copied in first.
    if (!BuildWindowData(scan_, device, data)) {
        RecordError(kErrBadImageType);
        return false;
    }
    BYTE composition = WindowComposition(scan_.copy.ImageType);
    scan_.lineArt = composition <= 1;
    scan_.imageType = scan_.copy.ImageType;
    scan_.source = scan_.copy.Source;
    BufferPtr buffer(AllocBuffer(80));
    if (!buffer) {
        RecordError(kErrNoBuffer);
        return false;
    }
    std::copy(data.begin(), data.end(), buffer.get());
    int result = Link()->ExecuteWrite(kSetWindowCommand.data(), kSetWindowCommand.size(), buffer.get(), kWindowDataSize);
    if (result != 0) {
        lastLinkResult_ = result;
        return false;
    }
    // Reached only when the device took the window, so a refused one is not kept for the batch.
    SaveWindowForBatch(kSetWindowCommand.data(), kSetWindowCommand.size(), buffer.get(), kWindowDataSize);
    return true;
}

bool ModelScanner::GetLightStatus(BYTE* state) {
    if (!state || !Link()) return false;
    DWORD length = 1;
    // ReadData reports success as 1, unlike ExecuteWrite above, where 0 is success.
    return KeepLinkResult(Link()->ReadData(kDataLampState, &length, 0, state, nullptr)) == 1;
}

}  // namespace rt552c
