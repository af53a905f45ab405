/*
 * Finds scalable font files through fontconfig, opens them with FreeType and turns characters into
 * cached 1-bit bitmaps in GLYPHBITS form. Opening a font maps the LOGFONTW to a file, then fixes
 * pixel size, rotation, slant and emboldening once, so that later rendering only reads these
 * settings. They must be in place before the first glyph is drawn, because a cached glyph is not
 * rendered again. The FreeType library is shared by the fonts and has its own mutex for opening
 * and closing faces, while rendering takes the font's mutex.
 */
#include "gdi/gdi_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "win/codepage.h"

namespace plat::dc {

namespace {

// The mutex serialises opening and closing faces, which both change the library's shared state. If
// initialisation fails, ready stays false and no font opens.
struct Library {
    std::mutex mutex;
    FT_Library ft = nullptr;
    bool ready = false;
};

// The static initialiser runs once even when several threads arrive together. The object is never
// deleted, so a font destroyed at program exit still finds a live library and mutex.
Library& TheLibrary() {
    static Library* lib = [] {
        auto* l = new Library;
        l->ready = FT_Init_FreeType(&l->ft) == 0;
        return l;
    }();
    return *lib;
}

constexpr const char* kFallbackFamily = "DejaVu Sans";

}  // namespace

// The fallback family is added after the requested one, so the result is the nearest installed
// font and not necessarily the family asked for. An empty string means no match; *index is written
// only when there was one.
std::string MatchFontFile(const std::string& family, LONG weight, bool italic, int* index) {
    static std::mutex fcMutex;
    std::lock_guard lock(fcMutex);
    if (!FcInit()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.empty() ? kFallbackFamily : family.c_str()));
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
    // Weights collapse to two steps: 700 asks for bold, 500 for regular.
    FcPatternAddInteger(pattern, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // fontconfig needs both substitutions before FcFontMatch, the configured rules first and then
    // the defaults for what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match != nullptr) {
        // The string belongs to match, so it is copied into file before match is destroyed.
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
            file = reinterpret_cast<const char*>(path);
        int i = 0;
        if (index != nullptr) *index = FcPatternGetInteger(match, FC_INDEX, 0, &i) == FcResultMatch ? i : 0;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

// Unlike MatchFontFile this has no fallback: an unknown family gives an empty list, and an empty
// name lists every scalable face.
std::vector<FontFamily> ListFontFaces(const std::string& family) {
    std::vector<FontFamily> out;
    if (!FcInit()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, fields);
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || name == nullptr) continue;
            // These values stay when a lookup below fails.
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
            // fontconfig counts weights on its own scale: its regular 80 becomes 400 and its bold
            // 200 becomes 700.
            out.push_back({reinterpret_cast<const char*>(name), static_cast<LONG>(FcWeightToOpenType(weight)),
                           slant != FC_SLANT_ROMAN});
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(fields);
    FcPatternDestroy(pattern);
    // std::unique drops only neighbours, so the sort uses the same three keys to bring equal faces
    // together.
    std::sort(out.begin(), out.end(), [](const FontFamily& a, const FontFamily& b) {
        return std::tie(a.family, a.weight, a.italic) < std::tie(b.family, b.weight, b.italic);
    });
    out.erase(std::unique(out.begin(), out.end(), [](const FontFamily& a, const FontFamily& b) {
                  return a.family == b.family && a.weight == b.weight && a.italic == b.italic;
              }), out.end());
    return out;
}

Font::~Font() {
    if (face_ != nullptr) {
        Library& lib = TheLibrary();
        std::lock_guard lock(lib.mutex);
        FT_Done_Face(static_cast<FT_Face>(face_));
    }
}

// Returns null when FreeType is not ready or when no file could be opened for either family.
std::shared_ptr<Font> Font::Open(const LOGFONTW& lf) {
    Library& lib = TheLibrary();
    if (!lib.ready) return nullptr;
    // A name may fill all 32 characters without a terminator.
    size_t n = 0;
    while (n < 32 && lf.lfFaceName[n] != 0) ++n;
    const std::string family = WideToUtf8(std::u16string_view(lf.lfFaceName, n));
    auto font = std::shared_ptr<Font>(new Font);
    FT_Face face = nullptr;
    // The matcher already knows the fallback family, so the second round matters when the first
    // file cannot be opened.
    for (const std::string& name : {family, std::string(kFallbackFamily)}) {
        int index = 0;
        const std::string file = MatchFontFile(name, lf.lfWeight, lf.lfItalic != 0, &index);
        if (file.empty()) continue;
        std::lock_guard lock(lib.mutex);
        if (FT_New_Face(lib.ft, file.c_str(), index, &face) == 0) {
            font->file_ = file;
            break;
        }
        face = nullptr;
    }
    if (face == nullptr) return nullptr;
    font->face_ = face;
    // A negative height is the character height (the em), a positive one the
    // cell height (ascender to descender).
    LONG em = 16;
    if (lf.lfHeight < 0) {
        em = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        const LONG cell = face->ascender - face->descender;
        // With an em of 2048 units, ascender 1900 and descender -500 the cell is 2400, so height
        // 24 gives 24 * 2048 / 2400 = 20 pixels.
        em = cell > 0 ? std::max<LONG>(1, static_cast<LONG>(static_cast<long long>(lf.lfHeight) * face->units_per_EM / cell)) : lf.lfHeight;
    }
    font->pixelSize_ = em;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
    // The escapement turns baseline and glyphs together; a face without the
    // bold or italic asked for is emboldened or slanted.
    const int tenths = ((lf.lfEscapement % 3600) + 3600) % 3600;
    if (tenths != 0) {
        const double a = tenths * 3.14159265358979323846 / 1800.0;
        font->cos_ = std::cos(a);
        font->sin_ = std::sin(a);
        // Exact quarter turns stay exact.
        if (tenths % 900 == 0) {
            font->cos_ = std::round(font->cos_);
            font->sin_ = std::round(font->sin_);
        }
    }
    // The strength is in 1/64 pixel: a 24th of the em but at least one pixel, so an em of 48 gives
    // 128, two pixels.
    if (lf.lfWeight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD)) font->embolden_ = std::max<long>(64, em * 64 / 24);
    const bool oblique = lf.lfItalic != 0 && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    if (font->turned() || oblique) {
        // FreeType's y axis points up: rotation after the slant.
        const double c = font->cos_, s = font->sin_, k = oblique ? 0.2 : 0.0;
        // Rotation times slant in 16.16 fixed point. Unturned, k = 0.2 moves a point 10 pixels
        // above the baseline 2 pixels right.
        FT_Matrix m{static_cast<FT_Fixed>(std::lround(c * 65536)), static_cast<FT_Fixed>(std::lround((c * k - s) * 65536)),
                    static_cast<FT_Fixed>(std::lround(s * 65536)), static_cast<FT_Fixed>(std::lround((s * k + c) * 65536))};
        FT_Set_Transform(face, &m, nullptr);
    }
    const FT_Size_Metrics& m = face->size->metrics;
    // Metrics come in 1/64 pixel and are rounded up: 800 (12.5 pixels) gives 13. The descender is
    // negative below the baseline, hence the sign change.
    font->metrics_.ascent = static_cast<LONG>((m.ascender + 63) >> 6);
    font->metrics_.descent = static_cast<LONG>((-m.descender + 63) >> 6);
    font->metrics_.maxWidth = static_cast<LONG>((m.max_advance + 63) >> 6);
    // Comes last because it renders and caches a glyph with the settings made above.
    font->metrics_.aveWidth = font->GlyphOf(U'x')->advance;
    return font;
}

