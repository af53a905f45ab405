// Printing a bitmap in slices into a device context (a 1-bit memory DC
// here, where every drawn dot can be read back), the progress callback
// between the slices, and the colour planes' split and merge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/colour_planes.h"
#include "imaging/testing/colour_planes.h"
#include "imaging/page_ops.h"
#include "imaging/print_bitmap.h"
#include "memory_page.h"

namespace {

using plat::imaging::PageImage;

using mfptest::MemoryPage;

// A 1-bit picture (a set bit black) whose dot (x, y) is black where x / 3 + y / 5 is odd.
PageImage Pattern(int w, int h) {
    PageImage image;
    EXPECT_TRUE(plat::imaging::CreateBitmap(w, h, 1, image));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 3 + y / 5) % 2 == 1) image.Row(y)[x / 8] |= BYTE(0x80 >> (x % 8));
    return image;
}

TEST(PrintBitmap, SlicesMeetWithoutGapsAtTheRectangleAndTheCallbackSeesEachSlice) {
    const int w = 90, h = plat::imaging::kPrintRowsPerSlice * 2 + 40;  // three slices
    const PageImage image = Pattern(w, h);
    MemoryPage page(2 * w + 20, 2 * h + 30);
    std::vector<int> percents;
    ASSERT_EQ(plat::imaging::PrintBitmap(page.dc, image, 7, 11, 2 * w, 2 * h,
                                         [&](int p) {
                                             percents.push_back(p);
                                             return 1;
                                         }),
              1);
    EXPECT_EQ(percents, (std::vector<int>{0, 256 * 100 / h, 512 * 100 / h}));
    long wrong = 0;
    for (LONG y = 0; y < page.height; ++y)
        for (LONG x = 0; x < page.width; ++x) {
            const LONG sx = x - 7, sy = y - 11;
            const bool inside = sx >= 0 && sy >= 0 && sx < 2 * w && sy < 2 * h;
            const bool expected = inside && ((sx / 2) / 3 + (sy / 2) / 5) % 2 == 1;
            wrong += page.Black(x, y) != expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(PrintBitmap, ACallbackAnsweringZeroStopsBeforeTheNextSlice) {
    const int w = 64, h = plat::imaging::kPrintRowsPerSlice * 3;
    PageImage image;
    ASSERT_TRUE(plat::imaging::CreateBitmap(w, h, 8, image));  // all black (level 0 of the grey ramp)
    MemoryPage page(w, h);
    int calls = 0;
    EXPECT_EQ(plat::imaging::PrintBitmap(page.dc, image, 0, 0, w, h, [&](int) { return ++calls < 2 ? 1 : 0; }), 0);
    EXPECT_EQ(calls, 2);
    // The first slice is there, nothing below it.
    EXPECT_TRUE(page.Black(10, plat::imaging::kPrintRowsPerSlice - 1));
    EXPECT_FALSE(page.Black(10, plat::imaging::kPrintRowsPerSlice));
    // What cannot be printed fails.
    EXPECT_EQ(plat::imaging::PrintBitmap(page.dc, PageImage(), 0, 0, w, h), -1);
    EXPECT_EQ(plat::imaging::PrintBitmap(page.dc, image, 0, 0, 0, h), -1);
    EXPECT_EQ(plat::imaging::PrintBitmap(nullptr, image, 0, 0, w, h), -1);
}

std::vector<BYTE> BytesOf(const PageImage& image) { return std::vector<BYTE>(image.Bits(), image.Bits() + image.Size()); }

// The split and merge a row at a time against the whole planes' split and
// merge of the same bitmap: the same 24-bit bitmap, byte for byte.
void ExpectRowsGiveTheWholePlanesBytes(const PageImage& source, const PageImage& merged) {
    PageImage rows;
    ASSERT_TRUE(plat::imaging::SplitAndMergePlanes(source, rows));
    EXPECT_EQ(rows.Width(), merged.Width());
    EXPECT_EQ(rows.BitsPerPixel(), 24);
    EXPECT_EQ(rows.XResolution, merged.XResolution);
    EXPECT_EQ(BytesOf(rows), BytesOf(merged));
}

TEST(ColourPlanes, GreyAndColourBitmapsComeBackAsTheSame24BitPicture) {
    // 8 bits through a palette that is no grey ramp.
    std::vector<plat::imaging::PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2)};
    PageImage grey;
    ASSERT_TRUE(plat::imaging::CreateBitmap(37, 5, 8, grey, palette));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) grey.Row(y)[x] = BYTE(x * 7 + y);
    grey.XResolution = grey.YResolution = 300;
    PageImage r, g, b, merged;
    ASSERT_TRUE(plat::imaging::SplitPlanes(grey, r, g, b));
    ASSERT_TRUE(plat::imaging::MergePlanes(r, g, b, merged));
    ASSERT_EQ(merged.BitsPerPixel(), 24);
    EXPECT_EQ(merged.XResolution, 300);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) {
            const auto& p = palette[grey.Row(y)[x]];
            const BYTE* px = merged.Row(y) + 3 * x;
            ASSERT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{p.red, p.green, p.blue}));
        }
    ExpectRowsGiveTheWholePlanesBytes(grey, merged);
    // 24 bits round trip unchanged.
    PageImage again;
    ASSERT_TRUE(plat::imaging::SplitPlanes(merged, r, g, b));
    ASSERT_TRUE(plat::imaging::MergePlanes(r, g, b, again));
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::vector<BYTE>(again.Row(y), again.Row(y) + 111), std::vector<BYTE>(merged.Row(y), merged.Row(y) + 111));
    // 8 bits on a grey ramp: every channel the level.
    PageImage ramp;
    ASSERT_TRUE(plat::imaging::CreateBitmap(37, 5, 8, ramp));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x) ramp.Row(y)[x] = BYTE(x * 7 + y);
    ASSERT_TRUE(plat::imaging::SplitPlanes(ramp, r, g, b));
    ASSERT_TRUE(plat::imaging::MergePlanes(r, g, b, again));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 37; ++x)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(again.Row(y)[3 * x + k], BYTE(x * 7 + y));
    // 1 bit has no planes; planes of different sizes do not merge.
    const PageImage line = Pattern(8, 8);
    EXPECT_FALSE(plat::imaging::SplitPlanes(line, r, g, b));
    PageImage rows = merged;
    EXPECT_FALSE(plat::imaging::SplitAndMergePlanes(line, rows));
    EXPECT_TRUE(rows.Empty());
    PageImage small;
    ASSERT_TRUE(plat::imaging::CreateBitmap(4, 4, 8, small));
    ASSERT_TRUE(plat::imaging::SplitPlanes(merged, r, g, b));
    EXPECT_FALSE(plat::imaging::MergePlanes(r, small, b, again));
    EXPECT_TRUE(again.Empty());
}

