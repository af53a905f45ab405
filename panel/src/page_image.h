// The panel's page bitmap is the imaging module's.
#pragma once

#include "imaging/page_image.h"

namespace velto {
using plat::imaging::PageImage;
using plat::imaging::PaletteEntry;
}  // namespace velto
