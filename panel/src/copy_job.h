// The copy job without widgets: a scan job whose pages go to the device's
// printer. Each batch checks the driver and the printer, reads the copy
// entry's settings, scans while the feeder holds paper (one flatbed page
// for 1-in-1 copies), places the pages on sheets, saves each full sheet in
// a private batch folder, hands the files to the printing (CopyPrinter)
// and deletes them. When the disk has room for fewer than 11 pages the
// batch stops at that room and the next batch starts while the feeder
// holds paper. Everything shown or touched goes through CopyJobView; the
// whole job runs under one catch-all.
#pragma once

#include <string>
#include <vector>

#include "copy_compose.h"
#include "destinations/settings_file.h"
#include "driver_binding/scanner_binding.h"
#include "page_image.h"
#include "win/spooler.h"

namespace velto {

// Text ids of the copy job's own messages.
struct CopyJobTexts {
    int noPrinter = 10013;
    int copyError = 61036;
};
inline constexpr CopyJobTexts kCopyJobTexts{};
inline constexpr BYTE kStatusFeederEmpty = 105;
// Batches of at most this many pages when the disk's room is below it.
inline constexpr long kRoomLimit = 11;

// What the printing gets for one batch: the sheet files 1..N in order.
struct CopyPrintRequest {
    std::string PrinterName;  // whole, however long
    int FileCount = 0;
    int CardPieces = 0;  // SheetPieces as the card layout left it after the last page
    std::vector<std::string> Files;
    int CopyMode = 1;
    int Copies = 1;
    int Scale = 100;
    bool Collate = false;
    int ScanDpi = 200;
    int ScanSizeIndex = 0;
    // The job's sheet fields: SheetPieces is 0 after every print.
    CopySheetState* Sheet = nullptr;
};

// The printing of a batch's files (copy_print.h). The files exist while the
// call runs and are deleted after it returns. False when a print failed
// (the job then shows its copy error); a cancel is no failure.
class CopyPrinter {
public:
    virtual ~CopyPrinter() = default;
    virtual bool PrintCopyPages(const CopyPrintRequest& request) = 0;
};

// The copy entry's settings, read afresh for every batch.
struct CopyEntry {
    int CopyIndex = 0;  // [copy] <CopyMode>: the CopyCombox item
    int ScanImageType = 1;
    int ScanSizeIndex = 0;
    int ScanDpi = 200;
    int ScanBrightness = 0;
    int ScanContrast = 0;
    bool Collate = false;
    int Copies = 1;
    int Scale = 100;
};
CopyEntry ReadCopyEntry(const destinations::SettingsFile& settings, int copyMode);

// The device's printer queue: the local printer named like the registry's
// PRINTER_NAME (any case) whose port begins with "usb" (any case); the last
// such printer wins; empty when there is none.
std::string DevicePrinterName();
// The same choice among printer records, with the name wanted.
std::string MatchDevicePrinter(const PRINTER_INFO_2A* printers, DWORD count, const std::string& wanted);

class CopyJobView {
public:
    virtual ~CopyJobView() = default;
    // Message boxes: a text id, or a driver status code, in a style of error_message.h.
    virtual void ShowText(int textId, int style) = 0;
    virtual void ShowStatus(BYTE code, int style) = 0;
    virtual std::string Text(int textId) = 0;
    // The panel: border icons off (remembered) and back, enabled, repainted.
    virtual void PanelBorderIcons(bool on) = 0;
    virtual void EnablePanel(bool on) = 0;
    virtual void RepaintPanel() = 0;
    // The progress window: created (owned by the scan dialog, on top,
    // StatusText hidden) and shown, its label, closed, destroyed; Cancelled
    // read and cleared.
    virtual void CreateProgress() = 0;
    virtual bool ProgressExists() = 0;
    virtual void SetStatusLabel(const std::string& text) = 0;
    virtual void CloseProgress() = 0;
    virtual void DestroyProgress() = 0;
    virtual bool TakeCancelled() = 0;
    // The scan dialog's cbPrinters text.
    virtual void SetPrinterText(const std::string& name) = 0;
    virtual std::string PrinterText() = 0;
    // The entry's settings into CopyCombox and the two spin edits.
    virtual void ShowCopySettings(const CopyEntry& entry) = 0;
    // The page through the page scan engine with the entry's settings; 1
    // when the page is in `image` (the engine shows its own failures).
    virtual int ScanOnePage(const CopyEntry& entry, PageImage& image) = 0;
    // After the last batch: CopyMode 0, the scan dialog closed, the panel in the tray.
    virtual void FinishJob() = 0;
};

struct CopyJobResult {
    int Batches = 0;
    int PagesScanned = 0;
    std::vector<int> FilesPrinted;  // per batch
    bool Failed = false;            // the catch-all or a failed save showed its message
};

class CopyJob {
public:
    CopyJob(ScannerBinding& driver, CopyJobView& view, const destinations::SettingsFile& settings, CopyPrinter& printer,
            std::string productName)
        : driver_(driver), view_(view), settings_(settings), printer_(printer), productName_(std::move(productName)) {}

    // copyMode: 1, 2 or 4 pages (or cards) per sheet.
    CopyJobResult Run(int copyMode);

    // The scan dialog's sheet fields.
    CopySheetState Sheet;

private:
    enum class BatchEnd { Done, NoPrinter, NextBatch };
    BatchEnd RunBatch(int copyMode, CopyJobResult& result);
    bool PrinterThere();
    BYTE ReadStatus();
    bool FeederHasPaper();
    void RemoveBatchFolder();

    ScannerBinding& driver_;
    CopyJobView& view_;
    const destinations::SettingsFile& settings_;
    CopyPrinter& printer_;
    std::string productName_;
    BYTE lastStatus_ = 255;
    std::string batchFolder_;
    std::vector<std::string> batchFiles_;
};

// The folder the copy job's batch folders go in: on the NT family My
// Pictures (or, without one, the temporary folder), elsewhere "c:\" + the
// product name; with a closing backslash.
std::string CopyTempFolder(const std::string& productName);

}  // namespace velto
