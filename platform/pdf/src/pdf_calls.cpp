/*
 * Forwards the free functions to one PdfWriter that lives as long as the process, so they build
 * one document at a time and share its state between calls.
 */
#include "pdf/pdf_writer.h"

namespace plat::pdf {

namespace {
PdfWriter& Writer() {
    static PdfWriter writer;
    return writer;
}
}  // namespace

int pdfSetPath(const char* path) {
    // A null path becomes an empty one, which makes the next pdfStartFile return 0.
    Writer().SetPath(path == nullptr ? std::string() : std::string(path));
    return 1;
}
int pdfStartFile(int mode) { return Writer().StartFile(mode); }
int pdfStartPage(int pageNumber, int kind, int width, int height, int xResolution, int yResolution) {
    return Writer().StartPage(pageNumber, kind, width, height, xResolution, yResolution);
}
int pdfLineart(const imaging::PageImage& image) { return Writer().LineArt(image); }
int jpegWriteImage(const imaging::PageImage& image) { return Writer().JpegImage(image); }
int pdfEndPage() { return Writer().EndPage(); }
int pdfEndFile() { return Writer().EndFile(); }

}  // namespace plat::pdf
