// Internal: fonts of the device contexts. fontconfig maps a face name,
// weight and italic to a font file (DejaVu Sans when nothing answers);
// FreeType renders hinted monochrome glyph bitmaps, kept per font.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win/gdi.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::dc {

struct FontMetrics {
    LONG ascent = 0;
    LONG descent = 0;
    LONG aveWidth = 0;
    LONG maxWidth = 0;
};

// One glyph as the engine takes it (turned with its font), and its advance
// along the baseline in pixels.
struct Glyph {
    std::vector<BYTE> storage;  // a GLYPHBITS with its rows
    LONG advance = 0;
    GLYPHBITS* bits() { return reinterpret_cast<GLYPHBITS*>(storage.data()); }
};

class Font {
public:
    ~Font();
    // Null when no font file could be opened at all.
    static std::shared_ptr<Font> Open(const LOGFONTW& logfont);
    const FontMetrics& metrics() const { return metrics_; }
    // The glyph of a character (cached); never null.
    Glyph* GlyphOf(char32_t c);
    const char* file() const { return file_.c_str(); }
    LONG pixelSize() const { return pixelSize_; }
    // The baseline's direction: counter-clockwise from the x axis, so a run
    // advances by (cos, -sin) in device pixels (y grows downwards).
    double cosine() const { return cos_; }
    double sine() const { return sin_; }
    bool turned() const { return sin_ != 0.0 || cos_ != 1.0; }

private:
    Font() = default;
    std::mutex mutex_;
    void* face_ = nullptr;  // FT_Face
    std::string file_;
    LONG pixelSize_ = 0;
    double cos_ = 1.0, sin_ = 0.0;
    long embolden_ = 0;  // 26.6 pixels of synthesised bold, 0 for none
    FontMetrics metrics_;
    std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs_;
};

// A scalable face fontconfig knows: family, weight (Windows scale), italic.
struct FontFamily {
    std::string family;
    LONG weight = 400;
    bool italic = false;
};
// Every face (family empty) or the faces of one family, families in name order.
std::vector<FontFamily> ListFontFaces(const std::string& family);

// The font file fontconfig chooses for a face, weight and italic.
std::string MatchFontFile(const std::string& family, LONG weight, bool italic, int* index);

}  // namespace plat::dc

PLAT_API_END
