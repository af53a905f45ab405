// DC state calls (SaveDC/RestoreDC, graphics mode, world transform, origins,
// DPtoLP) and StretchDIBits from packed DIBs of every header size, depth and
// row order onto a 1-bit memory DC.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win/error.h"
#include "win/gdi_dc.h"
#include "memory_page.h"

namespace {

using Page = mfptest::MemoryPage;

// Two nested saves are undone in turn, first by a relative and then by an absolute level. Most
// checks use the fact that a setter returns the value it replaces, so reading a state also
// overwrites it and the order of the checks matters.
TEST(GdiDcState, RestoreDcPutsBackWhatSaveDcKept) {
    Page page(64, 16);
    HDC dc = page.dc;
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, OPAQUE);
    SetTextAlign(dc, TA_BASELINE);
    SetBrushOrgEx(dc, 3, 4, nullptr);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // SaveDC returns the level it has just stored, counted from 1.
    EXPECT_EQ(SaveDC(dc), 1);
    SetTextColor(dc, RGB(9, 9, 9));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP);
    SetGraphicsMode(dc, GM_ADVANCED);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    IntersectClipRect(dc, 0, 0, 8, 8);
    EXPECT_EQ(SaveDC(dc), 2);
    SetViewportOrgEx(dc, 5, 5, nullptr);
    EXPECT_TRUE(RestoreDC(dc, -1));  // the second save: the clip and white brush stay
    EXPECT_EQ(GetGraphicsMode(dc), GM_ADVANCED);
    POINT p{10, 10};
    // With the viewport origin of (5, 5) still in force the point would come back as 5; 10 shows
    // that the restore took the origin back too.
    EXPECT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_EQ(p.x, 10);
    PatBlt(dc, 0, 0, 64, 16, PATCOPY);
    EXPECT_FALSE(page.Black(2, 2));  // white brush
    // A positive argument names a level itself instead of counting back from the newest, so this
    // returns to the state before the clip, the white brush and the advanced mode.
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(SetTextColor(dc, 0), RGB(1, 2, 3));
    EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE);
    EXPECT_EQ(SetTextAlign(dc, TA_TOP), TA_BASELINE);
    EXPECT_EQ(GetGraphicsMode(dc), GM_COMPATIBLE);
    POINT org{};
    // The call hands back the origin it replaces, which is the (3, 4) set before the first save.
    SetBrushOrgEx(dc, 0, 0, &org);
    EXPECT_EQ(org.x, 3);
    // The black brush and no clip again.
    PatBlt(dc, 0, 0, 64, 16, PATCOPY);
    // The point lies outside the 8 x 8 clip, so it turns black only if the clip is gone and the
    // black brush is back.
    EXPECT_TRUE(page.Black(40, 12));
    // Nothing left to restore; level 0 is never valid.
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, 0));
    // Restoring level 1 emptied the stack, so the numbering starts at 1 again and level 2 in the
    // next check does not exist.
    EXPECT_EQ(SaveDC(dc), 1);
    EXPECT_FALSE(RestoreDC(dc, 2));
}

