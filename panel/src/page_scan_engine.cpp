/*
 * Scans one page as a chain of steps over one shared settings record. ScanOnePage fills the
 * settings, ScanPageBlocks turns them into a parameter record and a bitmap of matching size,
 * StartPageScan sends the record with its tone table, and a read loop copies the blocks into the
 * image. The settings are rewritten along the way, so the steps depend on their order. Driver
 * functions are reached through Call. A result below 1 makes ScanOnePage free the image.
 */
#include "page_scan_engine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "error_message.h"
#include "win/system.h"

namespace velto {
namespace {

constexpr WORD kMinimumSide = 150;  // 1/100 inch: half an inch
constexpr WORD kWindowSlack = 8;    // 1/300 inch taken off the window's left and top
constexpr WORD kParameterFlags = 0x9000;
constexpr BYTE kChannelGreen = 2;
constexpr BYTE kSentColourType = 4;
constexpr DWORD kWarmUpMilliseconds = 60000;
constexpr int kWarmUpWaits = 2;

}  // namespace

// Takes the driver lock before reading the table entry and holds it through the call. A missing
// entry returns FALSE, so callers see it as a refusal.
template <typename F, typename... A>
BOOL PageScanEngine::Call(F DriverFunctions::*entry, A... args) {
    auto lock = driver_.Lock();
    F function = driver_.Functions().*entry;
    return function != nullptr ? function(args...) : FALSE;
}

// When the version query fails the smaller limit applies.
DWORD PageScanEngine::BlockLimit() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    const bool nt = GetVersionExA(&info) && info.dwPlatformId == 2;
    return nt ? 0x100000 : 0xFFFF;
}

// Line art prefers slot 3 and falls back to slot 0. The result is never 0, because ScanPageBlocks
// divides by it.
BYTE PageScanEngine::Alignment(const SCANNER_ABILITY_EX& ability) const {
    BYTE a = 0;
    switch (settings_.Mode) {
    case kModeLineArt: a = ability.Alignments[3] != 0 ? ability.Alignments[3] : ability.Alignments[0]; break;
    case kModeGrey: a = ability.Alignments[1]; break;
    default: a = ability.Alignments[2]; break;
    }
    // A record without an alignment for the mode aligns nothing.
    return a != 0 ? a : 1;
}

int PageScanEngine::ScanOnePage(const PageScanJob& job, PageImage& image) {
    job_ = job;
    maxWidth_ = driver_.ScannerAbility.MaxWidth;
    maxLength_ = driver_.ScannerAbility.MaxLength;
    ComputeScanArea(settings_, job.ScanSizeIndex, maxWidth_, maxLength_, job.JobOrigin == 0);
    if (settings_.Width < kMinimumSide || settings_.Height < kMinimumSide) {
        view_.ProgressNormal();
        view_.ShowText(kPageScanTexts.areaTooSmall, kStyleError);
        return 0;
    }

    settings_.Resolution = WORD(job.ScanDpi & 0xFFFF);
    settings_.Contrast = 0;
    settings_.Brightness = 0;
    settings_.Zero15 = 0;
    settings_.Zero18 = 0;
    settings_.Unit = 0;
    settings_.Highlight = 250;
    settings_.Shadow = 0;
    // These limits shape the tone table only when CopyMode is 1 or more; below that StartPageScan
    // puts back 255 and 0.
    if (job.CopyLayout) {
        switch (job.CopyQuality) {
        case 0: settings_.Highlight = 140, settings_.Shadow = 40; break;
        case 1: settings_.Highlight = 180, settings_.Shadow = 0; break;
        case 2: settings_.Highlight = 160, settings_.Shadow = 20; break;
        default: break;
        }
    }
    switch (job.ScanImageType) {
    case 1: settings_.Mode = kModeGrey; break;
    case 2: settings_.Mode = kModeColour; break;
    default: settings_.Mode = kModeLineArt; break;
    }

    const int result = ScanPageBlocks(image);
    // A cancelled or failed scan may leave a partly filled bitmap, so it is freed here. Only -3
    // still needs its message, as ScanPageBlocks returns it without showing one.
    if (result < 1) {
        image.Free();
        if (result == -3) {
            view_.ProgressNormal();
            view_.ShowText(kPageScanTexts.noMemory, kStyleError);
        }
    }
    return result == 1 ? 1 : 0;
}

