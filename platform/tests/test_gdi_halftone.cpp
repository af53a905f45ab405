// The engine's stretch blit onto 1-bit bitmaps: black and white exact (line
// art doubles exactly), grey levels within a tolerance after the device's
// gamma, the halftone phase from the origin, mirroring and COLORONCOLOR.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "win/gdi.h"

namespace {

// Owns the pixels and the engine surface laid over them, locked for its whole life, so tests can
// write to bits and blit through so. Do not copy it: both copies would release the same lock and
// handle.
struct Bitmap {
    Bitmap(LONG w, LONG h, ULONG format = BMF_1BPP, int bpp = 1) : width(w), height(h) {
        // Rows are whole DWORDs: 45 pixels at 1 bit take 8 bytes.
        stride = ((w * bpp + 31) / 32) * 4;
        bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
        handle = reinterpret_cast<HSURF>(EngCreateBitmap({w, h}, stride, format, BMF_TOPDOWN, bits.data()));
        so = EngLockSurface(handle);
    }
    ~Bitmap() {
        // The lock goes first, then the surface; the vector under both is freed after this body.
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
    // Reads a 1-bit surface, leftmost pixel in the highest bit: x = 10 is bit 5 of the row's
    // second byte. A 1 is white in these tests.
    int Get(LONG x, LONG y) const { return (bits[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1; }
    LONG width, height, stride;
    std::vector<BYTE> bits;
    HSURF handle = nullptr;
    SURFOBJ* so = nullptr;
};

// A device whose GDIINFO carries a 16 x 16 user pattern of the thresholds
// 1..255 in a dispersed order and the given gamma.
struct Device {
    explicit Device(LONG gamma) {
        // 97 and 255 share no factor, so the first 255 cells take each value from 1 to 255 once,
        // and the last cell repeats 1.
        for (int i = 0; i < 256; ++i) cells[i] = static_cast<BYTE>(1 + (i * 97) % 255);
        GDIINFO info{};
        info.ulHTPatternSize = HT_PATSIZE_USER;
        info.cxHTPat = info.cyHTPat = 16;
        info.pHTPatA = info.pHTPatB = info.pHTPatC = cells;
        info.ciDevice.RedGamma = gamma;
        // The cells are registered under hdev, which its member initializer has set before this
        // body runs. A target surface uses them once its so->hdev holds the same value.
        plat::SetDeviceHalftone(hdev, plat::HalftoneCellsOf(info));
    }
    ~Device() { plat::ForgetDeviceHalftone(hdev); }
    BYTE cells[256];
    HDEV hdev = reinterpret_cast<HDEV>(0x7700);
};

TEST(GdiHalftone, LineArtDoublesExactlyAtAnyGamma) {
    for (LONG gamma : {5000L, 10000L, 25000L}) {
        Device device(gamma);
        std::mt19937 rng(7);
        Bitmap src(45, 20), dst(128, 40);
        // Random bytes from a fixed seed give the same picture in each run; the padding behind
        // column 45 is filled too and must not show.
        for (BYTE& b : src.bits) b = static_cast<BYTE>(rng());
        dst.so->hdev = device.hdev;
        const ULONG mono[2] = {0x000000, 0xFFFFFF};
        XLATEOBJ* x = plat::CreateXlateToMono(mono, 2);
        // 45 x 20 becomes 90 x 40, exactly double, starting at column 3. Target columns 3 and 4
        // both show source column 0, hence the (xx - 3) / 2 below.
        RECTL to{3, 0, 93, 40}, from{0, 0, 45, 20};
        POINTL org{0, 0};
        ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, x, nullptr, &org, &to, &from, nullptr, HALFTONE));
        for (LONG y = 0; y < 40; ++y)
            for (LONG xx = 3; xx < 93; ++xx) ASSERT_EQ(dst.Get(xx, y), src.Get((xx - 3) / 2, y / 2)) << xx << "," << y;
        plat::DeleteXlate(x);
    }
}

TEST(GdiHalftone, GreyLevelsComeOutWithinToleranceAfterGamma) {
    for (LONG gamma : {5000L, 10000L, 25000L}) {
        Device device(gamma);
        ULONG greys[256];
        // Index i becomes a grey with i in all three colour bytes, so a source byte is its own
        // grey level.
        for (ULONG i = 0; i < 256; ++i) greys[i] = i | i << 8 | i << 16;
        XLATEOBJ* x = plat::CreateXlateToMono(greys, 256);
        for (int level : {0, 32, 64, 128, 192, 224, 255}) {
            Bitmap src(8, 8, BMF_8BPP, 8), dst(64, 64);
            std::fill(src.bits.begin(), src.bits.end(), static_cast<BYTE>(level));
            dst.so->hdev = device.hdev;
            RECTL to{0, 0, 64, 64}, from{0, 0, 8, 8};
            ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, x, nullptr, nullptr, &to, &from, nullptr, HALFTONE));
            int white = 0;
            for (LONG yy = 0; yy < 64; ++yy)
                for (LONG xx = 0; xx < 64; ++xx) white += dst.Get(xx, yy);
            // Gamma counts in ten-thousandths: level 128 at 25000 expects 0.502 ^ 2.5, about 0.18
            // white.
            const double expected = std::pow(level / 255.0, gamma / 10000.0);
            // The 64 x 64 target holds sixteen whole 16 x 16 cells, so no cut-off cell shifts the
            // average.
            const double got = white / 4096.0;
            EXPECT_NEAR(got, expected, 0.01) << "level " << level << " gamma " << gamma;
            if (level == 0) {
                EXPECT_EQ(white, 0);
            }
            if (level == 255) {
                EXPECT_EQ(white, 4096);
            }
        }
        plat::DeleteXlate(x);
    }
}

