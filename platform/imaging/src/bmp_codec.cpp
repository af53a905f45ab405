// Windows BMP files and packed DIBs: the 40-byte information header, the
// palette for 8 bits or fewer, rows bottom-up in 32-bit words, blue-green-red
// for 24 bits. A BMP file is the 14-byte file header and a packed DIB.
#include <algorithm>
#include <cstring>

#include "image_codecs.h"

namespace plat::imaging {

namespace {

// Converts between page bitmaps and the BMP layout in both directions, with the packed DIB as the
// common form. ToDib and SaveBmpFile both take the header from DibHead and the rows from DibRow;
// the first builds everything in memory, the second writes blocks of rows so that one converted
// block is held at a time. LoadBmp cuts a file into a packed DIB and leaves the pixel work to
// FromDib. No state is kept between calls, and SaveBmpFile neither opens nor commits the
// OutputFile it is given.
constexpr std::size_t kInfoHeader = 40;
constexpr std::size_t kFileHeader = 14;

// Low byte first, set byte by byte, so neither the host's byte order nor alignment matters. The
// vector must already reach past the last byte written.
void Put16(std::vector<BYTE>& out, std::size_t at, unsigned value) {
    out[at] = BYTE(value);
    out[at + 1] = BYTE(value >> 8);
}
void Put32(std::vector<BYTE>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = BYTE(value >> (8 * i));
}
// Each byte is widened before its shift; as a plain int, a top byte of 128 or more would run into
// the sign bit.
std::uint32_t Get32(const BYTE* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
unsigned Get16(const BYTE* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// DibHead and DibRow rely on this check having passed: their palette and row arithmetic is meant
// for these three depths.
bool BmpDepth(const PageImage& image) {
    return !image.Empty() && (image.BitsPerPixel() == 1 || image.BitsPerPixel() == 8 || image.BitsPerPixel() == 24);
}
// Rounds the row's bits up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) /
// 32 = 8 words, 32 bytes.
std::size_t DibStride(int width, int bits) { return ((std::size_t(width) * std::size_t(bits) + 31) / 32) * 4; }
std::size_t PaletteEntries(int bits) { return bits <= 8 ? std::size_t(1) << bits : 0; }

// Pixels per metre for dots per inch.
std::uint32_t PerMetre(int dpi) { return dpi > 0 ? std::uint32_t((std::int64_t(dpi) * 10000 + 127) / 254) : 0; }
// Rounds to the nearest, which undoes the rounding of PerMetre: 300 dpi is stored as 11811 per
// metre, and (11811 x 254 + 5000) / 10000 gives 300 again.
int PerInch(std::uint32_t perMetre) { return int((std::int64_t(perMetre) * 254 + 5000) / 10000); }

// The header and palette of a packed DIB of `image`.
std::vector<BYTE> DibHead(const PageImage& image) {
    const int bits = image.BitsPerPixel();
    const std::size_t entries = PaletteEntries(bits);
    // Fields not set below stay 0, among them the compression at 16, where 0 means plain rows.
    std::vector<BYTE> head(kInfoHeader + entries * 4, 0);
    Put32(head, 0, kInfoHeader);
    Put32(head, 4, std::uint32_t(image.Width()));
    Put32(head, 8, std::uint32_t(image.Height()));  // positive: bottom-up
    Put16(head, 12, 1);
    Put16(head, 14, unsigned(bits));
    Put32(head, 20, std::uint32_t(DibStride(image.Width(), bits) * std::size_t(image.Height())));
    Put32(head, 24, PerMetre(image.XResolution));
    Put32(head, 28, PerMetre(image.YResolution));
    Put32(head, 32, std::uint32_t(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        // A grey ramp stands in for entries the image's palette lacks: 0 and 255 for 1 bit, level
        // i for 8 bits. The division is by 1 or 255, as 24 bits have no entries.
        PaletteEntry c{BYTE(255 * i / (entries - 1)), BYTE(255 * i / (entries - 1)), BYTE(255 * i / (entries - 1))};
        if (i < image.Palette().size()) c = image.Palette()[i];
        head[kInfoHeader + 4 * i] = c.blue;
        head[kInfoHeader + 4 * i + 1] = c.green;
        head[kInfoHeader + 4 * i + 2] = c.red;
    }
    return head;
}

// One scan row (top first) as a DIB row.
void DibRow(const PageImage& image, int row, BYTE* out) {
    const BYTE* in = image.Row(row);
    if (image.BitsPerPixel() == 24) {
        for (int x = 0; x < image.Width(); ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    } else {
        // Copies only the bytes that hold pixels, since the image's stride may differ from the
        // DIB's. The padding is left alone, so callers hand in zeroed rows.
        std::memcpy(out, in, (std::size_t(image.Width()) * std::size_t(image.BitsPerPixel()) + 7) / 8);
    }
}

}  // namespace

std::vector<PaletteEntry> GreyPalette() {
    std::vector<PaletteEntry> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({BYTE(i), BYTE(i), BYTE(i)});
    return palette;
}

std::vector<BYTE> ToDib(const PageImage& image) {
    if (!BmpDepth(image)) return {};
    std::vector<BYTE> dib = DibHead(image);
    const std::size_t stride = DibStride(image.Width(), image.BitsPerPixel());
    const std::size_t start = dib.size();
    dib.resize(start + stride * std::size_t(image.Height()), 0);
    for (int y = 0; y < image.Height(); ++y)
        DibRow(image, y, dib.data() + start + stride * std::size_t(image.Height() - 1 - y));
    return dib;
}

bool FromDib(const BYTE* dib, std::size_t size, PageImage& image) {
    // Emptied first, so every refusal below leaves an empty image.
    image.Free();
    if (dib == nullptr || size < kInfoHeader || Get32(dib) < kInfoHeader || Get32(dib) > size) return false;
    const std::int32_t width = std::int32_t(Get32(dib + 4));
    const std::int32_t rawHeight = std::int32_t(Get32(dib + 8));
    const int bits = int(Get16(dib + 14));
    if (Get16(dib + 12) != 1 || Get32(dib + 16) != 0 || (bits != 1 && bits != 8 && bits != 24)) return false;
    // The limits come before the height is negated, which would overflow for the lowest 32-bit
    // value, and they keep stride x height within a 64-bit size.
    if (width <= 0 || width > (1 << 20) || rawHeight == 0 || rawHeight < -(1 << 20) || rawHeight > (1 << 20)) return false;
    const bool bottomUp = rawHeight > 0;
    const int height = bottomUp ? rawHeight : -rawHeight;
    std::size_t entries = PaletteEntries(bits);
    // A count of 0 stands for the full palette. A smaller one moves the rows forward: 16 colours
    // at 8 bits put them 64 bytes after the header.
    if (bits <= 8 && Get32(dib + 32) != 0) entries = std::min<std::size_t>(entries, Get32(dib + 32));
    const std::size_t headSize = Get32(dib);
    const std::size_t stride = DibStride(width, bits);
    if (headSize + entries * 4 + stride * std::size_t(height) > size) return false;
    std::vector<PaletteEntry> palette;
    for (std::size_t i = 0; i < entries; ++i) {
        const BYTE* q = dib + headSize + 4 * i;
        palette.push_back({q[2], q[1], q[0]});
    }
    // A 1-bit page is turned so that a set bit is black: the G4 stream and
    // the PDF page read it that way.
    const bool invert = bits == 1 && !palette.empty() && palette[0].red + palette[0].green + palette[0].blue < 3 * 128;
    // Must follow the test of entry 0 above, which needs the file's own colours. A black entry 0
    // sums to 0, below 384, and flips the bits; a white one sums to 765 and keeps them.
    if (bits == 1) palette = {{255, 255, 255}, {0, 0, 0}};
    // Added entries are black, so each possible pixel value has a palette entry.
    if (bits == 8 && palette.size() < 256) palette.resize(256);
    const int lineBytes = int((std::size_t(width) * std::size_t(bits) + 7) / 8);
    if (!image.Create(width, height, bits, (lineBytes + 3) & ~3, std::move(palette))) return false;
    const BYTE* rows = dib + headSize + entries * 4;
    for (int y = 0; y < height; ++y) {
        const BYTE* in = rows + stride * std::size_t(bottomUp ? height - 1 - y : y);
        BYTE* out = image.Row(y);
        if (bits == 24) {
            for (int x = 0; x < width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        } else {
            std::memcpy(out, in, std::size_t(lineBytes));
            if (invert)
                for (int i = 0; i < lineBytes; ++i) out[i] = BYTE(~out[i]);
        }
    }
    image.XResolution = PerInch(Get32(dib + 24));
    image.YResolution = PerInch(Get32(dib + 28));
    return true;
}

int SaveBmpFile(const PageImage& image, OutputFile& file, const RowCallback& rows) {
    if (!BmpDepth(image)) return kSaveBadImage;
    const std::vector<BYTE> head = DibHead(image);
    const std::size_t stride = DibStride(image.Width(), image.BitsPerPixel());
    std::vector<BYTE> fileHead(kFileHeader, 0);
    fileHead[0] = 'B';
    fileHead[1] = 'M';
    Put32(fileHead, 2, std::uint32_t(kFileHeader + head.size() + stride * std::size_t(image.Height())));
    // Where the rows start: 62 for 1 bit, 1078 for 8 bits, 54 for 24 bits.
    Put32(fileHead, 10, std::uint32_t(kFileHeader + head.size()));
    if (!file.Write(fileHead.data(), fileHead.size()) || !file.Write(head.data(), head.size())) return kSaveWriteFailed;
    // Bottom-up: the last scan row is written first; the callback counts rows written.
    std::vector<BYTE> block;
    for (int done = 0; done < image.Height(); done += kRowBlock) {
        const int count = std::min(kRowBlock, image.Height() - done);
        if (rows && rows(done, count) == 0) return kSaveStopped;
        // Zeroed anew for each block, because DibRow skips the padding and the last block may be
        // shorter.
        block.assign(stride * std::size_t(count), 0);
        for (int i = 0; i < count; ++i) DibRow(image, image.Height() - 1 - done - i, block.data() + stride * std::size_t(i));
        if (!file.Write(block.data(), block.size())) return kSaveWriteFailed;
    }
    return kSaveOk;
}

bool LoadBmp(const std::vector<BYTE>& data, PageImage& image) {
    if (data.size() < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return false;
    const std::size_t offset = Get32(data.data() + 10);
    const std::size_t headSize = Get32(data.data() + kFileHeader);
    // Keeps header, palette and rows in file order and inside the data, which the iterator ranges
    // below depend on.
    if (offset < kFileHeader + headSize || offset > data.size()) return false;
    // Rebuild a packed DIB whose palette ends where the file's rows start.
    const int bits = int(Get16(data.data() + kFileHeader + 14));
    // The room between header and rows sets the count: an offset of 62 with a 40-byte header
    // leaves 8 bytes, 2 entries. Room beyond the depth's full palette is not copied.
    const std::size_t entries = bits <= 8 ? (offset - kFileHeader - headSize) / 4 : 0;
    std::vector<BYTE> dib(data.begin() + kFileHeader, data.begin() + std::ptrdiff_t(kFileHeader + headSize));
    // A shorter header, such as one of 12 bytes, has to be refused before the colour count is
    // written at byte 32.
    if (dib.size() < kInfoHeader) return false;
    Put32(dib, 32, std::uint32_t(std::min<std::size_t>(entries, PaletteEntries(bits))));
    dib.insert(dib.end(), data.begin() + std::ptrdiff_t(kFileHeader + headSize),
               data.begin() + std::ptrdiff_t(kFileHeader + headSize + std::min<std::size_t>(entries, PaletteEntries(bits)) * 4));
    dib.insert(dib.end(), data.begin() + std::ptrdiff_t(offset), data.end());
    if (!FromDib(dib.data(), dib.size(), image)) return false;
    return true;
}

}  // namespace plat::imaging