int PageScanEngine::StartPageScan(SCAN_PARAMETER& p, BYTE* startCode) {
    BYTE feeder = 0;
    Call(&DriverFunctions::GetADFStatus, &feeder);
    // The feeder is used when its status is above 0. If the status call fails without writing a
    // value, feeder stays 0 and so does Source.
    p.Source = feeder > 0 ? 1 : 0;
    if (job_.CopyMode < 1) {
        settings_.Highlight = 255;
        settings_.Shadow = 0;
    }
    // The table is built from the settings before the record's own tone fields are set to neutral
    // values, so the tone travels in the table alone.
    ToneTable table = BuildToneTable(settings_);
    p.Contrast = 0;
    p.Brightness = 0;
    p.Highlight = 255;
    p.Shadow = 0;
    last_ = p;
    // Nothing is shown for -1; the caller reads the status code itself.
    if (Call(&DriverFunctions::SetScanParameter, &p) != 1) return -1;
    for (BYTE channel = 1; channel <= 3; ++channel)
        Call(&DriverFunctions::SetGammaTable, table.data(), channel, WORD(256));
    if (Call(&DriverFunctions::StartScan) == 0) {
        const BYTE code = Status();
        if (startCode != nullptr) *startCode = code;
        // A lamp still warming up is left to the caller's warm-up wait;
        // every other refusal is shown here.
        if (code != kStatusLampNotReady) {
            view_.ProgressNormal();
            view_.ShowStatus(code, kStyleInformation);
        }
        return -2;
    }
    return 1;
}

// The progress window goes back to normal before the message box. The code shown is the fixed 159,
// not one read from the driver.
void PageScanEngine::Cancel() {
    view_.ProgressNormal();
    Call(&DriverFunctions::DoCancel);
    Call(&DriverFunctions::StopScan);
    view_.ShowStatus(kStatusCancelled, kStyleInformation);
}

// Repeats the whole start, parameters and tone table included, after each of at most two 60-second
// waits. Any code other than 164 ends the waiting early.
int PageScanEngine::WarmUp(SCAN_PARAMETER& p) {
    view_.ShowWarmUp();
    for (int wait = 0; wait < kWarmUpWaits; ++wait) {
        view_.WaitWarmUp(kWarmUpMilliseconds);
        BYTE code = 0;
        const int started = StartPageScan(p, &code);
        if (started == 1) return 1;
        // A -1 start does not fill in the code, so it is read here.
        if (started == -1) code = Status();
        if (code != kStatusLampNotReady) break;
    }
    return 0;
}

