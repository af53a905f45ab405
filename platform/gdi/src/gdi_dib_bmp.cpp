// Pictures of packed DIBs as StretchDIBits receives them: the header (the
// 12-byte core header or the 40-, 108- and 124-byte info headers), its
// colour table or bit fields, and the rows. Colour tables become the
// picture's palette; 16-bit and bit-field pixels are brought to 32-bit
// blue-green-red, the one true-colour layout the engine reads besides 24 bits.
#include <bit>
#include <limits>
#include <cstring>
#include <new>

#include "gdi_dc_internal.h"
#include "win/error.h"

namespace plat::dc {

namespace {

// Turns a packed DIB into a Picture. ReadLayout copies the header into a Layout, normalising the
// height to a positive number plus a direction flag, and fills in the palette or the channel
// masks. PictureOfPackedDib then either passes the caller's rows on as they are or first rewrites
// them as 32-bit pixels through Channel. Bad input and lack of memory both end in a null picture
// with the last error set.
struct Layout {
    LONG width = 0, height = 0;
    int bpp = 0;
    // A core header never changes this, so such bitmaps always count as bottom-up.
    bool bottomUp = true;
    DWORD compression = BI_RGB;
    std::vector<ULONG> palette;  // 0x00BBGGRR
    // These stay zero unless the header has bit fields or the pixels are plain 16-bit.
    DWORD masks[3] = {};         // red, green, blue
};

// Red lands in the lowest byte: 0x11, 0x22, 0x33 gives 0x00332211.
ULONG Colour(BYTE red, BYTE green, BYTE blue) { return ULONG{red} | ULONG{green} << 8 | ULONG{blue} << 16; }

// The 8-bit value of one channel under its mask.
BYTE Channel(DWORD pixel, DWORD mask) {
    // An absent channel reads as 0; going on would shift by 32 and divide by zero.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const DWORD max = mask >> shift;
    const DWORD v = (pixel & mask) >> shift;
    // Scales to 0..255 with rounding. Under mask 0x7C00 the maximum is 31, so a value of 16 gives
    // (4080 + 15) / 31 = 132. The wide type keeps the product from overflowing under masks of many
    // bits.
    return static_cast<BYTE>((static_cast<unsigned long long>(v) * 255 + max / 2) / max);
}

// Returns false for a header it does not support, and out may then be partly filled. The header
// must be followed by the whole colour table it announces, since no length is passed in.
bool ReadLayout(const BITMAPINFO* info, Layout& out) {
    DWORD size = 0;
    std::memcpy(&size, info, sizeof size);
    const BYTE* base = reinterpret_cast<const BYTE*>(info);
    if (size == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, info, sizeof core);
        out.width = core.bcWidth;
        out.height = core.bcHeight;
        out.bpp = core.bcBitCount;
        if (out.bpp != 1 && out.bpp != 4 && out.bpp != 8 && out.bpp != 24) return false;
        if (out.bpp <= 8) {
            out.palette.assign(size_t{1} << out.bpp, 0);
            for (size_t i = 0; i < out.palette.size(); ++i) {
                // Core entries are three bytes, blue first, with no padding; entry 2 starts at
                // byte 12 + 6 = 18.
                const BYTE* e = base + size + 3 * i;
                out.palette[i] = Colour(e[2], e[1], e[0]);
            }
        }
        return out.width > 0 && out.height > 0;
    }
    if (size != 40 && size != 108 && size != 124) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, info, sizeof h);
    // The smallest LONG has no positive counterpart, so negating it below would overflow.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) return false;
    out.width = h.biWidth;
    out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.bottomUp = h.biHeight > 0;
    out.bpp = h.biBitCount;
    out.compression = h.biCompression;
    if (out.bpp != 1 && out.bpp != 4 && out.bpp != 8 && out.bpp != 16 && out.bpp != 24 && out.bpp != 32) return false;
    const BYTE* table = base + size;
    if (h.biCompression == BI_BITFIELDS) {
        if (out.bpp != 16 && out.bpp != 32) return false;
        // The masks follow a 40-byte header; the larger headers hold them.
        std::memcpy(out.masks, size == 40 ? table : base + 40, sizeof out.masks);
        if (size == 40) table += sizeof out.masks;
    } else if (h.biCompression != BI_RGB) {
        return false;
    } else if (out.bpp == 16) {
        // Plain 16-bit pixels carry five bits for each channel, with the top bit unused.
        out.masks[0] = 0x7C00;
        out.masks[1] = 0x03E0;
        out.masks[2] = 0x001F;
    }
    if (out.bpp <= 8) {
        // Entries past the table's count read as black.
        const size_t full = size_t{1} << out.bpp;
        // Zero or an oversized count means a full table. An 8-bit DIB with a count of 16 reads 16
        // entries and leaves the other 240 black.
        const size_t used = h.biClrUsed != 0 && h.biClrUsed < full ? h.biClrUsed : full;
        out.palette.assign(full, 0);
        for (size_t i = 0; i < used; ++i) {
            RGBQUAD q;
            std::memcpy(&q, table + 4 * i, sizeof q);
            out.palette[i] = Colour(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<Picture> PictureOfPackedDib(const BITMAPINFO* info, const void* bits, bool* bottomUp, bool borrowRows) {
    Layout l;
    if (info == nullptr || bits == nullptr || !ReadLayout(info, l)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Set as soon as the header is accepted, so the caller gets it even if an allocation fails
    // later.
    if (bottomUp != nullptr) *bottomUp = l.bottomUp;
    const BYTE* rows = static_cast<const BYTE*>(bits);
    std::vector<BYTE> converted;
    int depth = l.bpp;
    // Bit fields that merely spell out the usual 32-bit layout need no conversion.
    const bool standard32 = l.bpp == 32 && (l.compression == BI_RGB || (l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 &&
                                                                         l.masks[2] == 0xFF));
    try {
        if (l.bpp == 16 || (l.bpp == 32 && !standard32)) {
            // Source rows are padded to four bytes: three 16-bit pixels take 48 bits, which rounds
            // up to 8 bytes.
            const size_t inStride = static_cast<size_t>((l.width * l.bpp + 31) / 32) * 4;
            const size_t outStride = static_cast<size_t>(l.width) * 4;
            // Rows keep their source order, so the direction flag still holds for the converted
            // copy. The fourth byte of each pixel stays zero.
            converted.assign(outStride * static_cast<size_t>(l.height), 0);
            for (LONG y = 0; y < l.height; ++y) {
                const BYTE* in = rows + inStride * static_cast<size_t>(y);
                BYTE* out = converted.data() + outStride * static_cast<size_t>(y);
                for (LONG x = 0; x < l.width; ++x) {
                    DWORD p = 0;
                    // Copies two or four bytes into the low end of p, which relies on
                    // little-endian order; p starts at zero so a 16-bit pixel leaves no stray
                    // upper bits.
                    std::memcpy(&p, in + static_cast<size_t>(x) * (l.bpp / 8), static_cast<size_t>(l.bpp / 8));
                    out[4 * x] = Channel(p, l.masks[2]);
                    out[4 * x + 1] = Channel(p, l.masks[1]);
                    out[4 * x + 2] = Channel(p, l.masks[0]);
                }
            }
            rows = converted.data();
            depth = 32;
        }
        // Converted rows live in a local buffer that is gone on return, so borrowing is allowed
        // only when the rows are still the caller's.
        auto picture = std::make_shared<Picture>(l.width, l.height, depth, l.bottomUp, rows,
                                                 l.palette.empty() ? nullptr : l.palette.data(),
                                                 static_cast<ULONG>(l.palette.size()),
                                                 borrowRows && converted.empty());
        if (picture->so == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return picture;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

}  // namespace plat::dc
