// The scan-to job without widgets: one press of a scan button turned into
// page files (BMP, TIFF, JPEG) or one PDF in the entry's folder. The job
// reloads an off-line driver, records the button, reads the entry's
// settings, then scans from the feeder while it holds paper (or one
// flatbed page), checking before each page that the scanner's own window is
// closed and that the disk has room, saves every page, ends the PDF and
// hands the files to the delivery. Everything it shows and every window it
// touches goes through ScanToView; the whole job runs under one catch-all.
#pragma once

#include <string>
#include <vector>

#include "destinations/settings_file.h"
#include "driver_binding/scanner_binding.h"
#include "imaging/image_files.h"
#include "page_image.h"
#include "scan_to_values.h"

namespace velto {

// Text ids of the scan-to job's messages and progress window.
struct ScanToJobTexts {
    int scannerNotReady = 10217;
    int scanError = 61037;
    int scanning = 10208;
    int scanTo = 61024;
    int saving = 10087;
};
inline constexpr ScanToJobTexts kScanToJobTexts{};
inline constexpr BYTE kStatusNoError = 255;
inline constexpr BYTE kStatusNotReady = 105;
inline constexpr int kEmailEntry = 1;

// Save formats of [<DName>] File.
inline constexpr int kSavePdf = 0;
inline constexpr int kSaveBmp = 1;
inline constexpr int kSaveTiff = 2;
inline constexpr int kSaveJpeg = 3;

class ScanToView {
public:
    virtual ~ScanToView() = default;
    // Message boxes: a text id in a style of error_message.h.
    virtual void ShowText(int textId, int style) = 0;
    virtual std::string Text(int textId) = 0;
    // The panel: border icons off (and back), enabled, repainted.
    virtual void PanelBorderIcons(bool on) = 0;
    virtual void EnablePanel(bool on) = 0;
    virtual void RepaintPanel() = 0;
    // The progress window: created (owned by the scan dialog, on top,
    // StatusText hidden), its labels, shown, closed, destroyed; its
    // Cancelled read and cleared.
    virtual void CreateProgress() = 0;
    virtual bool ProgressExists() = 0;
    virtual void SetStatusLabel(const std::string& text) = 0;
    virtual void SetPathLabel(const std::string& text) = 0;
    virtual void ShowProgress() = 0;
    virtual void CloseProgress() = 0;
    virtual void DestroyProgress() = 0;
    virtual bool TakeCancelled() = 0;
    // The page through the page scan engine with the job's settings; 1 when
    // the page is in `image` (the engine shows its own failures).
    virtual int ScanOnePage(const ScanToEntry& entry, PageImage& image) = 0;
    // The save's progress: called per block of rows; 0 stops the save.
    virtual int SaveProgress(int firstRow, int rowCount, int height) = 0;
    // The hidden attachment list of the scan dialog.
    virtual void ClearAttachments() = 0;
    virtual void AddAttachment(const std::string& name) = 0;
    // The delivery of the saved files for the entry.
    virtual void Deliver(int entryIndex, const std::string& firstFile) = 0;
    // Steps after the delivery: the dialog closed and the panel back in the
    // tray (or, for e-mail, the dialog left open).
    virtual void FinishJob(bool email, int jobOrigin) = 0;
};

struct ScanToRequest {
    int EntryIndex = 0;  // FuncCombox item index
    int JobOrigin = 0;   // 2: a scan button
    int JobKind = 0;
};

struct ScanToResult {
    int PagesScanned = 0;
    std::vector<std::string> Files;  // saved and still there, in order
    std::string FirstFile;
    bool Delivered = false;
    bool Failed = false;  // the catch-all or a failed save showed its message
};

class ScanToJob {
public:
    ScanToJob(ScannerBinding& driver, ScanToView& view, const destinations::SettingsFile& settings,
              std::string productName)
        : driver_(driver), view_(view), settings_(settings), productName_(std::move(productName)) {}

    ScanToResult Run(const ScanToRequest& request);

    // The batch stamp survives the job: a feeder job sets it again at page 1.
    PageFileNamer Namer;
    int FeederScan = 0;
    std::string SavedFileName;

private:
    ScanToResult RunSteps(const ScanToRequest& request);
    bool SaveOnePage(const ScanToRequest& request, const ScanToEntry& entry, PageImage& image, int page,
                     std::string& pdfName, ScanToResult& result);
    int SavePageFile(const ScanToRequest& request, const ScanToEntry& entry, const PageImage& image,
                     plat::imaging::FileFormat format, int page, const std::string& extension);
    BYTE ReadStatus();
    bool FeederHasPaper();

    ScannerBinding& driver_;
    ScanToView& view_;
    const destinations::SettingsFile& settings_;
    std::string productName_;
    BYTE lastStatus_ = kStatusNoError;
    bool pdfStarted_ = false;
};

// The folder with its parents; false when it cannot be made.
bool MakeFolders(const std::string& folder);

}  // namespace velto
