/*
 * Draws a page image onto a device context, stretched to the given rectangle, converting only one
 * slice of rows in memory at a time. A slice is copied into word-aligned rows, with red and blue
 * swapped in colour, gets its own header and goes to StretchDIBits unless it shrinks to no height.
 * The callback runs before each slice and stops the job by returning 0. The result is then 0,
 * while bad input or a failed draw gives -1 and a finished loop 1; slices already drawn stay on
 * the device.
 */
#include "imaging/print_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/page_ops.h"

namespace plat::imaging {

namespace {

// A top-down DIB header for rows of the image, with its colour table.
std::vector<BYTE> DibHeader(const PageImage& image, int rows) {
    const int bits = image.BitsPerPixel();
    const int colours = bits <= 8 ? 1 << bits : 0;
    std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + std::size_t(colours) * sizeof(RGBQUAD), 0);
    auto* head = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
    head->biSize = sizeof(BITMAPINFOHEADER);
    head->biWidth = image.Width();
    head->biHeight = -rows;
    head->biPlanes = 1;
    head->biBitCount = WORD(bits);
    head->biCompression = BI_RGB;
    head->biClrUsed = DWORD(colours);
    auto* table = reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
    const auto& palette = image.Palette();
    for (int i = 0; i < colours; ++i) {
        // A palette shorter than the colour count is completed entry by entry: at 8 bits with 200
        // entries, index 200 becomes grey 200.
        if (std::size_t(i) < palette.size())
            table[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
        else if (bits == 1)  // without a palette a set bit is a black dot
            table[i] = i == 0 ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
        else
            table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    }
    return header;
}

}  // namespace

int PrintBitmap(HDC dc, const PageImage& image, int x, int y, int width, int height, const PrintCallback& callback) {
    const int bits = image.BitsPerPixel();
    if (image.Empty() || width < 1 || height < 1 || (bits != 1 && bits != 8 && bits != 24)) return -1;
    const int w = image.Width(), h = image.Height();
    // DIB rows must fill whole 32-bit words, whatever stride the image has: 5 colour pixels take
    // 15 bytes, so the stride is 16.
    const int stride = WordAlignedStride(w, bits);
    const int rowBytes = (w * bits + 7) / 8;
    std::vector<BYTE> slice;
    for (int first = 0; first < h; first += kPrintRowsPerSlice) {
        // Since first stays below h, the percentage starts at 0 and never reaches 100.
        if (callback && callback(int(static_cast<long long>(first) * 100 / h)) == 0) return 0;
        const int rows = std::min(kPrintRowsPerSlice, h - first);
        slice.assign(std::size_t(stride) * rows, 0);
        for (int r = 0; r < rows; ++r) {
            const BYTE* in = image.Row(first + r);
            BYTE* out = slice.data() + std::size_t(r) * stride;
            if (bits == 24) {
                for (int i = 0; i < w; ++i, in += 3, out += 3) {  // red, green, blue to blue, green, red
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
            } else {
                std::memcpy(out, in, std::size_t(rowBytes));
            }
        }
        const std::vector<BYTE> header = DibHeader(image, rows);
        // Slices meet without a gap: each ends where the next one starts.
        const int top = int(static_cast<long long>(first) * height / h);
        const int bottom = int(static_cast<long long>(first + rows) * height / h);
        if (bottom <= top) continue;
        const int drawn = StretchDIBits(dc, x, y + top, width, bottom - top, 0, 0, w, rows, slice.data(),
                                        reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, SRCCOPY);
        if (drawn <= 0) return -1;
    }
    return 1;
}

}  // namespace plat::imaging
