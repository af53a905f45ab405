// Text on a memory DC against glyphs the test renders itself with FreeType:
// the same hinted monochrome bitmaps at the same pen positions, clipped by
// the DC's clip; the extent and metrics agree with the font's.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>
#include <vector>

#include "gdi/gdi_font.h"
#include "win/gdi_dc.h"
#include "memory_page.h"

namespace {

using Page = mfptest::MemoryPage;

TEST(GdiText, GlyphsComeOutAsFreeTypeRendersThemAndKeepToTheClip) {
    const LONG pixels = 41;
    LOGFONTW lf{};
    // Zeroing the structure also ends the face name, as the copy below brings no terminator.
    lf.lfHeight = -pixels;
    // The negative height above asks for the em height, not the cell height, which is what
    // FT_Set_Pixel_Sizes takes below. A positive one would give glyphs of another size.
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);

    // The test's own rendering of the same file.
    int index = 0;
    // Uses the matcher from the font code so that both renderings load the same file and face
    // index.
    const std::string file = plat::dc::MatchFontFile("DejaVu Sans", FW_NORMAL, false, &index);
    ASSERT_FALSE(file.empty());
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), index, &ft), 0);
    FT_Set_Pixel_Sizes(ft, 0, pixels);
    // FreeType metrics are in 1/64 pixel, and adding 63 rounds up: 2445 (38.2 pixels) becomes 39.
    const LONG ascent = static_cast<LONG>((ft->size->metrics.ascender + 63) >> 6);

    const std::u16string text = u"Ag Wy1%";
    Page page(400, 80), expected(400, 80);
    std::vector<char> want(400 * 80, 0);
    LONG pen = 13;
    // ExtTextOutW is given the top of the text cell, while FreeType places glyphs from the
    // baseline, hence the ascent between them.
    const LONG top = 7, baseline = top + ascent;
    for (char16_t c : text) {
        ASSERT_EQ(FT_Load_Char(ft, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
        // This refers to the face's single glyph slot, which the next FT_Load_Char overwrites, so
        // the pixels are used within this pass.
        const FT_Bitmap& bm = ft->glyph->bitmap;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x)
                if ((bm.buffer[y * static_cast<unsigned>(bm.pitch) + x / 8] >> (7 - x % 8)) & 1) {
                    const LONG px = pen + ft->glyph->bitmap_left + static_cast<LONG>(x);
                    // bitmap_top counts upwards from the baseline but page rows count downwards,
                    // so it is subtracted.
                    const LONG py = baseline - ft->glyph->bitmap_top + static_cast<LONG>(y);
                    if (px >= 0 && px < 400 && py >= 0 && py < 80) want[static_cast<size_t>(py * 400 + px)] = 1;
                }
        // Each advance is rounded to a whole pixel before it is added: 1631 stays at 25, 1632 goes
        // to 26. Rounding only the sum could shift later glyphs.
        pen += static_cast<LONG>((ft->glyph->advance.x + 32) >> 6);
    }
    SelectObject(page.dc, font);
    ASSERT_TRUE(ExtTextOutW(page.dc, 13, top, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr));
    long ink = 0;
    for (LONG y = 0; y < 80; ++y)
        for (LONG x = 0; x < 400; ++x) {
            ASSERT_EQ(page.Black(x, y), want[static_cast<size_t>(y * 400 + x)] != 0) << x << "," << y;
            ink += page.Black(x, y);
        }
    // Guards against a match between two blank pages.
    EXPECT_GT(ink, 500);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(page.dc, text.c_str(), static_cast<int>(text.size()), &extent));
    // The extent is the sum of the advances from the starting pen at 13, not the width of the ink.
    EXPECT_EQ(extent.cx, pen - 13);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(page.dc, &tm));
    EXPECT_EQ(tm.tmAscent, ascent);

    // Clipped to a rectangle: nothing outside it.
    PatBlt(page.dc, 0, 0, 400, 80, WHITENESS);
    IntersectClipRect(page.dc, 30, 0, 60, 80);
    ASSERT_TRUE(ExtTextOutW(page.dc, 13, top, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr));
    for (LONG y = 0; y < 80; ++y)
        for (LONG x = 0; x < 400; ++x) {
            const bool inside = x >= 30 && x < 60;
            ASSERT_EQ(page.Black(x, y), inside && want[static_cast<size_t>(y * 400 + x)] != 0) << x << "," << y;
        }
    // The face belongs to the library, so it is released first.
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    DeleteObject(font);
}

TEST(GdiText, FontFamiliesAreListedThroughFontconfig) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct Seen {
        std::vector<std::u16string> names;
        std::vector<LONG> weights;
    } seen;
    // The callback gets its state through the LPARAM, and a nonzero return keeps the enumeration
    // going. The enumeration returns the callback's last value, hence the 1 expected below.
    auto collect = [](const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM data) -> int {
        auto* s = reinterpret_cast<Seen*>(data);
        EXPECT_EQ(type, TRUETYPE_FONTTYPE);
        s->names.emplace_back(lf->lfFaceName);
        s->weights.push_back(lf->lfWeight);
        return 1;
    };
    EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&seen)), 1);
    EXPECT_NE(std::find(seen.names.begin(), seen.names.end(), u"DejaVu Sans"), seen.names.end());
    EXPECT_EQ(std::count(seen.names.begin(), seen.names.end(), u"DejaVu Sans"), 1);  // once per family

    Seen styles;
    // Naming a family lists its styles instead of the families, so the same name comes back at
    // least twice, once with bold weight 700.
    EXPECT_EQ(EnumFontFamiliesW(dc, u"DejaVu Sans", collect, reinterpret_cast<LPARAM>(&styles)), 1);
    EXPECT_GE(styles.names.size(), 2u);
    EXPECT_NE(std::find(styles.weights.begin(), styles.weights.end(), 700), styles.weights.end());

    int calls = 0;
    auto stop = [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
        ++*reinterpret_cast<int*>(data);
        // Zero stops the enumeration after the first font and becomes its result.
        return 0;
    };
    EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, stop, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);
    DeleteDC(dc);
}

}  // namespace