// Every row width from 1 to 100 pixels, so rows end in each part of the
// wide and narrow merge steps and the pixel-by-pixel rest: a 24-bit picture
// comes back byte for byte, and every channel of a grey one is its level.
// Also with the streaming stores of large pages, whose rows (of 4-byte
// strides) start at every offset from a 16-byte boundary and so begin and
// end in a part written pixel by pixel.
TEST(ColourPlanes, EveryRowWidthRoundTripsThroughThePlanes) {
    struct StreamingOff {
        ~StreamingOff() { plat::imaging::test::StreamEveryPlane(false); }
    } restore;
    for (const bool streaming : {false, true}) {
        plat::imaging::test::StreamEveryPlane(streaming);
        for (int w = 1; w <= 100; ++w) {
            SCOPED_TRACE(testing::Message() << "width " << w << (streaming ? ", streaming" : ""));
            PageImage source;
            ASSERT_TRUE(plat::imaging::CreateBitmap(w, 3, 24, source));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3 * w; ++x) source.Row(y)[x] = BYTE((x * 151 + y * 37 + w) ^ (x >> 3));
            PageImage r, g, b, merged;
            ASSERT_TRUE(plat::imaging::SplitPlanes(source, r, g, b));
            ASSERT_TRUE(plat::imaging::MergePlanes(r, g, b, merged));
            ASSERT_EQ(merged.Size(), source.Size());
            EXPECT_EQ(std::vector<BYTE>(merged.Bits(), merged.Bits() + merged.Size()),
                      std::vector<BYTE>(source.Bits(), source.Bits() + source.Size()));
            ExpectRowsGiveTheWholePlanesBytes(source, merged);

            PageImage grey;
            ASSERT_TRUE(plat::imaging::CreateBitmap(w, 3, 8, grey));
            std::vector<BYTE> expected(merged.Size(), 0);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x) {
                    grey.Row(y)[x] = BYTE(x * 29 + y * 101 + w);
                    for (int k = 0; k < 3; ++k) expected[std::size_t(y) * merged.BytesPerLine() + 3 * x + k] = grey.Row(y)[x];
                }
            ASSERT_TRUE(plat::imaging::SplitPlanes(grey, r, g, b));
            for (const PageImage* p : {&r, &g, &b})
                EXPECT_EQ(std::vector<BYTE>(p->Bits(), p->Bits() + p->Size()),
                          std::vector<BYTE>(grey.Bits(), grey.Bits() + grey.Size()));
            ASSERT_TRUE(plat::imaging::MergePlanes(r, g, b, merged));
            EXPECT_EQ(std::vector<BYTE>(merged.Bits(), merged.Bits() + merged.Size()), expected);
            ExpectRowsGiveTheWholePlanesBytes(grey, merged);
        }
    }
}