// Converts the settings' area in place, so ComputeScanArea must run again before each call; a
// second call on the same settings would multiply by 3 twice.
int PageScanEngine::ScanPageBlocks(PageImage& image) {
    SCAN_PARAMETER p{};
    const BYTE alignment = Alignment(driver_.ScannerAbility);
    view_.SetProgress(0);

    // 1/100 inch to 1/300 inch.
    WORD left = WORD(settings_.Left * 3);
    const WORD top = WORD(settings_.Top * 3);
    const WORD width = WORD(settings_.Width * 3);
    const WORD height = WORD(settings_.Height * 3);
    settings_.Left = left;
    settings_.Top = top;
    settings_.Width = width;
    settings_.Height = height;

    const WORD dpi = settings_.Resolution;
    // The left edge is aligned to at most 4 units: with alignment 8, a left of 303 becomes 300.
    const BYTE leftStep = std::min<BYTE>(alignment, 4);
    left = WORD(left - left % leftStep);
    settings_.Left = left;
    // A width of 2550 (8.5 inches) at 200 dpi gives 1700 pixels, and alignment 8 cuts that to
    // 1696.
    DWORD pixels = DWORD(width) * dpi / 300;
    pixels -= pixels % alignment;
    const DWORD lines = DWORD(height) * dpi / 300;

    // The low byte is read as signed: -50 masks to 206 and converts back to -50. This must precede
    // StartPageScan, which builds the tone table from these settings.
    settings_.Contrast = static_cast<signed char>(job_.ScanContrast & 0xFF);
    settings_.Brightness = static_cast<signed char>(job_.ScanBrightness & 0xFF);

    // The comparison keeps the unsigned subtraction from wrapping: 300 becomes 292, while 5
    // becomes 0.
    p.Left = left > kWindowSlack ? WORD(left - kWindowSlack) : 0;
    p.Top = top > kWindowSlack ? WORD(top - kWindowSlack) : 0;
    p.Width = width;
    p.Height = height;
    p.Pixels = WORD(pixels);
    p.Lines = WORD(lines);
    p.ImageType = settings_.Mode == kModeColour ? kSentColourType : settings_.Mode;
    p.Contrast = settings_.Contrast;
    p.Brightness = settings_.Brightness;
    p.Highlight = settings_.Highlight;
    p.Shadow = settings_.Shadow;
    p.Channel = kChannelGreen;
    p.Invert = 0;
    p.Flags = kParameterFlags;
    p.XResolution = dpi;
    p.YResolution = dpi;

    // The bitmap follows the request as sent, so the two never disagree.
    const DWORD linePixels = p.Pixels;
    const DWORD pageLines = p.Lines;
    std::vector<PaletteEntry> palette;
    DWORD lineBytes = 0;
    int bits = 0;
    switch (settings_.Mode) {
    case kModeLineArt:
        bits = 1;
        lineBytes = linePixels / 8;
        // Index 0 is white and index 1 black, so a set bit is a black pixel.
        palette = {{255, 255, 255}, {0, 0, 0}};
        break;
    case kModeGrey:
        bits = 8;
        lineBytes = linePixels;
        for (int i = 0; i < 256; ++i) palette.push_back({BYTE(i), BYTE(i), BYTE(i)});
        break;
    default:
        bits = 24;
        lineBytes = 3 * linePixels;
        break;
    }
    p.BitsPerPixel = BYTE(bits);
    // Rows are padded to a multiple of 4 bytes: 5094 becomes 5096.
    const DWORD stride = (lineBytes + 3) & ~DWORD{3};
    if (lineBytes == 0 || pageLines == 0 || !image.Create(int(linePixels), int(pageLines), bits, int(stride), palette))
        return -3;
    image.XResolution = dpi;
    image.YResolution = dpi;

    // Blocks hold whole lines, at least two even if that exceeds the limit. With 5088 bytes a line
    // and the 1 MB limit, a block is 206 lines. The check above has ruled out a zero lineBytes.
    const DWORD blockLines = std::max<DWORD>(2, BlockLimit() / lineBytes);
    const DWORD bufferBytes = blockLines * lineBytes;
    std::vector<BYTE> buffer;
    try {
        buffer.assign(bufferBytes, 0);
    } catch (const std::bad_alloc&) {
        return -3;
    }

    BYTE startCode = 0;
    const int started = StartPageScan(p, &startCode);
    if (started != 1) {
        // A StartScan refusal other than the warm-up was shown by the start.
        if (started == -2 && startCode != kStatusLampNotReady) return 0;
        const BYTE code = started == -2 ? startCode : Status();
        if (code != kStatusLampNotReady) {
            view_.ProgressNormal();
            view_.ShowStatus(code, kStyleInformation);
            return 0;
        }
        if (WarmUp(p) != 1) {
            view_.CloseProgress();
            view_.ShowText(kPageScanTexts.warmUpFailed, kStyleWarning);
            view_.RequestDialogClose();
            return 0;
        }
    }

    const bool colour = settings_.Mode == kModeColour;
    if (colour && icc_.IccInitial != nullptr) icc_.IccInitial(bufferBytes / 3, 8);

    const std::size_t blocks = std::size_t(stride) * pageLines / bufferBytes;
    // A page smaller than one block counts as zero blocks, and its single read takes the bar to
    // 100.
    const double step = blocks > 0 ? 100.0 / double(blocks) : 100.0;
    view_.ProgressOnTop();

    int result = 1;
    double progress = 0;
    std::size_t offset = 0;
    DWORD remaining = pageLines;
    while (remaining > 0) {
        view_.PumpAndWait();
        if (view_.PollCancel()) {
            Cancel();
            result = -1;
            break;
        }
        view_.Repaint();
        const DWORD linesNow = std::min(blockLines, remaining);
        const DWORD bytesNow = linesNow * lineBytes;
        BYTE unused = 0;
        if (Call(&DriverFunctions::ReadScan, &unused, buffer.data(), bytesNow) == 0) {
            // The code is read before the cancel and stop calls, while it still belongs to the
            // failed read.
            const BYTE code = Status();
            view_.ProgressNormal();
            Call(&DriverFunctions::DoCancel);
            Call(&DriverFunctions::StopScan);
            view_.ShowStatus(code, kStyleInformation);
            result = -1;
            break;
        }
        if (colour && icc_.IccConvert != nullptr) icc_.IccConvert(buffer.data(), buffer.data(), bytesNow / 3);
        for (DWORD line = 0; line < linesNow; ++line) {
            BYTE* row = image.Bits() + offset;
            // The driver's lines are packed without padding, so each is copied to its own padded
            // row and the gap is filled with 0xFF.
            std::memcpy(row, buffer.data() + std::size_t(line) * lineBytes, lineBytes);
            std::memset(row + lineBytes, 0xFF, stride - lineBytes);
            offset += stride;
        }
        remaining -= linesNow;
        progress += step;

        view_.PumpAndWait();
        Status();
        if (view_.PollCancel()) {
            Cancel();
            result = -1;
            break;
        }
        view_.SetProgress(int(progress));
        view_.Repaint();
    }

    view_.PumpAndWait();
    // Catches a cancel that arrives after the last block. The -1 test avoids cancelling twice, and
    // the 0 makes ScanOnePage drop the finished page.
    if (view_.CancelRequested() && result != -1) {
        Cancel();
        result = 0;
    }
    // Paths that set -1 have already stopped the scan.
    if (result >= 0 && Call(&DriverFunctions::StopScan) == 0) Status();
    return result;
}

}  // namespace velto
