// The watermark's and overlay's rules and geometry: escapement, grey and
// the placement that centres the turned text box; the page rule, poster
// tiles counting as their engine page; overlay files checked before use and
// drawn at their exact place, or left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "marks.h"
#include "temp_root.h"
#include "win/gdi_dc.h"
#include "memory_page.h"

namespace {

using render::DeviceRecord;

// The escapement is the angle in tenths of a degree, with whole turns dropped: 405 leaves 45 and
// gives 450, and 360 gives 0. The grey values agree with (100 - density) * 255 / 100 cut toward
// zero: 75 * 255 / 100 = 191.25 gives 191.
TEST(WatermarkGeometry, EscapementGreyAndReferencePoints) {
    EXPECT_EQ(render::WatermarkEscapement(45), 450);
    EXPECT_EQ(render::WatermarkEscapement(360), 0);
    EXPECT_EQ(render::WatermarkEscapement(270), 2700);
    EXPECT_EQ(render::WatermarkEscapement(405), 450);
    EXPECT_EQ(render::WatermarkGrey(25), 191);
    EXPECT_EQ(render::WatermarkGrey(100), 0);
    EXPECT_EQ(render::WatermarkGrey(0), 255);
    // Above 100 the grey is cut to 8 bits.
    EXPECT_EQ(render::WatermarkGrey(150), static_cast<BYTE>(-127));

    // Extent 1000 x 200 on a 4000 x 6000 page.
    const POINT flat = render::WatermarkOrigin(0, 1000, 200, 4000, 6000);
    // An unturned box is centred by its top-left corner: (4000 - 1000) / 2 = 1500 and (6000 - 200)
    // / 2 = 2900.
    EXPECT_EQ(flat.x, 1500);
    EXPECT_EQ(flat.y, 2900);
    // 270 degrees (third case): the run goes down from its top-right corner.
    const POINT down = render::WatermarkOrigin(2700, 1000, 200, 4000, 6000);
    // The turned box is 200 wide and 1000 high, so it spans x 1900 to 2100 and starts at y 2500.
    // The expected 2501 pins the exact integer result, one dot below that edge.
    EXPECT_EQ(down.x, 2100);
    EXPECT_EQ(down.y, 2501);
    // 45 degrees: the box's left edge and its top corner.
    const POINT up = render::WatermarkOrigin(450, 1000, 200, 4000, 6000);
    // At 45 degrees sine and cosine are both s, so the turned box measures (1000 + 200) * s, about
    // 848.5, each way. The reference point is then near (1575.7, 3282.8), and a tolerance of 1
    // allows for rounding to whole dots.
    const double s = std::sqrt(0.5);
    EXPECT_NEAR(up.x, (4000 - 1200 * s) / 2, 1);
    EXPECT_NEAR(up.y, (6000 - 1200 * s) / 2 + 1000 * s, 1);

    // Every case centres the turned box: its corners, from the reference
    // point along the turned baseline and down the turned cell.
    for (int e : {0, 1, 300, 450, 899, 900, 901, 1350, 1799, 1800, 1801, 2250, 2700, 2701, 3150, 3599}) {
        SCOPED_TRACE(e);
        const LONG cx = 1234, cy = 321, W = 4672, H = 6752;
        const POINT p = render::WatermarkOrigin(e, cx, cy, W, H);
        // Page y grows downwards while the angle turns anticlockwise. A step along the baseline is
        // therefore (cos, -sin) and a step down the cell is (sin, cos), which gives the signs in
        // the two corner tables.
        const double a = e * 3.14159265358979 / 1800, c = std::cos(a), sn = std::sin(a);
        const double xs[4] = {0.0, cx * c, cy * sn, cx * c + cy * sn};
        const double ys[4] = {0.0, -cx * sn, cy * c, -cx * sn + cy * c};
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (int i = 0; i < 4; ++i) {
            left = std::min(left, p.x + xs[i]);
            right = std::max(right, p.x + xs[i]);
            top = std::min(top, p.y + ys[i]);
            bottom = std::max(bottom, p.y + ys[i]);
        }
        // Only the centre of the corners' bounding box is compared, so the check holds in every
        // quadrant without knowing which corner is the reference point. The two dots of slack
        // cover integer rounding, also for angles just beside a right angle such as 899 and 901.
        EXPECT_NEAR((left + right) / 2, W / 2.0, 2.0);
        EXPECT_NEAR((top + bottom) / 2, H / 2.0, 2.0);
    }
}

// As the cases show, a value of 1 marks every page, 0 every page but the first, and 2 the first
// alone.
TEST(MarkPages, ThePageRuleCountsPagesAndAPostersTilesAsOnePage) {
    struct Case {
        LONG markPages;
        DWORD tiles;
        std::vector<bool> marked;  // pages started 1, 2, ...
    };
    const Case cases[] = {
        {1, 1, {true, true, true}},
        {0, 1, {false, true, true}},
        {2, 1, {true, false, false}},
        {0, 1, {false}},  // a one-page job
        {2, 1, {true}},
        // A 2 x 2 poster: four tiles per engine page.
        {2, 2, {true, true, true, true, false, false, false, false}},
        {0, 2, {false, false, false, false, true, true, true, true}},
        {1, 2, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one case's page counter and tile setting out of the
        // next.
        DeviceRecord r;
        // The value counts tiles along one side, so 2 means four tiles per engine page. Started
        // page 5 then belongs to engine page (5 - 1) / 4 + 1 = 2, where the expected marks of the
        // poster cases change over.
        r.posterTiles = c.tiles;
        for (size_t p = 0; p < c.marked.size(); ++p) {
            r.pagesStarted = static_cast<DWORD>(p + 1);
            EXPECT_EQ(render::MarkThisPage(r, c.markPages), c.marked[p])
                << "MarkPages " << c.markPages << ", tiles " << c.tiles << ", page " << p + 1;
        }
    }
}

// A BMP file of a w x h picture whose upper half is black, lower half white.
struct Bmp {
    DWORD header = 40;
    int bpp = 1;
    LONG w = 100, h = 100;
    bool topDown = false;
    LONG ppm = 0;
    DWORD compression = BI_RGB;
    DWORD clrUsed = 0;

    // Builds the whole file in memory: the 14-byte file header, the info header, the colour table,
    // then the rows. The buffer starts as zeros, so fields not written here, such as the tail of a
    // 124-byte header, stay zero.
    std::vector<BYTE> Bytes() const {
        const bool core = header == 12;
        // A 12-byte core header has 3-byte colour entries, the others 4-byte ones. A clrUsed of 0
        // stands for the full table, 256 entries at 8 bits, and depths above 8 bits have no table.
        const size_t entry = core ? 3 : 4, colours = bpp <= 8 ? (clrUsed != 0 ? clrUsed : size_t{1} << bpp) : 0;
        // Rows are padded to whole 32-bit units: 100 pixels of 1 bit give (100 + 31) / 32 = 4
        // units, or 16 bytes.
        const size_t stride = static_cast<size_t>((w * bpp + 31) / 32) * 4;
        const size_t offset = 14 + header + entry * colours;
        std::vector<BYTE> out(offset + stride * static_cast<size_t>(h), 0);
        // The fields lie at offsets that are not aligned for their size, so they are copied
        // bytewise rather than stored through a cast pointer.
        auto put32 = [&](size_t at, DWORD v) { std::memcpy(out.data() + at, &v, 4); };
        auto put16 = [&](size_t at, WORD v) { std::memcpy(out.data() + at, &v, 2); };
        out[0] = 'B';
        out[1] = 'M';
        put32(2, static_cast<DWORD>(out.size()));
        put32(10, static_cast<DWORD>(offset));
        put32(14, header);
        // The core header keeps width and height in 16 bits and ends after the bit depth. Writing
        // the longer header's fields here would run over the colour table, which starts at byte
        // 26.
        if (core) {
            put16(18, static_cast<WORD>(w));
            put16(20, static_cast<WORD>(h));
            put16(22, 1);
            put16(24, static_cast<WORD>(bpp));
        } else {
            put32(18, static_cast<DWORD>(w));
            // A negative height is how a BMP says that its first stored row is the top one; the
            // row placement below must agree with it.
            put32(22, static_cast<DWORD>(topDown ? -h : h));
            put16(26, 1);
            put16(28, static_cast<WORD>(bpp));
            put32(30, compression);
            put32(38, static_cast<DWORD>(ppm));
            put32(42, static_cast<DWORD>(ppm));
            put32(46, clrUsed);
        }
        // Index 0 black, index 1 (and the rest) white.
        for (size_t i = 1; i < colours; ++i) std::memset(out.data() + 14 + header + entry * i, 255, 3);
        for (LONG y = 0; y < h; ++y) {
            const bool black = y < h / 2;
            // Here y counts from the top of the picture. In a bottom-up file the top row is
            // therefore stored last, at index h - 1.
            BYTE* row = out.data() + offset + stride * static_cast<size_t>(topDown ? y : h - 1 - y);
            if (bpp <= 8) {
                // The fill byte puts index 1 in every pixel: eight per byte at 1 bit, two at 4
                // bits, one at 8 bits. Black rows need no write, since index 0 is already there.
                if (!black) std::memset(row, bpp == 1 ? 0xFF : bpp == 4 ? 0x11 : 0x01, stride);
            } else {
                std::memset(row, black ? 0 : 255, stride);
            }
        }
        return out;
    }
};

using mfptest::MemoryPage;

class OverlayFileTest : public ::testing::Test {
protected:
    // Replaces the one overlay file and loads it back by its drive path. The stream is a
    // temporary, so it is flushed and closed before the load, and opening it truncates what a
    // longer earlier case left. The caller frees a non-null result with GlobalFree.
    HGLOBAL Load(const std::vector<BYTE>& bytes) {
        std::filesystem::create_directories(root_.c());
        std::ofstream(root_.c() / "overlay.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return render::LoadOverlayBitmap(u"c:\\overlay.bmp");
    }
    mfptest::TempRoot root_;
};

TEST_F(OverlayFileTest, SoundFilesAreDrawnAtTheirExactPlaceAndOthersLeftOut) {
    struct Case {
        const char* name;
        Bmp bmp;
        std::function<void(std::vector<BYTE>&)> spoil;
        LONG size;  // expected width and height on the page, 0: no overlay
    };
    // The spoiling functions capture this helper by reference, so it must be declared before the
    // table and outlive it. They patch the file size at offset 2, the bits offset at 10, the
    // header size at 14, the width at 18 and the height at 22.
    auto put32 = [](std::vector<BYTE>& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); };
    // The drawn size is dots * 600 / dpi: 300 dots at 11811 pixels per metre, about 300 dpi, give
    // 600. Spoilers that shorten the file also rewrite its size field, so that the named defect is
    // reached and not just a size mismatch.
    const std::vector<Case> cases = {
        // 0 pixels per metre counts as 72 dpi: 100 dots become 833 at 600 dpi.
        {"1 bit bottom-up, 0 ppm", Bmp{}, {}, 833},
        {"1 bit top-down", Bmp{.topDown = true}, {}, 833},
        {"8 bits, 300 dpi", Bmp{.bpp = 8, .w = 300, .h = 300, .ppm = 11811}, {}, 600},
        {"8 bits top-down, 16 colours used", Bmp{.bpp = 8, .topDown = true, .clrUsed = 16}, {}, 833},
        {"24 bits, 20 ppm (below 1 dpi)", Bmp{.bpp = 24, .ppm = 20}, {}, 833},
        {"24 bits, 1 ppm", Bmp{.bpp = 24, .ppm = 1}, {}, 833},
        {"32 bits, 150 dpi", Bmp{.bpp = 32, .w = 150, .h = 150, .ppm = 5906}, {}, 600},
        {"4 bits top-down", Bmp{.bpp = 4, .w = 60, .h = 60, .topDown = true, .ppm = 2362}, {}, 600},
        {"core header", Bmp{.header = 12, .bpp = 8}, {}, 833},
        {"124-byte header", Bmp{.header = 124, .bpp = 24}, {}, 833},
        {"size field unlike the file", Bmp{}, [&](std::vector<BYTE>& b) { put32(b, 2, static_cast<DWORD>(b.size() + 1)); }, 0},
        {"no BM", Bmp{}, [](std::vector<BYTE>& b) { b[1] = 'A'; }, 0},
        {"bits offset past the end", Bmp{}, [&](std::vector<BYTE>& b) { put32(b, 10, static_cast<DWORD>(b.size() + 64)); }, 0},
        {"pixel array past the end", Bmp{}, [&](std::vector<BYTE>& b) { put32(b, 22, 101); }, 0},
        {"huge width", Bmp{}, [&](std::vector<BYTE>& b) { put32(b, 18, 0x7FFFFFFF); }, 0},
        {"height of the lowest value", Bmp{}, [&](std::vector<BYTE>& b) { put32(b, 22, 0x80000000u); }, 0},
        {"zero width", Bmp{}, [&](std::vector<BYTE>& b) { put32(b, 18, 0); }, 0},
        {"unknown header size", Bmp{}, [&](std::vector<BYTE>& b) { put32(b, 14, 64); }, 0},
        {"header past the end", Bmp{}, [](std::vector<BYTE>& b) { b.resize(40); std::memcpy(b.data() + 2, "\x28\0\0\0", 4); }, 0},
        {"16 bits", Bmp{.bpp = 16}, {}, 0},
        {"run-length compressed", Bmp{.bpp = 8, .compression = 1}, {}, 0},
        {"colour table past the end", Bmp{.bpp = 8}, [&](std::vector<BYTE>& b) {
             // Everything but the colour table is made to fit: the file has 154 bytes, the bits
             // start at 54 and a single row of 100 bytes ends exactly at the end. The 256 entries
             // of 4 bytes would need 1024 bytes after the header.
             b.resize(14 + 40 + 100);
             put32(b, 2, static_cast<DWORD>(b.size()));
             put32(b, 10, 14 + 40);
             put32(b, 22, 1);
         }, 0},
        {"file header only", Bmp{}, [&](std::vector<BYTE>& b) { b.resize(14); put32(b, 2, 14); }, 0},
    };
    const LONG page = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = c.bmp.Bytes();
        if (c.spoil) c.spoil(bytes);
        HGLOBAL overlay = Load(bytes);
        ASSERT_EQ(overlay != nullptr, c.size != 0);
        if (overlay == nullptr) continue;
        DeviceRecord r;
        r.reportedYDpi = 600;
        MemoryPage target(page, page);
        EXPECT_TRUE(render::DrawOverlayBitmap(r, target.dc, overlay, 100));
        // The handle is released before the page is read, so the drawing must not depend on the
        // overlay's memory any longer.
        GlobalFree(overlay);
        // Upper half black, centred.
        const LONG x0 = (page - c.size) / 2, y0 = x0, mid = y0 + c.size / 2;
        long wrong = 0;
        for (LONG y = 0; y < page; ++y) {
            if (std::abs(y - mid) <= 1) continue;  // the rounded middle row
            // Each dot is compared with its expected colour, so stray black outside the picture
            // counts as much as missing black inside. Counting gives one failure per case instead
            // of up to a million.
            for (LONG x = 0; x < page; ++x) wrong += target.Black(x, y) != (x >= x0 && x < x0 + c.size && y >= y0 && y < mid);
        }
        EXPECT_EQ(wrong, 0);
    }
    // A path that cannot be read, and none.
    EXPECT_EQ(render::LoadOverlayBitmap(u"c:\\missing\\overlay.bmp"), nullptr);
    EXPECT_EQ(render::LoadOverlayBitmap(u""), nullptr);
}

// A watermark drawn with a kept font comes out as one drawn with a fresh
// font: the font is taken again while its description holds and replaced
// when the mark's size, angle, style or face changes it.
TEST(WatermarkFont, AKeptFontIsTakenOnlyWhileItsDescriptionHolds) {
    auto mark = [](std::u16string_view face, WORD points, WORD angle, WORD style) {
        // Zeroing the record first leaves the face name and the text terminated, since the copies
        // bring no terminator.
        render::WATERMARK_RECORD m{};
        std::copy(face.begin(), face.end(), m.FaceName);
        const std::u16string_view text = u"COPY";
        std::copy(text.begin(), text.end(), m.Text);
        m.PointSize = points;
        m.Angle = angle;
        m.Style = style;
        m.Density = 50;
        return m;
    };
    struct Step {
        const char* name;
        render::WATERMARK_RECORD mark;
        bool sameFont;  // the kept font is the one of the step before
    };
    // The order matters, as each step is judged against the font left by the one before. The last
    // step returns to the first description and still expects a change: one font is kept, not a
    // collection of earlier ones.
    const std::vector<Step> steps = {
        {"first", mark(u"DejaVu Sans", 36, 45, 0), false},
        {"the same mark", mark(u"DejaVu Sans", 36, 45, 0), true},
        {"another size", mark(u"DejaVu Sans", 24, 45, 0), false},
        {"another angle", mark(u"DejaVu Sans", 24, 0, 0), false},
        {"bold", mark(u"DejaVu Sans", 24, 0, 1), false},
        {"another face", mark(u"DejaVu Serif", 24, 0, 1), false},
        {"the first again", mark(u"DejaVu Sans", 36, 45, 0), false},
    };
    const LONG side = 600;
    // One record serves all steps, because its kept font has to survive from one to the next.
    DeviceRecord r;
    void* before = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        MemoryPage kept(side, side), fresh(side, side);
        ASSERT_TRUE(render::DrawWatermarkOn(kept.dc, step.mark, nullptr, nullptr, &r.watermarkFont));
        ASSERT_TRUE(render::DrawWatermarkOn(fresh.dc, step.mark));
        // This must hold before the comparison: at the first step `before` is null, and a null
        // font would pass for a kept one.
        ASSERT_NE(r.watermarkFont.font, nullptr);
        EXPECT_EQ(r.watermarkFont.font == before, step.sameFont);
        before = r.watermarkFont.font;
        // Two blank pages would also be equal, so the reference page must show some black before
        // the bytes are compared.
        EXPECT_GT(fresh.Count(0, 0, side, side), 0);
        EXPECT_EQ(std::memcmp(kept.bits, fresh.bits, static_cast<size_t>(kept.stride) * side), 0);
    }
    render::FreeWatermarkFont(&r);
    EXPECT_EQ(r.watermarkFont.font, nullptr);
}

