/*
 * Builds a PDF page by page with qpdf, leaving a complete file on disk after each page that
 * succeeds. StartPage records the geometry, LineArt or JpegImage stores the encoded image, and
 * EndPage turns both into a page object and writes the whole document to the temporary file.
 * EndFile flushes that file and moves it to the target. The state between these calls is one
 * Document, which exists from StartFile to EndFile, and lock_ lets one call at a time work on it.
 */
#include "pdf/pdf_writer.h"
#include "pdf/testing/pdf_writer.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "imaging/image_files.h"
#include "imaging/output_file.h"
#include "win/files.h"

namespace plat::pdf {

namespace {

// The JPEG quality factor of PDF pages: the same as the page files'.
constexpr int kJpegQualityFactor = 10;

// Pieces of output up to the one that throws, 0 for none
// (plat::pdf::test::ThrowAtWrite).
std::atomic<int> g_throwAt{0};

// The writer's output straight into the temporary file, in blocks: the
// document is never held whole in memory a second time.
class FilePipeline : public Pipeline {
public:
    explicit FilePipeline(imaging::OutputFile& file) : Pipeline("page file", nullptr), file_(file) {}
    void write(unsigned char const* data, size_t len) override {
        // fetch_sub returns the value before the decrement: with 3 set, two pieces pass, the third
        // throws, and the counter stands at 0, which turns the knob off again.
        if (g_throwAt.load() > 0 && g_throwAt.fetch_sub(1) == 1) throw std::runtime_error("write refused");
        // Draining first keeps the bytes in order, also when a large piece then bypasses the
        // buffer. With 60000 bytes held, a piece of 10000 exceeds 65536, so the 60000 go out and
        // the 10000 start the next block.
        if (used_ + len > sizeof buffer_) Drain();
        if (len >= sizeof buffer_) {
            file_.Write(data, len);
            return;
        }
        std::memcpy(buffer_ + used_, data, len);
        used_ += len;
    }
    // The end of the document is still in the buffer here and would be missing from the file
    // without this last drain.
    void finish() override { Drain(); }

private:
    void Drain() {
        if (used_ > 0) file_.Write(buffer_, used_);
        used_ = 0;
    }
    imaging::OutputFile& file_;
    unsigned char buffer_[64 * 1024];
    std::size_t used_ = 0;
};

// Takes the last page out of the document again.
void DropLastPage(QPDF& pdf, int& pages) {
    // EndPage appends, so the last page is the one just added. The count must fall with it, since
    // EndFile and PagesWritten go by it.
    QPDFPageDocumentHelper helper(pdf);
    helper.removePage(helper.getAllPages().back());
    --pages;
}

// Gives 1240 pixels at 150 dpi as 595.2000. The fixed notation matters because PDF numbers have no
// exponent form. dpi must not be 0, which StartPage ensures.
std::string Points(int pixels, int dpi) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(pixels) * 72.0 / double(dpi));
    return text;
}

}  // namespace

struct PdfWriter::Document {
    QPDF pdf;
    // Fixed by StartFile, so a later SetPath cannot make the clean-up delete some other file.
    std::string partName;
    int pages = 0;
    // The page being built.
    bool pageOpen = false;
    int kind = 0, width = 0, height = 0, xResolution = 0, yResolution = 0;
    // Empty means the page has no image yet, and EndPage then refuses it.
    std::string stream;  // G4 or JPEG data
};

PdfWriter::PdfWriter() = default;
PdfWriter::~PdfWriter() {
    std::lock_guard guard(lock_);
    if (document_) DeleteFileA(document_->partName.c_str());
}

void PdfWriter::SetPath(std::string path) {
    std::lock_guard guard(lock_);
    path_ = std::move(path);
}

