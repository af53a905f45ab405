#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "imaging/image_files.h"
#include "pdf/pdf_writer.h"
#include "pdf/testing/pdf_writer.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;
using plat::imaging::PageImage;
using plat::imaging::PaletteEntry;
using plat::pdf::PdfWriter;

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
    // One blank between words, so the readers' column padding does not matter.
    std::string squeezed;
    for (char c : out)
        if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
    return squeezed;
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An asymmetric page (a block in the top-left corner, a bar at the bottom),
// so a page upside down or mirrored shows.
PageImage MakePage(int bits, int width, int height, int dpi) {
    PageImage image;
    std::vector<PaletteEntry> palette;
    if (bits == 1) palette = {{255, 255, 255}, {0, 0, 0}};
    if (bits == 8)
        for (int i = 0; i < 256; ++i) palette.push_back({BYTE(i), BYTE(i), BYTE(i)});
    const int lineBytes = (width * bits + 7) / 8;
    EXPECT_TRUE(image.Create(width, height, bits, (lineBytes + 3) & ~3, palette));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool dark = (x < width / 3 && y < height / 4) || y > height - 10 || ((x * 7 + y * 3) % 23 == 0);
            BYTE* row = image.Row(y);
            if (bits == 1) {
                if (dark) row[x / 8] = BYTE(row[x / 8] | (0x80 >> (x % 8)));
            } else if (bits == 8) {
                row[x] = dark ? 0 : 255;
            } else {
                row[3 * x] = dark ? 0 : 255;
                row[3 * x + 1] = dark ? 0 : 200;
                row[3 * x + 2] = dark ? 0 : 255;
            }
        }
    image.XResolution = image.YResolution = dpi;
    return image;
}

class PdfFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root_.c() / "scans"); }
    fs::path Host(const std::string& name) const { return root_.c() / "scans" / name; }
    static std::string Win(const std::string& name) { return "c:\\scans\\" + name; }
    void SetRoot(const std::string& line) { std::ofstream(root_.path() / "platform.conf") << line << "\n"; }

    int AddPage(PdfWriter& writer, int number, const PageImage& page) {
        const int kind = page.BitsPerPixel() == 1 ? 0 : page.BitsPerPixel() == 8 ? 1 : 2;
        if (!writer.StartPage(number, kind, page.Width(), page.Height(), page.XResolution, page.YResolution)) return 0;
        if (kind == 0) writer.LineArt(page);
        else writer.JpegImage(page);
        return writer.EndPage();
    }
    mfptest::TempRoot root_;
};