TEST(OverlayPlacement, SizesFromTheResolutionTheScaleAndTheReportedDpi) {
    render::OverlayFile f;
    f.width = f.height = 100;
    struct Case {
        LONG ppm, scale, dpi, expected;
    };
    // Below 1 dpi the resolution counts as 72: 39 per metre is 0.99 dpi and gives 100 * 600 / 72 =
    // 833. At 40 per metre, 1.016 dpi, the true value is used and gives 59055. The last case, 100
    // * 1200 / 96.012 = 1249.8, shows rounding to nearest.
    for (const Case c : {Case{0, 100, 600, 833}, Case{39, 100, 600, 833}, Case{40, 100, 600, 59055},
                         Case{11811, 100, 600, 200}, Case{11811, 100, 300, 100}, Case{11811, 50, 1200, 200},
                         Case{3780, 100, 1200, 1250}}) {
        SCOPED_TRACE(c.ppm);
        f.xPelsPerMeter = c.ppm;
        const RECT at = render::OverlayPlacement(f, 4000, 6000, c.scale, c.dpi);
        EXPECT_EQ(at.right - at.left, c.expected);
        EXPECT_EQ(at.bottom - at.top, c.expected);
        // A picture larger than the page is centred too, with a negative origin: (4000 - 59055) /
        // 2 = -27527.
        EXPECT_EQ(at.left, (4000 - c.expected) / 2);
        EXPECT_EQ(at.top, (6000 - c.expected) / 2);
    }
    // A picture larger than any page is left out rather than overflow.
    f.width = 0x7FFFFFF0;
    // One pixel per metre counts as 72 dpi, so the width would come to about 2147483632 * 1200 /
    // 72, some 36 thousand million dots and far beyond a LONG. An empty rectangle is the sign for
    // leaving it out.
    f.xPelsPerMeter = 1;
    const RECT huge = render::OverlayPlacement(f, 4000, 6000, 100, 1200);
    EXPECT_EQ(huge.right - huge.left, 0);
    // The width goes back to a usable value, so that the next rectangle depends on the scale and
    // not on the oversize rule.
    f.width = 100;
    // A scale of -1 fills the page.
    const RECT whole = render::OverlayPlacement(f, 4000, 6000, -1, 600);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.right, 4000);
    EXPECT_EQ(whole.bottom, 6000);
}

}  // namespace
