// Text ids of the scan dialog: its pages, labels and buttons, the items of
// the copy and style lists, its scan caption, and the product name that the
// scan-to and copy jobs give their default folders.
#pragma once

namespace velto {

struct MainFormTexts {
    int scanTabSheet = 61002;
    int setupBtn = 61008;
    int copyTabSheet = 61009;
    int apTabSheet = 61010;
    int copylbl = 61012;
    int scalelbl = 61013;
    int printerOptBtn = 61015;
    int apInfolbl = 61017;
    int okBtn = 61016;
    int collateCheck = 61056;
    int pntNamelbl = 61057;
    int copyItems[3] = {61004, 61006, 61059};
    int styleItems[6] = {61004, 61005, 61060, 61061, 61062, 61063};
    int scanCaption = 61070;
    int productName = 61184;
};
inline constexpr MainFormTexts kMainFormTexts{};

}  // namespace velto