TEST(GdiDcState, ClipBoxAndBrushOriginReportTheDcsState) {
    Page page(64, 16);
    HDC dc = page.dc;
    // The steps share one DC and run in order: each cut narrows the clip that the step before it
    // left.
    struct Step {
        const char* name;
        RECT cut;       // IntersectClipRect; empty: SelectClipRgn(null) first
        int kind;
        RECT box;
    };
    // The third cut gives (4, 2, 30, 12) with (10, 0, 64, 8) = (10, 2, 30, 8). The last one starts
    // at column 40, right of that box, so nothing remains.
    const Step steps[] = {{"no clip: the whole bitmap", {0, 0, 0, 0}, SIMPLEREGION, {0, 0, 64, 16}},
                          {"one rectangle", {4, 2, 30, 12}, SIMPLEREGION, {4, 2, 30, 12}},
                          {"cut again", {10, 0, 64, 8}, SIMPLEREGION, {10, 2, 30, 8}},
                          {"cut to nothing", {40, 0, 50, 16}, NULLREGION, {0, 0, 0, 0}}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.cut.right == 0) SelectClipRgn(dc, nullptr);
        else IntersectClipRect(dc, s.cut.left, s.cut.top, s.cut.right, s.cut.bottom);
        // Starts as -1 so that the all-zero box of the empty clip has to be written by the call.
        RECT box{-1, -1, -1, -1};
        EXPECT_EQ(GetClipBox(dc, &box), s.kind);
        EXPECT_EQ(std::memcmp(&box, &s.box, sizeof box), 0) << box.left << "," << box.top << "," << box.right << "," << box.bottom;
    }
    // A region selected as the clip.
    HRGN region = CreateRectRgn(2, 3, 20, 9);
    // Selecting a region replaces the clip; an intersection with the empty clip left by the last
    // step would stay empty.
    SelectClipRgn(dc, region);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 9);
    // SelectClipRgn works on a copy of the region, so the handle still belongs to the caller and
    // is deleted here.
    DeleteObject(region);

    SetBrushOrgEx(dc, 5, -3, nullptr);
    POINT org{};
    EXPECT_TRUE(GetBrushOrgEx(dc, &org));
    EXPECT_EQ(org.x, 5);
    EXPECT_EQ(org.y, -3);
    // A stray handle answers nothing.
    EXPECT_EQ(GetClipBox(reinterpret_cast<HDC>(0x1234), &box), ERROR_REGION);
    EXPECT_FALSE(GetBrushOrgEx(reinterpret_cast<HDC>(0x1234), &org));
}

TEST(GdiDcState, TransformsOriginsAndStrayHandles) {
    Page page(16, 16);
    HDC dc = page.dc;
    // The turn maps (x, y) to (-y, x), a rotation by 90 degrees.
    const XFORM identity{1, 0, 0, 1, 0, 0}, turn{0, 1, -1, 0, 0, 0};
    // The world transform needs the advanced mode; only the identity exists.
    EXPECT_FALSE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
    EXPECT_TRUE(ModifyWorldTransform(dc, nullptr, MWT_IDENTITY));
    EXPECT_TRUE(ModifyWorldTransform(dc, &identity, MWT_LEFTMULTIPLY));
    EXPECT_FALSE(ModifyWorldTransform(dc, &turn, MWT_RIGHTMULTIPLY));
    // Read straight after the refused call, before another call can replace the error code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // An unknown mode is answered with 0, which is not a valid graphics mode.
    EXPECT_EQ(SetGraphicsMode(dc, 7), 0);

    POINT previous{};
    EXPECT_TRUE(SetViewportOrgEx(dc, 100, 50, nullptr));
    EXPECT_TRUE(SetWindowOrgEx(dc, 7, 3, &previous));
    EXPECT_EQ(previous.x, 0);
    POINT pts[2] = {{100, 50}, {0, 0}};
    // Logical = device - viewport origin + window origin: 100 - 100 + 7 = 7 and 50 - 50 + 3 = 3;
    // the point (0, 0) gives -93 and -47.
    EXPECT_TRUE(DPtoLP(dc, pts, 2));
    EXPECT_EQ(pts[0].x, 7);
    EXPECT_EQ(pts[0].y, 3);
    EXPECT_EQ(pts[1].x, -93);
    EXPECT_EQ(pts[1].y, -47);

    // A memory DC reports millimetres at 96 dpi.
    Page a4(794, 1123);
    // 794 pixels * 25.4 / 96 = 210.08 mm and 1123 pixels give 297.13 mm, both cut to whole
    // millimetres.
    EXPECT_EQ(GetDeviceCaps(a4.dc, HORZSIZE), 210);
    EXPECT_EQ(GetDeviceCaps(a4.dc, VERTSIZE), 297);

    // A value that is no DC draws nothing and changes nothing.
    HDC stray = reinterpret_cast<HDC>(std::uintptr_t{0x1234});
    EXPECT_EQ(SaveDC(stray), 0);
    EXPECT_FALSE(RestoreDC(stray, -1));
    EXPECT_EQ(SetGraphicsMode(stray, GM_ADVANCED), 0);
    EXPECT_FALSE(DPtoLP(stray, pts, 1));
    EXPECT_EQ(GetDeviceCaps(stray, HORZRES), 0);
    // 0xFFFFFFFF is CLR_INVALID, the colour setters' failure value; 0 would be a valid black.
    EXPECT_EQ(SetTextColor(stray, 0), 0xFFFFFFFFu);
}

