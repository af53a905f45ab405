// Page bitmaps to and from files: Windows BMP, TIFF (uncompressed or CCITT
// Group 4) through libtiff and JPEG (JFIF) through libjpeg-turbo, with the
// bitmap's resolution; packed device-independent bitmaps (DIB); a stretch to
// a new width; and the G4 and JPEG streams of a page in memory for the PDF
// writer.
//
// Every file goes through the platform's file layer (so the root's disk
// settings reach it): a save writes a temporary file in the target folder
// and renames it into place only when it is complete, so an older file of
// that name is replaced only by a whole new one and a failed save leaves it
// as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "imaging/page_image.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::imaging {

enum class FileFormat { Bmp, Tiff, TiffG4, Jpeg };

// Save results: positive for success.
inline constexpr int kSaveOk = 1;
inline constexpr int kSaveBadImage = -1;    // empty, or a depth the format cannot hold
inline constexpr int kSaveWriteFailed = -2; // the file could not be created, written or renamed
inline constexpr int kSaveStopped = -3;     // the row callback returned 0
inline constexpr int kSaveEncodeFailed = -4;

// Called before each block of rows is written (first row, row count); 0
// stops the save, which then fails and leaves no file behind.
using RowCallback = std::function<int(int firstRow, int rowCount)>;

struct SaveOptions {
    // The imaging toolkit's JPEG quality factor (2 best .. 255 smallest);
    // see JpegQualityForFactor.
    int qualityFactor = 10;
    RowCallback rows;
};

// libjpeg quality for a quality factor: 100 - 1.5 x factor, at least 5 and
// at most 100; factor 10 gives 85, factor 0 or below the library default 75.
int JpegQualityForFactor(int factor);

// Saves 1-bit (BMP, TIFF, TIFF G4), 8-bit grey (BMP, TIFF, JPEG) and 24-bit
// (BMP, TIFF, JPEG) bitmaps. TIFF G4 takes only 1-bit bitmaps.
int SaveImage(const PageImage& image, const std::string& windowsPath, FileFormat format,
              const SaveOptions& options = {});

// Loads a BMP, TIFF (first page) or JPEG file, told apart by its first bytes:
// 1-bit images with a set bit black (palette {white, black}), grey as
// 8-bit, colour as 24-bit (red, green, blue). False (image empty) for anything else.
bool LoadImage(const std::string& windowsPath, PageImage& image);

// The page as one CCITT Group 4 stream (1-bit, a set bit black, rows in
// order, no byte alignment of rows), as a PDF /CCITTFaxDecode filter with
// /K -1 and /BlackIs1 false decodes it. Empty on failure.
std::vector<BYTE> EncodeG4(const PageImage& image);
// The page as one JFIF stream (8-bit grey or 24-bit colour). Empty on failure.
std::vector<BYTE> EncodeJpeg(const PageImage& image, int qualityFactor);

// Packed DIB: the 40-byte information header, 2^bits four-byte palette
// entries for 8 bits or fewer, rows bottom-up in 32-bit words (blue, green,
// red for 24 bits).
std::vector<BYTE> ToDib(const PageImage& image);
// Back to a bitmap with its rows in scan order (top first) and a 1-bit
// image turned so that a set bit is black. False for a short or malformed DIB.
bool FromDib(const BYTE* dib, std::size_t size, PageImage& image);

// Stretches the image to `width` pixels at the same height (nearest pixel).
bool StretchToWidth(const PageImage& source, int width, PageImage& target);

}  // namespace plat::imaging

PLAT_API_END