TEST_F(PdfFiles, PagesPassTheirStreamsThroughAndRenderUprightBlackOnWhite) {
    const PageImage line = MakePage(1, 1656, 400, 200);
    const PageImage grey = MakePage(8, 600, 300, 150);
    const PageImage colour = MakePage(24, 300, 200, 100);
    PdfWriter writer;
    writer.SetPath(Win("job.pdf"));
    ASSERT_EQ(writer.StartFile(2), 1);
    ASSERT_EQ(AddPage(writer, 1, line), 1);
    ASSERT_EQ(AddPage(writer, 2, grey), 1);
    ASSERT_EQ(AddPage(writer, 3, colour), 1);
    EXPECT_FALSE(fs::exists(Host("job.pdf")));  // under its temporary name until the end
    ASSERT_EQ(writer.EndFile(), 1);
    const std::string pdf = Host("job.pdf").string();

    EXPECT_NE(Shell("qpdf --check " + pdf).find("No syntax or stream encoding errors"), std::string::npos);
    const std::string info = Shell("pdfinfo -f 1 -l 3 " + pdf);
    EXPECT_NE(info.find("Pages: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 1 size: 596.16 x 144 pts"), std::string::npos) << info;  // 1656 x 72 / 200
    EXPECT_NE(info.find("Page 2 size: 288 x 144 pts"), std::string::npos) << info;
    const std::string list = Shell("pdfimages -list " + pdf);
    std::istringstream rows(list);
    std::string headerLine, dashes, row;
    std::getline(rows, headerLine);
    std::getline(rows, dashes);
    const char* expected[] = {"1656 400 gray 1 1 ccitt", "600 300 gray 1 8 jpeg", "300 200 rgb 3 8 jpeg"};
    const char* ppi[] = {"200 200", "150 150", "100 100"};
    for (int i = 0; i < 3; ++i) {
        std::getline(rows, row);
        std::istringstream f(row);
        std::string page, num, type, w, h, color, comp, bpc, enc, interp, object, id, xppi, yppi;
        f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc >> interp >> object >> id >> xppi >> yppi;
        EXPECT_EQ(w + " " + h + " " + color + " " + comp + " " + bpc + " " + enc, expected[i]) << list;
        EXPECT_EQ(xppi + " " + yppi, ppi[i]) << list;
    }

    // The embedded streams are ours byte for byte.
    Shell("pdfimages -all " + pdf + " " + Host("img").string());
    const std::vector<BYTE> g4 = plat::imaging::EncodeG4(line);
    EXPECT_EQ(Slurp(Host("img-000.ccitt")), std::string(g4.begin(), g4.end()));
    const std::vector<BYTE> jpeg = plat::imaging::EncodeJpeg(grey, 10);
    EXPECT_EQ(Slurp(Host("img-001.jpg")), std::string(jpeg.begin(), jpeg.end()));

    // poppler's decoder gives our line art back bit for bit, a set bit black.
    Shell("pdfimages -f 1 -l 1 " + pdf + " " + Host("dec").string());
    const std::string pbm = Slurp(Host("dec-000.pbm"));
    const std::string pbmHead = "P4\n1656 400\n";
    ASSERT_EQ(pbm.substr(0, pbmHead.size()), pbmHead);
    bool same = pbm.size() == pbmHead.size() + 207u * 400u;
    for (int y = 0; same && y < 400; ++y)
        same = std::equal(line.Row(y), line.Row(y) + 207, reinterpret_cast<const BYTE*>(pbm.data()) + pbmHead.size() + 207u * unsigned(y));
    EXPECT_TRUE(same);

    // Rendered at the scan resolution the page is upright, black on white:
    // every rendered row is its scan row (poppler's scaler may take the row
    // next to it at exact 1:1 scale).
    Shell("pdftoppm -f 1 -l 1 -r 200 -gray -aa no -aaVector no " + pdf + " " + Host("render").string());
    const std::string pgm = Slurp(Host("render-1.pgm"));
    const std::string head = "P5\n1656 400\n255\n";
    ASSERT_EQ(pgm.substr(0, head.size()), head);
    int wrongRows = 0;
    for (int y = 0; y < 400; ++y) {
        bool matched = false;
        for (int from = std::max(0, y - 1); from <= std::min(399, y + 1) && !matched; ++from) {
            bool rowSame = true;
            for (int x = 0; x < 1656 && rowSame; ++x) {
                const bool black = (line.Row(from)[x / 8] >> (7 - x % 8)) & 1;
                rowSame = black == (BYTE(pgm[head.size() + std::size_t(y) * 1656 + std::size_t(x)]) < 128);
            }
            matched = rowSame;
        }
        wrongRows += !matched;
    }
    EXPECT_LE(wrongRows, 4);  // a few rows at the scaler's seams
    auto renderedBlack = [&](int x, int y) { return BYTE(pgm[head.size() + std::size_t(y) * 1656 + std::size_t(x)]) < 128; };
    EXPECT_TRUE(renderedBlack(20, 20));     // the block is top left
    EXPECT_FALSE(renderedBlack(1640, 20));  // not top right
    EXPECT_TRUE(renderedBlack(1000, 395));  // the bar is at the bottom
}

