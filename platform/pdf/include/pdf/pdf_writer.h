// One multi-page PDF file of scanned pages. Line-art pages are embedded as
// their CCITT Group 4 stream (/CCITTFaxDecode) and grey and colour pages as
// their JPEG stream (/DCTDecode), both made by the imaging module in memory
// and passed through without recoding. A page is pixels x 72 / dpi points,
// the image upright as scanned (the first row at the top).
//
// The document grows under a temporary name beside the target: every ended
// page rewrites it whole (written under another temporary name and renamed,
// so it always holds the complete pages), and EndFile renames it to the
// target. A target that already exists is never replaced: EndFile then fails
// and the temporary file is removed.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "imaging/page_image.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::pdf {

// Page kinds: 0 a 1-bit page, 1 a 4-bit or 8-bit page, 2 a colour page.
inline constexpr int kKindLineArt = 0;
inline constexpr int kKindGrey = 1;
inline constexpr int kKindColour = 2;

class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // The target's full Windows name, before StartFile.
    void SetPath(std::string path);
    // Starts an empty document. `mode` is accepted for the caller's sake and
    // has no meaning here. 1 started, 0 without a path.
    int StartFile(int mode);
    // 1 when the page's geometry is sound and a file is started.
    int StartPage(int pageNumber, int kind, int width, int height, int xResolution, int yResolution);
    // The page's image: a 1-bit bitmap for kind 0, 8-bit or 24-bit for kinds
    // 1 and 2, the size the page was started with. 1 taken, 0 refused.
    int LineArt(const imaging::PageImage& image);
    int JpegImage(const imaging::PageImage& image);
    // Adds the page and writes the document so far; 1 written, 0 when the
    // page had no image or the document could not be written (the page is
    // then taken out again, and the earlier pages stay in the temporary file).
    int EndPage();
    // 1 when the complete pages are in the target; 0 otherwise. Without a
    // started file, or with no complete page, it does nothing and returns 0.
    int EndFile();

    // The number of pages written so far (for tests).
    int PagesWritten() const;

private:
    struct Document;
    mutable std::mutex lock_;
    std::string path_;
    std::unique_ptr<Document> document_;
};

// The seven calls of the scan-to job, on one writer of the process.
int pdfSetPath(const char* path);
int pdfStartFile(int mode);
int pdfStartPage(int pageNumber, int kind, int width, int height, int xResolution, int yResolution);
int pdfLineart(const imaging::PageImage& image);
int jpegWriteImage(const imaging::PageImage& image);
int pdfEndPage();
int pdfEndFile();

}  // namespace plat::pdf

PLAT_API_END