// The cache owns the glyph, and its address stays the same as the map grows. The lock also covers
// the face's single glyph slot, which each load overwrites. A failed load is cached too, as an
// empty bitmap.
Glyph* Font::GlyphOf(char32_t c) {
    std::lock_guard lock(mutex_);
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second.get();
    auto g = std::make_unique<Glyph>();
    FT_Face face = static_cast<FT_Face>(face_);
    const FT_UInt index = FT_Get_Char_Index(face, c);
    LONG w = 0, h = 0, left = 0, top = 0, pitch = 0;
    const BYTE* rows = nullptr;
    bool loaded = false;
    if (embolden_ == 0) {
        loaded = FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
    } else if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0) {
        // Emboldening works on the outline, so here loading and rendering are separate steps.
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&face->glyph->outline, embolden_);
        loaded = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
    }
    if (loaded && face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        w = static_cast<LONG>(bm.width);
        h = static_cast<LONG>(bm.rows);
        pitch = bm.pitch;
        rows = bm.buffer;
        left = face->glyph->bitmap_left;
        top = face->glyph->bitmap_top;
        // A turned glyph's advance is measured along the unturned baseline.
        const long advance = turned() ? (face->glyph->linearHoriAdvance + 512) >> 10 : face->glyph->advance.x;
        // Both advances are in 1/64 pixel by now; adding 32 rounds to the nearest pixel, so 672
        // (10.5) gives 11.
        g->advance = static_cast<LONG>((advance + embolden_ + 32) >> 6);
    }
    const LONG rowBytes = (w + 7) / 8;
    // An empty glyph such as a space still gets one byte of bitmap.
    g->storage.assign(offsetof(GLYPHBITS, aj) + static_cast<size_t>(std::max<LONG>(1, rowBytes * h)), 0);
    GLYPHBITS* bits = g->bits();
    // FreeType counts top upwards from the baseline, ptlOrigin downwards.
    bits->ptlOrigin = {left, -top};
    bits->sizlBitmap = {w, h};
    for (LONG y = 0; y < h && rows != nullptr; ++y) {
        // With a negative pitch the bottom row comes first in memory: for h = 3, row 0 is read
        // from the third stored row.
        const BYTE* from = pitch >= 0 ? rows + y * pitch : rows + (h - 1 - y) * -pitch;
        std::memcpy(bits->aj + y * rowBytes, from, static_cast<size_t>(rowBytes));
    }
    Glyph* out = g.get();
    glyphs_.emplace(c, std::move(g));
    return out;
}

}  // namespace plat::dc
