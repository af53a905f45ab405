// The library's own pictures, painted by code: the page pictures 701
// (portrait) and 515 (landscape), the logo 4102/4103 and the Device page's
// picture 4100/4101 (image and mask pairs for SRCAND then SRCINVERT).
#pragma once

#include <cstdint>

namespace ui {

void PaintPortraitPage(std::uint32_t* p, int w, int h);
void PaintLandscapePage(std::uint32_t* p, int w, int h);
void PaintLogoImage(std::uint32_t* p, int w, int h);
void PaintLogoMask(std::uint32_t* p, int w, int h);
void PaintDeviceImage(std::uint32_t* p, int w, int h);
void PaintDeviceMask(std::uint32_t* p, int w, int h);

}  // namespace ui
