#include "ui_bitmaps.h"

namespace ui {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kGrey = 0xFF909090u, kBlue = 0xFF2050C0u;

void Rect(std::uint32_t* p, int w, int h, int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int y = y0; y < y1 && y < h; ++y)
        for (int x = x0; x < x1 && x < w; ++x)
            if (x >= 0 && y >= 0) p[y * w + x] = c;
}

// A sheet with a frame, a heading and text lines: what the page picture shows.
void PaintPage(std::uint32_t* p, int w, int h) {
    Rect(p, w, h, 0, 0, w, h, kWhite);
    Rect(p, w, h, 0, 0, w, 1, kBlack);
    Rect(p, w, h, 0, h - 1, w, h, kBlack);
    Rect(p, w, h, 0, 0, 1, h, kBlack);
    Rect(p, w, h, w - 1, 0, w, h, kBlack);
    Rect(p, w, h, 8, 8, w / 2, 14, kBlue);
    for (int y = 22; y + 3 < h - 8; y += 7) Rect(p, w, h, 8, y, w - 8 - (y % 3) * 6, y + 3, kGrey);
}

// The logo: a blue disc with a white bar; outside it the mask keeps the background.
bool InDisc(int x, int y, int w, int h) {
    const int cx = w / 2, cy = h / 2, r = (w < h ? w : h) / 2 - 1;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace

void PaintPortraitPage(std::uint32_t* p, int w, int h) { PaintPage(p, w, h); }
void PaintLandscapePage(std::uint32_t* p, int w, int h) { PaintPage(p, w, h); }

void PaintLogoMask(std::uint32_t* p, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * w + x] = InDisc(x, y, w, h) ? kBlack : kWhite;
}

void PaintLogoImage(std::uint32_t* p, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t c = kBlack;  // XOR with black keeps the background
            if (InDisc(x, y, w, h)) c = (y > h / 2 - 2 && y < h / 2 + 2) ? kWhite : kBlue;
            p[y * w + x] = c;
        }
}

// The Device page's picture: a printer with a sheet coming out.
void PaintDeviceMask(std::uint32_t* p, int w, int h) {
    Rect(p, w, h, 0, 0, w, h, kWhite);
    Rect(p, w, h, 4, h / 3, w - 4, h - 4, kBlack);
    Rect(p, w, h, w / 4, 4, 3 * w / 4, h / 3, kBlack);
}

void PaintDeviceImage(std::uint32_t* p, int w, int h) {
    Rect(p, w, h, 0, 0, w, h, kBlack);
    Rect(p, w, h, 4, h / 3, w - 4, h - 4, kGrey);
    Rect(p, w, h, 8, h / 3 + 6, w - 8, h / 3 + 10, 0xFF404040u);
    Rect(p, w, h, w / 4, 4, 3 * w / 4, h / 3, kWhite);
    Rect(p, w, h, w - 16, h - 14, w - 8, h - 10, kBlue);
}

}  // namespace ui
