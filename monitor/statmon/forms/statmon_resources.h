// The status monitor's resources: the status window's template GENERAL and
// the bitmap it shows.
#pragma once

#include "status_link.h"
#include "win/resource.h"

namespace statmon {

// Template GENERAL.
inline constexpr UINT IDD_GENERAL = 1;
inline constexpr UINT IDB_PICTURE = 100;
// Controls of GENERAL.
inline constexpr int IDC_TITLE = 10;
inline constexpr int IDC_DETAIL = 11;
inline constexpr int IDC_CONTINUE = statuslink::kCommandContinue;
inline constexpr int IDC_DELETE = statuslink::kCommandDelete;
// The picture is a static control without an id of its own.
inline constexpr int IDC_PICTURE = -2;

const plat::res::DialogTemplate& GeneralTemplate();
const plat::res::BitmapEntry& PictureBitmap();
// Where the picture lies in the template, in dialog units.
struct UnitRect {
    int x, y, cx, cy;
};
inline constexpr UnitRect kPicturePlace{5, 70, 40, 35};

}  // namespace statmon
