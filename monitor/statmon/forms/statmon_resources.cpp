#include "statmon_resources.h"

#include <cstdint>

namespace statmon {

namespace {

using plat::res::ControlKind;
using plat::res::ControlTemplate;

// The picture control (bitmap 100 at 5,70,40,35) is drawn by the window
// itself; the table holds the controls the window's code reads and writes.
const ControlTemplate kControls[] = {
    {-1, ControlKind::Group, u"Status Message", 5, 5, 140, 60},
    {IDC_TITLE, ControlKind::Static, u"", 8, 15, 120, 20},
    {IDC_DETAIL, ControlKind::Static, u"", 8, 30, 120, 20},
    {IDC_CONTINUE, ControlKind::Button, u"Continue", 70, 70, 35, 18},
    {IDC_DELETE, ControlKind::Button, u"Delete", 110, 70, 35, 18},
};

const plat::res::DialogTemplate kGeneral{IDD_GENERAL, u"TESSARO MFP Status Monitor", u"Courier New", 10, 150, 90,
                                         kControls, sizeof kControls / sizeof kControls[0]};

// A small printer on a white ground: grey body, dark paper slot, a white
// sheet coming out and a green ready lamp.
void PaintPrinter(std::uint32_t* pixels, int width, int height) {
    auto fill = [&](int x0, int y0, int x1, int y1, std::uint32_t colour) {
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) pixels[y * width + x] = colour;
    };
    fill(0, 0, width, height, 0xFFFFFFFFu);
    const int w = width, h = height;
    fill(w / 6, h * 2 / 5, w * 5 / 6, h * 4 / 5, 0xFF8C9096u);     // body
    fill(w / 6, h * 4 / 5, w * 5 / 6, h * 17 / 20, 0xFF5A5E64u);  // base
    fill(w / 4, h / 8, w * 3 / 4, h * 2 / 5, 0xFFF4F4F4u);        // sheet
    for (int y = h / 8 + 3; y < h * 2 / 5 - 2; y += 3) fill(w / 4 + 3, y, w * 3 / 4 - 3, y + 1, 0xFFB0B4BAu);
    fill(w / 5, h / 2, w * 4 / 5, h / 2 + 2, 0xFF33363Au);        // slot
    fill(w * 2 / 3, h * 3 / 5, w * 2 / 3 + 3, h * 3 / 5 + 3, 0xFF2FB344u);  // lamp
}

const plat::res::BitmapEntry kPicture{IDB_PICTURE, 48, 48, PaintPrinter};

}  // namespace

const plat::res::DialogTemplate& GeneralTemplate() { return kGeneral; }
const plat::res::BitmapEntry& PictureBitmap() { return kPicture; }

}  // namespace statmon
