#include "copy_print.h"

#include "copy_queue_settings.h"
#include "imaging/colour_planes.h"
#include "imaging/image_files.h"
#include "imaging/print_bitmap.h"

namespace velto {

namespace {

constexpr int kBusinessCard = 4;

// Deletes the device context on every way out (an open document is then aborted).
class DcHolder {
public:
    explicit DcHolder(HDC dc) : dc_(dc) {}
    ~DcHolder() {
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    DcHolder(const DcHolder&) = delete;
    DcHolder& operator=(const DcHolder&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// The bitmaps of the printing, kept from sheet to sheet so that each sheet
// reuses the memory of the last one.
struct SheetBitmaps {
    PageImage loaded, merged;
};

// Loads one sheet file for printing: grey and colour pages as 24-bit
// pictures merged from their three planes, at the scan's resolution. The
// bitmap to print, or null when the file does not load.
PageImage* LoadSheet(const std::string& file, int dpi, SheetBitmaps& b) {
    if (!plat::imaging::LoadImage(file, b.loaded)) return nullptr;
    PageImage* sheet = &b.loaded;
    if (b.loaded.BitsPerPixel() == 8 || b.loaded.BitsPerPixel() == 24) {
        if (!plat::imaging::SplitAndMergePlanes(b.loaded, b.merged)) return nullptr;
        sheet = &b.merged;
    }
    sheet->XResolution = sheet->YResolution = dpi;
    return sheet;
}

}  // namespace

HDC CreatePrinterDC(const std::string& printerName, const DEVMODEW* settings) {
    return CreateDCA(nullptr, printerName.c_str(), nullptr, settings);
}

std::vector<int> CopyPrintOrder(int fileCount, int copies, bool collate) {
    std::vector<int> order;
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int f = 0; f < fileCount; ++f) order.push_back(f);
    } else {
        for (int f = 0; f < fileCount; ++f)
            for (int c = 0; c < copies; ++c) order.push_back(f);
    }
    return order;
}

POINT CopyPrintOrigin(const CopyPrintRequest& request, int fileIndex, int printedWidth, int printedHeight) {
    const bool loneCard = request.CopyMode == 2 && request.ScanSizeIndex == kBusinessCard && request.CardPieces == 1;
    if (!loneCard || fileIndex != request.FileCount - 1) return {0, 0};
    return {LONG(printedHeight * 2 / 3), LONG(printedWidth * 4 / 10)};
}

bool DevicePrinter::PrintCopyPages(const CopyPrintRequest& request) {
    const std::vector<int> order = CopyPrintOrder(request.FileCount, request.Copies, request.Collate);
    QueueCopySettings settings(request.PrinterName, request.Scale, request.ScanSizeIndex);
    DcHolder dc(CreatePrinterDC(request.PrinterName, nullptr));
    if (dc.get() == nullptr) return true;  // nothing printed; the job deletes the files all the same

    view_.ShowPrinting(view_.Text(kCopyPrintTexts.printing));
    DOCINFOA info{};
    info.cbSize = 20;
    info.lpszDocName = kCopyDocumentName;
    // A failed print (below 0) stops the printing as a cancel (0) does; the
    // document is then aborted, never ended as good. A document the device
    // context could not start prints nothing and is reported as a failure.
    int result = 0;
    const bool started = StartDocA(dc.get(), &info) > 0;
    if (started) {
        const int logX = GetDeviceCaps(dc.get(), LOGPIXELSX), logY = GetDeviceCaps(dc.get(), LOGPIXELSY);
        const int dpi = request.ScanDpi > 0 ? request.ScanDpi : 1;
        SheetBitmaps bitmaps;
        for (const int file : order) {
            PageImage* sheet =
                std::size_t(file) < request.Files.size() ? LoadSheet(request.Files[std::size_t(file)], dpi, bitmaps) : nullptr;
            if (sheet == nullptr) {
                result = -1;
                break;
            }
            const PageImage& image = *sheet;
            const int width = image.Width() * logX / dpi, height = image.Height() * logY / dpi;
            const POINT at = CopyPrintOrigin(request, file, width, height);
            StartPage(dc.get());
            result = plat::imaging::PrintBitmap(dc.get(), image, at.x, at.y, width, height,
                                                [this](int percent) { return view_.PrintProgress(percent); });
            if (request.Sheet != nullptr) request.Sheet->SheetPieces = 0;
            EndPage(dc.get());
            if (result <= 0) break;
        }
    }
    if (result <= 0) AbortDoc(dc.get());
    else EndDoc(dc.get());
    return started && result >= 0;
}

}  // namespace velto