TEST(GdiHalftone, ThePhaseFollowsTheOriginAndMirroringTurnsTheSource) {
    Device device(10000);
    ULONG greys[256];
    for (ULONG i = 0; i < 256; ++i) greys[i] = i | i << 8 | i << 16;
    XLATEOBJ* x = plat::CreateXlateToMono(greys, 256);
    Bitmap src(4, 4, BMF_8BPP, 8);
    std::fill(src.bits.begin(), src.bits.end(), BYTE{100});
    Bitmap a(64, 32), b(64, 32);
    a.so->hdev = b.so->hdev = device.hdev;
    RECTL to{0, 0, 64, 32}, from{0, 0, 4, 4};
    POINTL o1{0, 0}, o2{5, 3};
    ASSERT_TRUE(EngStretchBlt(a.so, src.so, nullptr, nullptr, x, nullptr, &o1, &to, &from, nullptr, HALFTONE));
    ASSERT_TRUE(EngStretchBlt(b.so, src.so, nullptr, nullptr, x, nullptr, &o2, &to, &from, nullptr, HALFTONE));
    // Moving the origin by (5, 3) moves the pattern by as much. The loops start there so that the
    // matching pixel of a stays inside the bitmap.
    for (LONG yy = 3; yy < 32; ++yy)
        for (LONG xx = 5; xx < 64; ++xx) ASSERT_EQ(b.Get(xx, yy), a.Get(xx - 5, yy - 3));
    // Each cell: black when 255 - level >= cell.
    for (LONG yy = 0; yy < 16; ++yy)
        for (LONG xx = 0; xx < 16; ++xx) EXPECT_EQ(a.Get(xx, yy), 155 >= device.cells[yy * 16 + xx] ? 0 : 1);

    // Mirroring: a source whose left half is black comes out with its right half black.
    Bitmap half(8, 2), out(32, 2);
    for (LONG yy = 0; yy < 2; ++yy) half.bits[static_cast<size_t>(yy * half.stride)] = 0x0F;  // columns 0-3 black
    const ULONG mono[2] = {0x000000, 0xFFFFFF};
    XLATEOBJ* m = plat::CreateXlateToMono(mono, 2);
    // A left edge greater than the right one asks for the mirrored picture.
    RECTL mirrored{32, 0, 0, 2}, all{0, 0, 8, 2};
    ASSERT_TRUE(EngStretchBlt(out.so, half.so, nullptr, nullptr, m, nullptr, nullptr, &mirrored, &all, nullptr, COLORONCOLOR));
    // At four times the width, target columns 0-15 come from source columns 7 down to 4, the white
    // half.
    for (LONG xx = 0; xx < 32; ++xx) EXPECT_EQ(out.Get(xx, 0), xx < 16 ? 1 : 0) << xx;
    plat::DeleteXlate(m);
    plat::DeleteXlate(x);
}

TEST(GdiHalftone, ColorOnColorTakesTheNearestPixelThroughTheTranslation) {
    Bitmap src(3, 1, BMF_24BPP, 24), dst(32, 1);
    // Pixels are stored blue, green, red. The last one counts as dark after translation, because a
    // grey of 60 is below the middle.
    const BYTE pixels[9] = {0, 0, 0, 255, 255, 255, 0, 0, 200 /* red 200: grey 60 */};
    std::copy(pixels, pixels + 9, src.bits.begin());
    // No palette is given, since 24-bit pixels carry their colours themselves.
    XLATEOBJ* x = plat::CreateXlateToMono(nullptr, 0);
    RECTL to{0, 0, 9, 1}, from{0, 0, 3, 1};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, x, nullptr, nullptr, &to, &from, nullptr, COLORONCOLOR));
    // Each source pixel covers three target pixels: black, white, then the dark red as black.
    const int want[9] = {0, 0, 0, 1, 1, 1, 0, 0, 0};
    for (LONG i = 0; i < 9; ++i) EXPECT_EQ(dst.Get(i, 0), want[i]) << i;
    plat::DeleteXlate(x);
}

TEST(GdiHalftone, SystemSizesUseOurOwnClusteredCells) {
    GDIINFO info{};
    info.ulHTPatternSize = HT_PATSIZE_5x5;
    const plat::HalftoneCells six = plat::HalftoneCellsOf(info);
    EXPECT_EQ(six.width, 6);
    info.ulHTPatternSize = HT_PATSIZE_6x6_M;
    const plat::HalftoneCells eight = plat::HalftoneCellsOf(info);
    EXPECT_EQ(eight.width, 8);
    // Cells 1-255, each level distinct, the centre darkest first.
    for (const auto* c : {&six, &eight}) {
        std::vector<int> seen(256, 0);
        // There are at most 64 cells for 255 possible values, so the check below allows gaps but
        // no value twice.
        for (int i = 0; i < c->width * c->height; ++i) {
            EXPECT_GE(c->cells[i], 1);
            ++seen[c->cells[i]];
        }
        for (int v : seen) EXPECT_LE(v, 1);
    }
    // Row 3, column 3 holds the lowest threshold, so it is the first cell to turn black as the
    // level falls from white.
    EXPECT_EQ(eight.cells[3 * 8 + 3], 1);
}

}  // namespace
