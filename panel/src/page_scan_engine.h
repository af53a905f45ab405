// Scans one page from the device into a PageImage: the scan area from the
// paper size, the scan parameter record and tone table from the job's
// settings, the start with its lamp warm-up wait, then the image block by
// block through the driver's function table, colour blocks through the
// colour library, with progress and ESC between blocks. The forms call it
// and supply what it shows through PageScanView.
#pragma once

#include <cstddef>
#include <vector>

#include "driver_binding/scanner_binding.h"
#include "page_image.h"
#include "page_scan_colour.h"
#include "page_scan_settings.h"
#include "rt552c/ability.h"
#include "rt552c/scan_parameter.h"

namespace velto {

// Text ids the engine shows.
struct PageScanTexts {
    int areaTooSmall = 10237;
    int noMemory = 10236;
    int warmingUp = 10222;
    int warmUpFailed = 10216;
};
inline constexpr PageScanTexts kPageScanTexts{};
inline constexpr BYTE kStatusLampNotReady = 164;
inline constexpr BYTE kStatusCancelled = 159;

// The job's settings, from the scan dialog and the panel.
struct PageScanJob {
    int ScanDpi = 300;
    int ScanSizeIndex = 0;
    int ScanImageType = 1;  // 0 line art, 1 grey, 2 colour
    int ScanBrightness = 0;
    int ScanContrast = 0;
    int JobOrigin = 1;      // 0: a copy job
    int CopyMode = 0;       // below 1: a scan job
    bool CopyLayout = false;  // the dialog shows the copy layout (FuncCombox hidden)
    int CopyQuality = 0;      // CopyCombox index
};

// What the engine shows and asks of the progress window and the dialog.
class PageScanView {
public:
    virtual ~PageScanView() = default;
    // ShowErrorMessage: a text id (kind 0) or a status code (kind 1).
    virtual void ShowText(int textId, int style) = 0;
    virtual void ShowStatus(BYTE code, int style) = 0;
    // The progress window back to normal style (before every message box),
    // on top, repainted, its bar, and closed.
    virtual void ProgressNormal() = 0;
    virtual void ProgressOnTop() = 0;
    virtual void Repaint() = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void CloseProgress() = 0;
    // The warm-up look: application title, text 10222, "30", on top.
    virtual void ShowWarmUp() = 0;
    // WaitShowingSeconds(milliseconds).
    virtual void WaitWarmUp(DWORD milliseconds) = 0;
    // Lets pending window messages run, then waits for the next one.
    virtual void PumpAndWait() = 0;
    // Copies the progress window's Cancelled into the dialog's
    // CancelRequested and returns it.
    virtual bool PollCancel() = 0;
    // The dialog's CancelRequested as it stands (ESC or a panel request).
    virtual bool CancelRequested() = 0;
    // Timer1 on and CloseScanRequest = 1: the dialog closes itself.
    virtual void RequestDialogClose() = 0;
};

class PageScanEngine {
public:
    PageScanEngine(ScannerBinding& driver, PageScanView& view, IccFunctions icc, PageScanSettings& settings)
        : driver_(driver), view_(view), icc_(icc), settings_(settings) {}

    // 1 when the page is in `image`, 0 otherwise (every failure shown
    // already; the image is then empty).
    int ScanOnePage(const PageScanJob& job, PageImage& image);

    // 1 started; -1 SetScanParameter refused; -2 StartScan refused (the code
    // read then is in *startCode, shown already unless it is 164).
    int StartPageScan(SCAN_PARAMETER& parameter, BYTE* startCode = nullptr);
    // 1 done, 0 not started or stopped after a message, -1 cancelled or a
    // read failure, -3 no memory for the block buffer or the page.
    int ScanPageBlocks(PageImage& image);

    // Block buffer limit: 1 MB on the NT platform, 64 KB otherwise.
    static DWORD BlockLimit();

    // The scan parameter record of the last SetScanParameter.
    const SCAN_PARAMETER& LastParameter() const { return last_; }

private:
    BYTE Alignment(const SCANNER_ABILITY_EX& ability) const;
    BYTE Status() { return driver_.StatusCode(); }
    void Cancel();
    int WarmUp(SCAN_PARAMETER& parameter);
    template <typename F, typename... A>
    BOOL Call(F DriverFunctions::*entry, A... args);

    ScannerBinding& driver_;
    PageScanView& view_;
    IccFunctions icc_;
    PageScanSettings& settings_;
    PageScanJob job_;
    WORD maxWidth_ = 0;
    WORD maxLength_ = 0;
    SCAN_PARAMETER last_{};
};

}  // namespace velto