// A packed DIB of a 13 x 5 picture whose pixel (x, y) (top row 0) is black
// where (x + 2 * y) % 3 == 0, in the given header size, depth and row order.
std::vector<BYTE> PackedDib(DWORD headerSize, int bpp, bool topDown, DWORD compression, size_t* bitsOffset) {
    const LONG w = 13, h = 5;
    const bool core = headerSize == 12;
    // The 12-byte core header is followed by three-byte colour entries, the longer headers by
    // four-byte ones.
    const size_t entry = core ? 3 : 4;
    const size_t colours = bpp <= 8 ? (size_t{1} << bpp) : 0;
    // Only the 40-byte header is followed by separate masks, three DWORDs; the longer headers hold
    // them inside.
    const size_t masks = compression == BI_BITFIELDS && headerSize == 40 ? 12 : 0;
    // Rows are padded to whole DWORDs: 13 pixels take 4 bytes at 1 bit and 40 bytes at 24 bits
    // (312 bits, rounded up to 320).
    const size_t stride = static_cast<size_t>((w * bpp + 31) / 32) * 4;
    std::vector<BYTE> out(headerSize + masks + entry * colours + stride * h, 0);
    if (core) {
        // This header has no field for compression and its height is unsigned, so it cannot
        // announce top-down rows. Callers pass topDown as false with it, since the row order below
        // follows that argument regardless.
        BITMAPCOREHEADER c{12, static_cast<WORD>(w), static_cast<WORD>(h), 1, static_cast<WORD>(bpp)};
        std::memcpy(out.data(), &c, sizeof c);
    } else {
        // A negative height marks top-down rows. The zero colour count means a full table for the
        // depth, and the rest of a 108- or 124-byte header stays zero from the vector.
        BITMAPINFOHEADER i{headerSize, w, topDown ? -h : h, 1, static_cast<WORD>(bpp), compression, 0, 0, 0, 0, 0};
        std::memcpy(out.data(), &i, sizeof i);
    }
    // 16-bit pixels as 5-6-5, 32-bit ones with the red and blue masks swapped.
    const DWORD m16[3] = {0xF800, 0x07E0, 0x001F}, m32[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    const DWORD* m = bpp == 16 ? m16 : m32;
    // Offset 40 serves both layouts: it is just behind the 40-byte header, and it is where the
    // longer headers keep their red, green and blue masks.
    if (compression == BI_BITFIELDS) std::memcpy(out.data() + (headerSize == 40 ? 40 : 40), m, 12);
    BYTE* table = out.data() + headerSize + masks;
    // Index 0 white, the last index black; the others mid grey.
    for (size_t i = 0; i < colours; ++i) {
        const BYTE v = i == 0 ? 255 : i + 1 == colours ? 0 : 128;
        table[i * entry] = table[i * entry + 1] = table[i * entry + 2] = v;
    }
    *bitsOffset = headerSize + masks + entry * colours;
    BYTE* rows = out.data() + *bitsOffset;
    for (LONG y = 0; y < h; ++y) {
        // Bottom-up storage puts picture row 0 last: with h = 5, y = 0 goes to stored row 4.
        BYTE* row = rows + stride * static_cast<size_t>(topDown ? y : h - 1 - y);
        for (LONG x = 0; x < w; ++x) {
            const bool black = (x + 2 * y) % 3 == 0;
            switch (bpp) {
            // The leftmost pixel is the highest bit: x = 3 sets 0x10. White pixels need no write
            // here or at 4 bits, since the buffer is zeroed and index 0 is white.
            case 1: if (black) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8)); break;
            case 4: if (black) row[x / 2] |= static_cast<BYTE>(x % 2 ? 0x0F : 0xF0); break;
            case 8: row[x] = black ? 255 : 0; break;
            case 16: {
                // Direct colours have no table: all bits clear is black and all bits set is white,
                // the reverse of the palette depths.
                const WORD v = black ? 0 : 0xFFFF;
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            case 24: std::memset(row + 3 * x, black ? 0 : 255, 3); break;
            case 32: std::memset(row + 4 * x, black ? 0 : 255, 4); break;
            }
        }
    }
    return out;
}