// Planes and a target kept from an earlier sheet (same shape with other
// bytes, padding included; another size; another depth) give the bytes of
// fresh ones, row padding zero. The widths take the 16-pixel blocks and the
// rest of a row.
TEST(ColourPlanes, BitmapsKeptFromAnEarlierSheetGiveTheBytesOfFreshOnes) {
    auto sheet = [](int w, int h, int bits, int seed) {
        PageImage image;
        EXPECT_TRUE(plat::imaging::CreateBitmap(w, h, bits, image));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < image.BytesPerLine(); ++x)
                image.Row(y)[x] = x < w * bits / 8 ? BYTE(x * 13 + y * 7 + seed) : 0;
        return image;
    };
    auto dirty = [](PageImage& image) { std::memset(image.Bits(), 0xA5, image.Size()); };
    const struct {
        const char* name;
        int w, h, bits;        // the sheet
        int oldW, oldH, oldBits;  // what the kept bitmaps held before
    } cases[] = {
        {"same shape, grey", 37, 6, 8, 37, 6, 8},
        {"same shape, colour", 50, 4, 24, 50, 4, 24},
        {"smaller before", 50, 4, 24, 17, 3, 24},
        {"larger before", 33, 5, 8, 64, 9, 24},
        {"one block exactly", 16, 2, 24, 16, 2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageImage source = sheet(c.w, c.h, c.bits, 3);
        PageImage fr, fg, fb, fresh;
        ASSERT_TRUE(plat::imaging::SplitPlanes(source, fr, fg, fb));
        ASSERT_TRUE(plat::imaging::MergePlanes(fr, fg, fb, fresh));

        const PageImage earlier = sheet(c.oldW, c.oldH, c.oldBits, 99);
        PageImage r, g, b, merged;
        if (c.oldBits == 8 || c.oldBits == 24) {
            ASSERT_TRUE(plat::imaging::SplitPlanes(earlier, r, g, b));
            ASSERT_TRUE(plat::imaging::MergePlanes(r, g, b, merged));
        }
        for (PageImage* p : {&r, &g, &b, &merged}) dirty(*p);
        ASSERT_TRUE(plat::imaging::SplitPlanes(source, r, g, b));
        ASSERT_TRUE(plat::imaging::MergePlanes(r, g, b, merged));
        EXPECT_EQ(std::vector<BYTE>(r.Bits(), r.Bits() + r.Size()), std::vector<BYTE>(fr.Bits(), fr.Bits() + fr.Size()));
        EXPECT_EQ(std::vector<BYTE>(b.Bits(), b.Bits() + b.Size()), std::vector<BYTE>(fb.Bits(), fb.Bits() + fb.Size()));
        EXPECT_EQ(r.Palette(), fr.Palette());
        ASSERT_EQ(merged.Width(), c.w);
        ASSERT_EQ(merged.BitsPerPixel(), 24);
        EXPECT_EQ(std::vector<BYTE>(merged.Bits(), merged.Bits() + merged.Size()),
                  std::vector<BYTE>(fresh.Bits(), fresh.Bits() + fresh.Size()));
        // The same kept target through the split and merge a row at a time.
        dirty(merged);
        ASSERT_TRUE(plat::imaging::SplitAndMergePlanes(source, merged));
        EXPECT_EQ(BytesOf(merged), BytesOf(fresh));
    }
}

}  // namespace
