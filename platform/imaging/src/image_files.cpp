/*
 * Checks a page against the chosen format, hands it to that format's writer and commits the
 * result; loading goes the other way and picks a decoder from the first bytes of the data. Writers
 * fill an OutputFile that touches the target only in Commit, so a refused or stopped save leaves
 * an older file as it was. A separate helper resamples a page horizontally.
 */
#include "imaging/image_files.h"

#include "image_codecs.h"

namespace plat::imaging {

int SaveImage(const PageImage& image, const std::string& windowsPath, FileFormat format, const SaveOptions& options) {
    if (image.Empty()) return kSaveBadImage;
    const int bits = image.BitsPerPixel();
    if (bits != 1 && bits != 8 && bits != 24) return kSaveBadImage;
    // G4 codes 1-bit pages only and JPEG has no 1-bit form, so both are refused before a temporary
    // file is made.
    if ((format == FileFormat::TiffG4 && bits != 1) || (format == FileFormat::Jpeg && bits == 1)) return kSaveBadImage;
    OutputFile file(windowsPath);
    if (!file.Open()) return kSaveWriteFailed;
    int result = kSaveBadImage;
    switch (format) {
    case FileFormat::Bmp: result = SaveBmpFile(image, file, options.rows); break;
    case FileFormat::Tiff: result = SaveTiffFile(image, file, false, options.rows); break;
    case FileFormat::TiffG4: result = SaveTiffFile(image, file, true, options.rows); break;
    case FileFormat::Jpeg: result = SaveJpegFile(image, file, options.qualityFactor, options.rows); break;
    }
    if (result != kSaveOk) return result;  // the temporary file goes with `file`
    return file.Commit() ? kSaveOk : kSaveWriteFailed;
}

bool LoadImage(const std::string& windowsPath, PageImage& image) {
    image.Free();
    std::vector<BYTE> data;
    if (!ReadWholeFile(windowsPath, data) || data.size() < 4) return false;
    if (data[0] == 'B' && data[1] == 'M') return LoadBmp(data, image);
    if (data[0] == 0xFF && data[1] == 0xD8) return LoadJpeg(data, image);
    if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) return LoadTiff(data, image);
    return false;
}

// Nearest neighbour in x only; the height stays. `target` is freed first, so it must not be
// `source`.
bool StretchToWidth(const PageImage& source, int width, PageImage& target) {
    target.Free();
    if (source.Empty() || width <= 0) return false;
    const int bits = source.BitsPerPixel();
    const int lineBytes = int((std::size_t(width) * std::size_t(bits) + 7) / 8);
    if (!target.Create(width, source.Height(), bits, (lineBytes + 3) & ~3, source.Palette())) return false;
    target.XResolution = source.XResolution;
    target.YResolution = source.YResolution;
    const int bytesPerPixel = bits / 8;
    for (int y = 0; y < source.Height(); ++y) {
        const BYTE* in = source.Row(y);
        BYTE* out = target.Row(y);
        for (int x = 0; x < width; ++x) {
            // The 64-bit product cannot overflow, and the result stays below the source width:
            // going from 100 to 200 pixels, x = 150 reads pixel 75.
            const int from = int(std::int64_t(x) * source.Width() / width);
            if (bits == 1) {
                // Bits are only set here, not cleared, so the new rows must start out zero.
                if (in[from >> 3] & (0x80 >> (from & 7))) out[x >> 3] = BYTE(out[x >> 3] | (0x80 >> (x & 7)));
            } else {
                for (int b = 0; b < bytesPerPixel; ++b) out[x * bytesPerPixel + b] = in[from * bytesPerPixel + b];
            }
        }
    }
    return true;
}

}  // namespace plat::imaging