int PdfWriter::StartFile(int) {
    std::lock_guard guard(lock_);
    if (path_.empty()) return 0;
    // A document still open is given up, and its temporary file goes with it even when the path
    // has changed since.
    if (document_) DeleteFileA(document_->partName.c_str());
    document_.reset();
    try {
        // Built aside and moved in last, so an exception leaves no half-made document. No file is
        // created yet; the first EndPage does that.
        auto document = std::make_unique<Document>();
        document->pdf.emptyPDF();
        document->partName = path_ + ".part";
        document_ = std::move(document);
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

// The page number is ignored: pages stand in the order in which they are ended. Calling this again
// before EndPage replaces the geometry and drops any image already taken.
int PdfWriter::StartPage(int, int kind, int width, int height, int xResolution, int yResolution) {
    std::lock_guard guard(lock_);
    if (!document_ || width <= 0 || height <= 0 || xResolution <= 0 || yResolution <= 0 || kind < 0 || kind > 2)
        return 0;
    Document& d = *document_;
    d.pageOpen = true;
    d.kind = kind;
    d.width = width;
    d.height = height;
    d.xResolution = xResolution;
    d.yResolution = yResolution;
    d.stream.clear();
    return 1;
}

int PdfWriter::LineArt(const imaging::PageImage& image) {
    std::lock_guard guard(lock_);
    // The size must match exactly, because EndPage writes the started width and height into the
    // image dictionary, and the decoder relies on them.
    if (!document_ || !document_->pageOpen || document_->kind != kKindLineArt || image.BitsPerPixel() != 1 ||
        image.Width() != document_->width || image.Height() != document_->height)
        return 0;
    const std::vector<BYTE> g4 = imaging::EncodeG4(image);
    // A failed encoding empties the stream, so an earlier image of the same page cannot slip
    // through EndPage.
    document_->stream.assign(g4.begin(), g4.end());
    return g4.empty() ? 0 : 1;
}

int PdfWriter::JpegImage(const imaging::PageImage& image) {
    std::lock_guard guard(lock_);
    if (!document_ || !document_->pageOpen || document_->kind == kKindLineArt ||
        (image.BitsPerPixel() != 8 && image.BitsPerPixel() != 24) || image.Width() != document_->width ||
        image.Height() != document_->height)
        return 0;
    const std::vector<BYTE> jpeg = imaging::EncodeJpeg(image, kJpegQualityFactor);
    document_->stream.assign(jpeg.begin(), jpeg.end());
    // The image's depth overrides the kind given to StartPage, since the colour space must match
    // the components in the JPEG: a page started as grey that receives a 24-bit image is written
    // as /DeviceRGB.
    document_->kind = image.BitsPerPixel() == 24 ? kKindColour : kKindGrey;
    return jpeg.empty() ? 0 : 1;
}

int PdfWriter::EndPage() {
    std::lock_guard guard(lock_);
    if (!document_ || !document_->pageOpen) return 0;
    Document& d = *document_;
    // Closed before anything can fail, so a refused page cannot be ended twice; the caller has to
    // start it again.
    d.pageOpen = false;
    if (d.stream.empty()) return 0;
    // A page that is not written leaves the document as it was before it,
    // whether the file refused it or the PDF library threw while writing:
    // the next page's document must not hold a page reported failed.
    bool added = false, written = false;
    try {
        QPDF& pdf = d.pdf;
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(d.width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(d.height));
        QPDFObjectHandle parms = QPDFObjectHandle::newNull();
        if (d.kind == kKindLineArt) {
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
            // A negative /K selects Group 4. /Columns must be given because the filter otherwise
            // assumes 1728, and /BlackIs1 false makes black pixels decode to 0, which is black in
            // /DeviceGray.
            parms = QPDFObjectHandle::parse("<< /K -1 /Columns " + std::to_string(d.width) + " /Rows " +
                                            std::to_string(d.height) + " /BlackIs1 false >>");
        } else {
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            dict.replaceKey("/ColorSpace",
                            QPDFObjectHandle::newName(d.kind == kKindColour ? "/DeviceRGB" : "/DeviceGray"));
        }
        image.replaceStreamData(
            d.stream, QPDFObjectHandle::newName(d.kind == kKindLineArt ? "/CCITTFaxDecode" : "/DCTDecode"), parms);

        const std::string w = Points(d.width, d.xResolution);
        const std::string h = Points(d.height, d.yResolution);
        // An image fills the unit square with its first row at the top, so scaling by the positive
        // page width and height keeps it upright and fills the page.
        QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf, "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n");
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + w + " " + h +
                                                        "] /Resources << /XObject << >> >> >>");
        page.getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
        page.replaceKey("/Contents", contents);
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        // From here on a failure has to take the page out again; until now the page tree was
        // unchanged.
        added = true;
        ++d.pages;
        d.stream.clear();

        // Each page's document replaces the last one whole; only the
        // finished document is flushed to the disk, by EndFile.
        // An uncommitted file is removed: the temporary file still holds
        // the earlier pages.
        imaging::OutputFile file(d.partName);
        if (file.Open()) {
            FilePipeline output(file);
            QPDFWriter writer(pdf);
            writer.setOutputPipeline(&output);
            // Keeps qpdf from decoding the streams, so the G4 and JPEG data go out as they were
            // encoded.
            writer.setDecodeLevel(qpdf_dl_none);
            writer.write();
            // The one place where written becomes true: a file that does not open, an exception or
            // a refused commit all lead to the removal below.
            written = file.Commit(false);
        }
    } catch (const std::exception&) {
        written = false;
    }
    if (added && !written) {
        try {
            DropLastPage(d.pdf, d.pages);
        } catch (const std::exception&) {
            // Nothing more can be done here; the call still fails.
        }
    }
    return written ? 1 : 0;
}

int PdfWriter::EndFile() {
    std::lock_guard guard(lock_);
    if (!document_) return 0;
    // Taking the document out first leaves the writer idle whatever happens next, so a failed
    // EndFile cannot be repeated without a new StartFile.
    const std::unique_ptr<Document> document = std::move(document_);
    if (document->pages == 0) {
        DeleteFileA(document->partName.c_str());
        return 0;
    }
    // Flushing before the rename means the target name appears only once the contents have been
    // flushed. If the flush fails, the move is not tried.
    if (!imaging::FlushWholeFile(document->partName) || !MoveFileA(document->partName.c_str(), path_.c_str())) {
        DeleteFileA(document->partName.c_str());
        return 0;
    }
    return 1;
}

int PdfWriter::PagesWritten() const {
    std::lock_guard guard(lock_);
    return document_ ? document_->pages : 0;
}

namespace test {

void ThrowAtWrite(int nth) { g_throwAt.store(nth > 0 ? nth : 0); }

}  // namespace test

}  // namespace plat::pdf
