/*
 * Fills in the area and the tone mapping of a page in one PageScanSettings record. ComputeScanArea
 * looks a size up through PaperSize, then clips, centres and, for copies, insets it.
 * BuildToneTable folds contrast, brightness and gamma into one table; Mode must be set before it,
 * since the gamma depends on it.
 */
#include "page_scan_settings.h"

#include <cmath>

namespace velto {
namespace {

struct Size {
    WORD width;
    WORD height;
};
constexpr Size kSizes[] = {
    {827, 1169},  // A4
    {850, 1100},  // Letter
    {717, 1011},  // B5
    {583, 827},   // A5
    {400, 250},   // business card
    {500, 350}, {350, 500}, {582, 826}, {716, 1011}, {150, 200}, {852, 1169},
};
constexpr int kBusinessCard = 4;
constexpr int kB5 = 2;

}  // namespace

bool PaperSize(int sizeIndex, WORD& width, WORD& height) {
    if (sizeIndex < 0 || sizeIndex >= int(std::size(kSizes))) return false;
    width = kSizes[sizeIndex].width;
    height = kSizes[sizeIndex].height;
    return true;
}

void ComputeScanArea(PageScanSettings& s, int sizeIndex, WORD maxWidth, WORD maxLength, bool copyJob) {
    s.Left = 0;
    s.Top = 0;
    PaperSize(sizeIndex, s.Width, s.Height);
    const double maxW = double(maxWidth) / 300.0 * 100.0;
    const double maxL = double(maxLength) / 300.0 * 100.0;
    if (double(s.Left) + s.Width > maxW) s.Width = WORD(int(maxW) - s.Left);
    if (double(s.Top) + s.Height > maxL) s.Height = WORD(int(maxL) - s.Top);
    const double spare = (maxW - s.Width) * 0.5;
    s.Left = spare > 0 ? WORD(int(spare)) : 0;
    if (!copyJob || sizeIndex == kBusinessCard) return;
    const int side = sizeIndex == kB5 ? 6 : 12;
    const int head = sizeIndex == kB5 ? 3 : 7;
    const int cut = sizeIndex == kB5 ? 4 : 8;
    // The margins are added after centring: with maxWidth 2550, A4 is centred at (850 - 827) / 2,
    // cut to 11, and a copy then gets Left 23 and Width 819.
    s.Left = WORD(s.Left + side);
    s.Top = WORD(s.Top + head);
    // WORD is unsigned, so a size no larger than the cut has to become 0 here instead of wrapping
    // round.
    s.Width = WORD(s.Width > cut ? s.Width - cut : 0);
    s.Height = WORD(s.Height > cut ? s.Height - cut : 0);
}

ToneTable BuildToneTable(PageScanSettings& s) {
    const int c = s.Contrast;
    const int b = s.Brightness;
    const int h = s.Highlight;
    const int sh = s.Shadow;
    int lut[256];
    int aux[256];
    for (int i = 0; i < 256; ++i) lut[i] = i;

    int lo;
    int hi;
    if (c >= 0) {
        // Positive contrast narrows the ramp from both ends: with highlight 255, shadow 0 and
        // contrast 51, lo and hi are both 51, entries below 51 become 0, those from 204 up become
        // 255, and the 153 between are stretched.
        lo = (h - sh) * c / 255 + sh;
        hi = (h - sh) * c / 255 + 255 - h;
    } else {
        lo = sh;
        hi = 255 - h;
        // Negative contrast squeezes the output instead: at -51 an input of 0 gives 51 and 255
        // gives 204. It is applied after the ramp and before brightness.
        for (int i = 0; i < 256; ++i) aux[i] = ((2 * c + 255) * i / 255 - c) & 0xFF;
    }
    // d is 0 when highlight equals shadow: the ramp then has no width and
    // the table becomes a step at lo.
    const int d = 255 - lo - hi;
    auto ramp = [d](int k) { return d > 0 ? k * 255 / d : 255; };
    int k = 0;
    if (lo >= 0 && hi >= 0) {
        for (int i = 0; i < 256; ++i) {
            if (i < lo) lut[i] = 0;
            else if (i < 255 - hi) lut[i] = ramp(k++) & 0xFF;
            else lut[i] = 255;
        }
    } else if (lo >= 0) {
        for (int i = 0; i < 256; ++i) lut[i] = i < lo ? 0 : ramp(k++) & 0xFF;
    } else if (hi >= 0) {
        for (int i = 0; i < 256; ++i) lut[i] = i < 255 - hi ? (ramp(k++) - lo) & 0xFF : 255;
    } else {
        for (int i = 0; i < 256; ++i) lut[i] = (d > 0 ? i * 255 / d - lo : 255) & 0xFF;
    }
    if (c < 0)
        for (int i = 0; i < 256; ++i) lut[i] = aux[lut[i]];
    if (b != 0)
        for (int i = 0; i < 256; ++i) {
            int v = lut[i] + b;
            lut[i] = v < 0 ? 0 : v > 255 ? 255 : v;
        }

    s.Gamma = s.Mode == kModeLineArt ? 100 : 200;
    // Gamma 200 gives the exponent 0.5, which lifts an entry of 64 to 128; gamma 100 leaves the
    // entries as they are.
    const double g = 100.0 / s.Gamma;
    ToneTable table{};
    for (int i = 0; i < 256; ++i) table[i] = BYTE(int(255.0 * std::pow(lut[i] / 255.0, g) + 0.5));
    return table;
}

}  // namespace velto