TEST(GdiDcState, StretchDiBitsDrawsPackedDibsOfEveryHeaderDepthAndOrder) {
    struct Case {
        DWORD header;
        int bpp;
        bool topDown;
        DWORD compression;
    };
    std::vector<Case> cases;
    for (DWORD header : {40u, 108u, 124u})
        for (int bpp : {1, 4, 8, 16, 24, 32})
            for (bool topDown : {false, true}) cases.push_back({header, bpp, topDown, BI_RGB});
    // The core header appears only bottom-up, and bit fields in the next loop only at 16 and 32
    // bits, the depths that can use them.
    for (int bpp : {1, 4, 8, 24}) cases.push_back({12, bpp, false, BI_RGB});
    for (DWORD header : {40u, 124u})
        for (int bpp : {16, 32}) cases.push_back({header, bpp, true, BI_BITFIELDS});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.header << "-byte header, " << c.bpp << " bits, "
                                        << (c.topDown ? "top-down" : "bottom-up") << (c.compression ? ", bit fields" : ""));
        size_t offset = 0;
        const std::vector<BYTE> dib = PackedDib(c.header, c.bpp, c.topDown, c.compression, &offset);
        Page page(32, 16);
        SetStretchBltMode(page.dc, COLORONCOLOR);
        // The result is the number of source rows used, here all 5. The sizes match, so each
        // source pixel lands on one page pixel.
        ASSERT_EQ(StretchDIBits(page.dc, 3, 2, 13, 5, 0, 0, 13, 5, dib.data() + offset,
                                reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY), 5);
        int wrong = 0;
        for (LONG y = 0; y < 16; ++y)
            for (LONG x = 0; x < 32; ++x) {
                const bool inside = x >= 3 && x < 16 && y >= 2 && y < 7;
                // Each page pixel is checked, so paint outside the target counts as wrong too.
                // Page pixel (3, 2) is picture pixel (0, 0), black; (4, 2) gives 1 % 3 and must be
                // white.
                wrong += page.Black(x, y) != (inside && (x - 3 + 2 * (y - 2)) % 3 == 0);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(GdiDcState, StretchDiBitsRefusesHeadersItCannotRead) {
    Page page(16, 16);
    size_t offset = 0;
    for (DWORD header : {0u, 16u, 64u, 200u}) {
        std::vector<BYTE> dib = PackedDib(40, 8, false, BI_RGB, &offset);
        // Overwrites the size field alone; the rest stays a valid 40-byte picture, so the size is
        // the one reason to refuse it.
        std::memcpy(dib.data(), &header, 4);
        EXPECT_EQ(StretchDIBits(page.dc, 0, 0, 4, 4, 0, 0, 4, 4, dib.data() + offset,
                                reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY), 0);
    }
    // Run-length compression, bit fields on a palette depth, a zero width.
    std::vector<BYTE> dib = PackedDib(40, 8, false, BI_RGB, &offset);
    auto* head = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    head->biCompression = 1;
    EXPECT_EQ(StretchDIBits(page.dc, 0, 0, 4, 4, 0, 0, 4, 4, dib.data() + offset, reinterpret_cast<BITMAPINFO*>(head),
                            DIB_RGB_COLORS, SRCCOPY), 0);
    head->biCompression = BI_BITFIELDS;
    EXPECT_EQ(StretchDIBits(page.dc, 0, 0, 4, 4, 0, 0, 4, 4, dib.data() + offset, reinterpret_cast<BITMAPINFO*>(head),
                            DIB_RGB_COLORS, SRCCOPY), 0);
    // The compression is made valid again before the width is spoilt, so each call has a single
    // cause for its refusal.
    head->biCompression = BI_RGB;
    head->biWidth = 0;
    EXPECT_EQ(StretchDIBits(page.dc, 0, 0, 4, 4, 0, 0, 4, 4, dib.data() + offset, reinterpret_cast<BITMAPINFO*>(head),
                            DIB_RGB_COLORS, SRCCOPY), 0);
    // A refused call must leave the page as it was, not just return 0.
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) ASSERT_FALSE(page.Black(x, y));
}

}  // namespace