TEST_F(PdfFiles, AFullDiskKeepsTheCompletePagesAndNothingIsReplaced) {
    const PageImage line = MakePage(1, 800, 300, 200);
    PdfWriter writer;
    writer.SetPath(Win("full.pdf"));
    ASSERT_EQ(writer.StartFile(2), 1);
    ASSERT_EQ(AddPage(writer, 1, line), 1);
    SetRoot("disk.full=1");
    EXPECT_EQ(AddPage(writer, 2, line), 0);
    SetRoot("");
    ASSERT_EQ(writer.EndFile(), 1);
    EXPECT_NE(Shell("pdfinfo " + Host("full.pdf").string()).find("Pages: 1"), std::string::npos);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_.c() / "scans")) ++files;
    EXPECT_EQ(files, 1u);

    // A disk that fills while a longer document is being written out, after
    // the first blocks of it: the earlier document stays whole, and no
    // temporary file is left beside it.
    const PageImage grey = MakePage(8, 1400, 1400, 200);
    writer.SetPath(Win("cut.pdf"));
    ASSERT_EQ(writer.StartFile(2), 1);
    ASSERT_EQ(AddPage(writer, 1, grey), 1);
    ASSERT_EQ(AddPage(writer, 2, grey), 1);
    ASSERT_GT(fs::file_size(Host("cut.pdf.part")), 3 * 65536u);  // written in several blocks
    SetRoot("disk.full.at.write=3");
    EXPECT_EQ(AddPage(writer, 3, grey), 0);
    SetRoot("");
    files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_.c() / "scans")) ++files;
    EXPECT_EQ(files, 2u);  // full.pdf and the document so far
    ASSERT_EQ(writer.EndFile(), 1);
    EXPECT_NE(Shell("qpdf --check " + Host("cut.pdf").string()).find("No syntax or stream encoding errors"),
              std::string::npos);
    EXPECT_NE(Shell("pdfinfo " + Host("cut.pdf").string()).find("Pages: 2"), std::string::npos);
    fs::remove(Host("cut.pdf"));

    // An existing document is never replaced.
    writer.SetPath(Win("full.pdf"));
    ASSERT_EQ(writer.StartFile(2), 1);
    ASSERT_EQ(AddPage(writer, 1, MakePage(8, 100, 100, 100)), 1);
    EXPECT_EQ(writer.EndFile(), 0);
    EXPECT_NE(Shell("pdfimages -list " + Host("full.pdf").string()).find("ccitt"), std::string::npos);

    // An end without a started file, or without a page, does nothing.
    PdfWriter idle;
    EXPECT_EQ(idle.EndFile(), 0);
    idle.SetPath(Win("empty.pdf"));
    ASSERT_EQ(idle.StartFile(2), 1);
    EXPECT_EQ(idle.StartPage(1, 0, 0, 10, 200, 200), 0);
    EXPECT_EQ(idle.EndFile(), 0);
    EXPECT_FALSE(fs::exists(Host("empty.pdf")));
    EXPECT_EQ(plat::pdf::pdfEndFile(), 0);
}

// The PDF library throwing while it writes a page's document, at its first
// piece of output and part-way through: the page is refused, the temporary
// document keeps its bytes, no other file is left, and the next page's
// document holds only the pages reported written.
TEST_F(PdfFiles, APageWhoseWritingThrowsLeavesTheDocumentAsItWas) {
    const PageImage first = MakePage(8, 1400, 1400, 200), refused = MakePage(1, 600, 200, 200),
                    last = MakePage(8, 120, 100, 100);
    for (int at : {1, 40}) {
        SCOPED_TRACE(at);
        PdfWriter writer;
        writer.SetPath(Win("throw.pdf"));
        ASSERT_EQ(writer.StartFile(2), 1);
        ASSERT_EQ(AddPage(writer, 1, first), 1);
        const std::string before = Slurp(Host("throw.pdf.part"));
        plat::pdf::test::ThrowAtWrite(at);
        EXPECT_EQ(AddPage(writer, 2, refused), 0);
        plat::pdf::test::ThrowAtWrite(0);
        EXPECT_EQ(writer.PagesWritten(), 1);
        EXPECT_EQ(Slurp(Host("throw.pdf.part")), before);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_.c() / "scans")) ++files;
        EXPECT_EQ(files, 1u);

        ASSERT_EQ(AddPage(writer, 3, last), 1);
        ASSERT_EQ(writer.EndFile(), 1);
        EXPECT_NE(Shell("pdfinfo " + Host("throw.pdf").string()).find("Pages: 2"), std::string::npos);
        const std::string images = Shell("pdfimages -list " + Host("throw.pdf").string());
        EXPECT_NE(images.find("1 0 image 1400 1400"), std::string::npos) << images;
        EXPECT_NE(images.find("2 1 image 120 100"), std::string::npos) << images;
        EXPECT_EQ(images.find("ccitt"), std::string::npos) << images;
        fs::remove(Host("throw.pdf"));
    }
}

}  // namespace
