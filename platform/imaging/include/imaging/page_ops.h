// Operations on page bitmaps in memory: copy, create at 1, 8 or 24 bits,
// fill with white, nearest-pixel scaling, a quarter turn (also together
// with the scaling, in one pass; both also straight onto another bitmap),
// and placing one bitmap or a rectangle of it onto another. Rows of the
// bitmaps made here are whole 32-bit words, as the scanner's pages are.
//
// White is the image's own: for 1 and 8 bits the palette entry that is
// white (or else the brightest), without a palette bit 0 (a set bit is a
// black dot) and level 255; for 24 bits 255 in every channel.
//
// Everything that places pixels clips to both bitmaps: parts of a source
// that lie outside the target are left out, and parts of a rectangle that
// lie outside its source are white.
#pragma once

#include <vector>

#include "imaging/page_image.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::imaging {

// Row bytes of a bitmap of that width and depth, rounded up to 32 bits.
int WordAlignedStride(int width, int bitsPerPixel);

// A zero-filled bitmap of 1, 8 or 24 bits with word-aligned rows. Without a
// palette given, 1-bit bitmaps get {white, black} and 8-bit ones a grey
// ramp. False (target empty) for another depth, a bad size or no memory.
bool CreateBitmap(int width, int height, int bitsPerPixel, PageImage& target,
                  std::vector<PaletteEntry> palette = {}, bool defaultPalette = true);

// A copy with the same size, depth, palette, rows and resolution.
bool CopyBitmap(const PageImage& source, PageImage& target);

// The value of a white pixel: the palette index for 1 and 8 bits, 255 for 24.
int WhiteValue(const PageImage& image);
void FillWhite(PageImage& image);
// The rectangle made white, clipped to the image.
void FillWhiteRect(PageImage& image, int x, int y, int width, int height);

// The source stretched or shrunk to width x height by nearest pixel
// (pixel i of the target takes pixel i x source width / width); palette and
// resolution are kept.
bool ScaleNearest(const PageImage& source, int width, int height, PageImage& target);

// ScaleNearest drawn onto the target with its top left corner at (x, y),
// over the target's pixels and clipped to it, as CombineAt would place the
// scaled bitmap; the scaled bitmap is not made where it lies wholly inside.
// Source and target have the same depth (false otherwise).
bool ScaleOnto(const PageImage& source, int width, int height, PageImage& target, int x, int y);

// A quarter turn clockwise (the source's top row becomes the target's right
// column); the target is height x width, palette and resolution kept.
bool RotateQuarter(const PageImage& source, PageImage& target);

// ScaleNearest to width x height and RotateQuarter of the result in one
// pass: the target is height x width and the same, byte for byte, without
// the scaled bitmap in between.
bool ScaleAndTurn(const PageImage& source, int width, int height, PageImage& target);

// ScaleAndTurn drawn onto the target (the turned height x width piece with
// its top left corner at (x, y)), over the target's pixels and clipped to
// it, as ScaleOnto.
bool ScaleAndTurnOnto(const PageImage& source, int width, int height, PageImage& target, int x, int y);

// Copies the rectangle of `width` x `height` pixels at the source's top
// left corner onto the target with its corner at (x, y), over the target's
// pixels. Source and target have the same depth (false otherwise).
bool CombineAt(PageImage& target, const PageImage& source, int x, int y, int width, int height);

// A new bitmap of the rectangle (left, top, width, height) of the source,
// of its depth and palette; what lies outside the source is white.
bool CopyRect(const PageImage& source, int left, int top, int width, int height, PageImage& target);

}  // namespace plat::imaging

PLAT_API_END
