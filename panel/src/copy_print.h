// The copy job's printing on the device's queue: the queue's settings take
// the copy's scale, one copy and its paper for the batch (copy_queue_settings.h),
// and each sheet file is printed as one page of the document "VELTO" through
// a printer device context, as often and in the order that copies and
// collation ask for. Scale and paper reach the paper through the queue's
// settings, not through the drawing: each page is drawn at its scanned size.
#pragma once

#include <string>
#include <vector>

#include "copy_job.h"
#include "win/gdi_dc.h"

namespace velto {

// Text id of the progress window while copies print.
struct CopyPrintTexts {
    int printing = 10088;
};
inline constexpr CopyPrintTexts kCopyPrintTexts{};
inline constexpr char kCopyDocumentName[] = "VELTO";

// The progress window as the printing uses it.
class CopyPrintView {
public:
    virtual ~CopyPrintView() = default;
    virtual std::string Text(int textId) = 0;
    // Cancelled cleared, StatusLabel = label, StatusText empty, repainted.
    virtual void ShowPrinting(const std::string& label) = 0;
    // The print progress callback: 0 once ESC was pressed.
    virtual int PrintProgress(int percent) = 0;
};

// The device context of a queue with its settings record, or with none the
// queue's own; null on failure.
HDC CreatePrinterDC(const std::string& printerName, const DEVMODEW* settings);

// The files' indexes (0-based) in printing order: collated, copy after copy
// of the whole set; otherwise each file `copies` times.
std::vector<int> CopyPrintOrder(int fileCount, int copies, bool collate);

// Where a print goes: the card offset for every print of the last file of a
// 2-up card batch whose last sheet holds one card (x from the printed
// height, y from the printed width), otherwise (0, 0).
POINT CopyPrintOrigin(const CopyPrintRequest& request, int fileIndex, int printedWidth, int printedHeight);

class DevicePrinter : public CopyPrinter {
public:
    explicit DevicePrinter(CopyPrintView& view) : view_(view) {}
    // False when the document could not be started or a print failed (the
    // document was aborted).
    bool PrintCopyPages(const CopyPrintRequest& request) override;

private:
    CopyPrintView& view_;
};

}  // namespace velto
