/*
 * Saves generated pages through the imaging library and checks the files with independent readers:
 * libtiff, libjpeg and Qt. Most checks also load the file back through the library and compare it
 * with the page, so a mistake shared by its writer and reader still shows up in the outside
 * reader. The tests use a fixture with a temporary root, where a file has two names: the Windows
 * path given to the library and the host path given to the outside readers. Other tests cover
 * interrupted saves, the in-memory DIB form and widening by repeated pixels.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/image_files.h"
#include "imaging/output_file.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;
using namespace plat::imaging;

// A page with structure in every depth: diagonal bars for line art, a
// smooth gradient for grey and colour (JPEG's PSNR is measured on it).
PageImage MakePage(int bits, int width = 203, int height = 131, int dpi = 200) {
    PageImage image;
    std::vector<PaletteEntry> palette;
    if (bits == 1) palette = {{255, 255, 255}, {0, 0, 0}};
    if (bits == 8)
        for (int i = 0; i < 256; ++i) palette.push_back({BYTE(i), BYTE(i), BYTE(i)});
    // Whole bytes first, then rounded up to a multiple of four for the stored row: 203 pixels take
    // 26 and 28 bytes at 1 bit, 609 and 612 at 24 bits.
    const int lineBytes = (width * bits + 7) / 8;
    EXPECT_TRUE(image.Create(width, height, bits, (lineBytes + 3) & ~3, palette));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* row = image.Row(y);
            if (bits == 1) {
                // Bars nine pixels wide, black where (x + y) / 9 is even, plus a black left
                // column: at x 0, y 9 the bar is white but the pixel is still black. Bits are only
                // ever set, so the white ones rely on Create handing out zeroed rows.
                if (((x + y) / 9) % 2 == 0 || x == 0) row[x / 8] = BYTE(row[x / 8] | (0x80 >> (x % 8)));
            } else if (bits == 8) {
                row[x] = BYTE((x * 255) / width);
            } else {
                row[3 * x] = BYTE((x * 255) / width);
                row[3 * x + 1] = BYTE((y * 255) / height);
                // Blue runs from 64 to 190 on the default page while red follows x and green
                // follows y, so swapped channels or axes change the pixels.
                row[3 * x + 2] = BYTE(((x + y) * 127) / (width + height) + 64);
            }
        }
    image.XResolution = image.YResolution = dpi;
    return image;
}

// The leftmost pixel is the highest bit of its byte: x 10 is bit 5 of byte 1. `channel` counts
// only at 24 bits, where 0 is red.
int Pixel(const PageImage& image, int x, int y, int channel = 0) {
    const BYTE* row = image.Row(y);
    if (image.BitsPerPixel() == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    if (image.BitsPerPixel() == 8) return row[x];
    return row[3 * x + channel];
}

// Compares pixels and not bytes, so row padding and palettes play no part.
bool SamePixels(const PageImage& a, const PageImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return false;
    const int channels = a.BitsPerPixel() == 24 ? 3 : 1;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int c = 0; c < channels; ++c)
                if (Pixel(a, x, y, c) != Pixel(b, x, y, c)) return false;
    return true;
}

class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root_.c() / "out"); }
    fs::path Host(const std::string& name) const { return root_.c() / "out" / name; }
    // Names the same file as Host does, in the form the library takes.
    static std::string Win(const std::string& name) { return "c:\\out\\" + name; }
    // Each call truncates the file, so the new line replaces the earlier setting instead of adding
    // to it.
    void SetRoot(const std::string& line) { std::ofstream(root_.path() / "platform.conf") << line << "\n"; }
    // Counts everything in the output folder, which is how a temporary left behind by a save is
    // noticed.
    std::size_t FilesInFolder() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_.c() / "out")) ++n;
        return n;
    }
    mfptest::TempRoot root_;
};

// One kind of TIFF to save, with the tag values libtiff must then find in it.
struct TiffCase {
    int bits;
    FileFormat format;
    uint16_t compression;
    uint16_t photometric;
};

TEST_F(ImageFiles, TiffFilesCarryCompressionDepthPhotometricResolutionAndPixels) {
    // The 1-bit pages have white as their first palette entry, hence min-is-white; in the grey
    // page level 0 is black.
    const TiffCase cases[] = {
        {1, FileFormat::TiffG4, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE},
        {1, FileFormat::Tiff, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE},
        {8, FileFormat::Tiff, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK},
        {24, FileFormat::Tiff, COMPRESSION_NONE, PHOTOMETRIC_RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const PageImage page = MakePage(c.bits, 203, 131, 300);
        ASSERT_EQ(SaveImage(page, Win("p.tif"), c.format), kSaveOk);
        TIFF* tif = TIFFOpen(Host("p.tif").c_str(), "r");
        ASSERT_NE(tif, nullptr);
        uint16_t compression = 0, photometric = 0, bits = 0, samples = 0, unit = 0;
        float xres = 0, yres = 0;
        uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        EXPECT_EQ(compression, c.compression);
        EXPECT_EQ(photometric, c.photometric);
        // Bits per sample times samples gives the page depth: 8 x 3 is 24.
        EXPECT_EQ(bits * samples, c.bits);
        EXPECT_EQ(unit, RESUNIT_INCH);
        EXPECT_EQ(xres, 300.0f);
        EXPECT_EQ(yres, 300.0f);
        EXPECT_EQ(width, 203u);
        EXPECT_EQ(height, 131u);
        std::vector<BYTE> row(std::size_t(TIFFScanlineSize(tif)));
        bool same = true;
        for (uint32_t y = 0; y < height; ++y) {
            ASSERT_GE(TIFFReadScanline(tif, row.data(), y, 0), 0);
            // Compares every byte of the scanline but not the stored row's padding: 26 of 28 bytes
            // for the 1-bit page.
            same = same && std::equal(row.begin(), row.end(), page.Row(int(y)));
        }
        EXPECT_TRUE(same);
        TIFFClose(tif);

        PageImage back;
        ASSERT_TRUE(LoadImage(Win("p.tif"), back));
        EXPECT_TRUE(SamePixels(page, back));
        EXPECT_EQ(back.XResolution, 300);
    }
}

// The stream for a PDF page and the strip in a saved G4 file must be the same bytes. A single
// strip is asserted first, because with several of them strip 0 would hold only part of the page.
TEST_F(ImageFiles, G4StreamIsTheStripOfTheG4File) {
    const PageImage page = MakePage(1, 1700, 220);
    ASSERT_EQ(SaveImage(page, Win("g4.tif"), FileFormat::TiffG4), kSaveOk);
    TIFF* tif = TIFFOpen(Host("g4.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    ASSERT_EQ(TIFFNumberOfStrips(tif), 1u);
    std::vector<BYTE> strip(std::size_t(TIFFRawStripSize(tif, 0)));
    ASSERT_EQ(TIFFReadRawStrip(tif, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
    TIFFClose(tif);
    EXPECT_EQ(EncodeG4(page), strip);
    // G4 codes only black and white, so a grey page gives an empty stream.
    EXPECT_TRUE(EncodeG4(MakePage(8)).empty());
}

// libjpeg as the reader: JFIF density in dots per inch, components, PSNR.
struct JpegRead {
    // Everything stays 0 when the file cannot be opened, so a missing file fails the component
    // check.
    int components = 0, unit = 0, xDensity = 0, yDensity = 0, width = 0, height = 0;
    std::vector<BYTE> pixels;
};
JpegRead ReadJpeg(const fs::path& path) {
    JpegRead r;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return r;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    r.components = info.output_components;
    r.unit = info.density_unit;
    r.xDensity = info.X_density;
    r.yDensity = info.Y_density;
    r.width = int(info.output_width);
    r.height = int(info.output_height);
    r.pixels.resize(std::size_t(r.width) * std::size_t(r.height) * std::size_t(r.components));
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both moves the row pointer on and
        // ends the loop.
        JSAMPROW row = r.pixels.data() + std::size_t(info.output_scanline) * std::size_t(r.width * r.components);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return r;
}

TEST_F(ImageFiles, JpegFilesCarryDensityComponentsAndStayCloseToThePage) {
    for (int bits : {8, 24}) {
        SCOPED_TRACE(bits);
        const PageImage page = MakePage(bits, 320, 240, 150);
        ASSERT_EQ(SaveImage(page, Win("p.jpg"), FileFormat::Jpeg), kSaveOk);
        const JpegRead r = ReadJpeg(Host("p.jpg"));
        EXPECT_EQ(r.components, bits / 8);
        // Density unit 1 is dots per inch in JFIF.
        EXPECT_EQ(r.unit, 1);
        EXPECT_EQ(r.xDensity, 150);
        EXPECT_EQ(r.yDensity, 150);
        ASSERT_EQ(r.width, 320);
        ASSERT_EQ(r.height, 240);
        double squares = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                for (int c = 0; c < r.components; ++c) {
                    const double d = double(r.pixels[std::size_t((y * 320 + x) * r.components + c)]) - Pixel(page, x, y, c);
                    squares += d * d;
                }
        // The mean squared error runs over every sample of every channel. 38 dB corresponds to a
        // mean square of about 10.3, or some 3.2 levels of typical error.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (320.0 * 240 * r.components)));
        EXPECT_GT(psnr, 38.0);  // quality 85 on a smooth page
        PageImage back;
        ASSERT_TRUE(LoadImage(Win("p.jpg"), back));
        EXPECT_EQ(back.BitsPerPixel(), bits);
        EXPECT_EQ(back.XResolution, 150);
    }
    EXPECT_EQ(JpegQualityForFactor(10), 85);
    // Line art is refused as JPEG with a result of its own, not reported as a failed write.
    EXPECT_EQ(SaveImage(MakePage(1), Win("line.jpg"), FileFormat::Jpeg), kSaveBadImage);
}

TEST_F(ImageFiles, BmpFilesReadByQtWithPaletteAndPixelsPerMetre) {
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        const PageImage page = MakePage(bits, 203, 131, 200);
        ASSERT_EQ(SaveImage(page, Win("p.bmp"), FileFormat::Bmp), kSaveOk);
        QImage q(QString::fromStdString(Host("p.bmp").string()), "BMP");
        ASSERT_FALSE(q.isNull());
        EXPECT_EQ(q.width(), 203);
        EXPECT_EQ(q.height(), 131);
        // BMP stores pixels per metre: 200 / 0.0254 is 7874.02, kept as 7874.
        EXPECT_EQ(q.dotsPerMeterX(), 7874);  // 200 dpi
        // Qt may hold a 24-bit file in a 32-bit image, so 32 counts as 24 here.
        EXPECT_EQ(q.depth() == 32 ? 24 : q.depth(), bits);
        bool same = true;
        for (int y = 0; y < 131; ++y)
            for (int x = 0; x < 203; ++x) {
                const QRgb c = q.pixel(x, y);
                // A set bit must come out dark, which checks the palette along with the bits.
                if (bits == 1) same = same && (qGray(c) < 128) == (Pixel(page, x, y) == 1);
                if (bits == 8) same = same && qGray(c) == Pixel(page, x, y);
                if (bits == 24)
                    same = same && qRed(c) == Pixel(page, x, y, 0) && qGreen(c) == Pixel(page, x, y, 1) &&
                           qBlue(c) == Pixel(page, x, y, 2);
            }
        EXPECT_TRUE(same);
        PageImage back;
        ASSERT_TRUE(LoadImage(Win("p.bmp"), back));
        EXPECT_TRUE(SamePixels(page, back));
        // 7874 x 0.0254 is 199.9996, so the loader has to round; cutting off would give 199.
        EXPECT_EQ(back.XResolution, 200);
    }
}

TEST_F(ImageFiles, AFailedOrStoppedSaveLeavesTheOlderFileAndNoTemporary) {
    std::ofstream(Host("old.tif")) << "older page";
    const PageImage page = MakePage(8, 300, 400);
    int calls = 0;
    SaveOptions stop;
    // The counter runs on across the three formats: the TIFF save gets two blocks and is stopped
    // at its third call, while JPEG and BMP are stopped at their first.
    stop.rows = [&](int, int) { return ++calls < 3 ? 1 : 0; };
    for (FileFormat f : {FileFormat::Tiff, FileFormat::Jpeg, FileFormat::Bmp})
        EXPECT_EQ(SaveImage(page, Win("old.tif"), f, stop), kSaveStopped);

    // From here on each save is expected to fail in writing, until the setting is cleared below.
    SetRoot("disk.full=1");
    for (FileFormat f : {FileFormat::Tiff, FileFormat::Jpeg, FileFormat::Bmp})
        EXPECT_EQ(SaveImage(page, Win("old.tif"), f), kSaveWriteFailed);
    EXPECT_EQ(SaveImage(MakePage(1), Win("old.tif"), FileFormat::TiffG4), kSaveWriteFailed);
    std::ifstream in(Host("old.tif"));
    std::string text;
    std::getline(in, text);
    // The old content has to survive seven unsuccessful saves, three stopped and four failed.
    EXPECT_EQ(text, "older page");
    EXPECT_EQ(FilesInFolder(), 1u);

    // Clears the disk-full setting, so that the next save can succeed and replace the old file.
    SetRoot("");
    SaveOptions count;
    std::vector<std::pair<int, int>> blocks;
    count.rows = [&](int first, int n) {
        blocks.push_back({first, n});
        return 1;
    };
    ASSERT_EQ(SaveImage(page, Win("old.tif"), FileFormat::Tiff, count), kSaveOk);
    ASSERT_EQ(blocks.size(), 7u);  // 400 rows in blocks of 64
    // Six full blocks cover rows 0 to 383, which leaves 16 rows from 384.
    EXPECT_EQ(blocks.back(), std::make_pair(384, 16));
    EXPECT_EQ(FilesInFolder(), 1u);
    // A folder that does not exist is reported as a write failure too.
    EXPECT_EQ(SaveImage(page, "c:\\missing\\p.tif", FileFormat::Tiff), kSaveWriteFailed);
}

TEST_F(ImageFiles, DibRoundTripIsBottomUpAndTurnsBlackFirstLineArt) {
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        const PageImage page = MakePage(bits, 77, 13, 300);
        const std::vector<BYTE> dib = ToDib(page);
        ASSERT_GE(dib.size(), 40u);
        // One four-byte entry per colour: 8 bytes at 1 bit, 1024 at 8 bits, none at 24.
        const std::size_t palette = bits <= 8 ? (std::size_t(1) << bits) * 4 : 0;
        // DIB rows are padded to four bytes: 77 pixels take 12 bytes at 1 bit, 80 at 8 bits and
        // 232 at 24 bits.
        const std::size_t stride = ((77u * unsigned(bits) + 31) / 32) * 4;
        // The 1-bit case makes 40 + 8 + 12 x 13 = 204 bytes. The row comparison below leaves out
        // 24 bits, because a DIB stores blue first and the page red first; there the round trip
        // checks the pixels.
        ASSERT_EQ(dib.size(), 40 + palette + stride * 13);
        // The last DIB row is the first scan row.
        EXPECT_TRUE(bits == 24 || std::equal(page.Row(0), page.Row(0) + (77 * bits + 7) / 8, dib.data() + 40 + palette + stride * 12));
        PageImage back;
        ASSERT_TRUE(FromDib(dib.data(), dib.size(), back));
        EXPECT_TRUE(SamePixels(page, back));
        EXPECT_EQ(back.XResolution, 300);
        // One byte short of the last row must be refused, not read past the end.
        EXPECT_FALSE(FromDib(dib.data(), dib.size() - 1, back));
    }
    // A 1-bit DIB whose palette starts with black comes back with a set bit black.
    PageImage page = MakePage(1, 64, 4);
    std::vector<BYTE> dib = ToDib(page);
    // Swaps the two palette entries at bytes 40 and 44 and then inverts all bits from byte 48 on.
    // The two changes cancel out, so the picture is the same and must load equal to the page.
    std::swap_ranges(dib.begin() + 40, dib.begin() + 44, dib.begin() + 44);
    for (std::size_t i = 48; i < dib.size(); ++i) dib[i] = BYTE(~dib[i]);
    PageImage back;
    ASSERT_TRUE(FromDib(dib.data(), dib.size(), back));
    EXPECT_TRUE(SamePixels(page, back));
}

TEST_F(ImageFiles, StretchToWidthRepeatsPixels) {
    const PageImage page = MakePage(1, 100, 5);
    PageImage wide;
    ASSERT_TRUE(StretchToWidth(page, 200, wide));
    ASSERT_EQ(wide.Width(), 200);
    bool same = true;
    // Doubling the width makes target pixels 2k and 2k + 1 both take source pixel k, with the rows
    // unchanged.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 200; ++x) same = same && Pixel(wide, x, y) == Pixel(page, x / 2, y);
    EXPECT_TRUE(same);
    const PageImage grey = MakePage(8, 10, 2);
    ASSERT_TRUE(StretchToWidth(grey, 30, wide));
    // At three times the width the last pixel takes 29 x 10 / 30 = 9, the last source pixel. The
    // target still holds the 1-bit result, so this also covers reuse at another depth.
    EXPECT_EQ(Pixel(wide, 29, 1), Pixel(grey, 9, 1));
}

}  // namespace
