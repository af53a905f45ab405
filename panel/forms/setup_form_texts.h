// Text ids of the preferences dialog: its controls, dialog titles and the
// warning it gives itself (the Apply checks' messages are the settings
// rules' own, destinations::kSetupRuleTexts).
#pragma once

namespace velto {

struct SetupFormTexts {
    int caption = 61030;
    int pathLbl = 61065;
    int nameLbl = 61066;
    int deviceLbl = 61067;
    int scanFuncTabSheet = 61001;
    int groupBox3 = 61002;
    int imgTypeLbl = 61003;
    int size2Lbl = 61044;
    int res2Lbl = 61045;
    int brightness2Lbl = 61031;
    int contrast2Lbl = 61032;
    int fomatLbl = 61007;
    int filePathLbl = 61019;
    int okButton = 61016;
    int cancelButton = 61022;
    int applyButton = 61034;
    int defaultButton = 61033;
    int browseButtons = 61020;  // BrowseBtn and BrowsefoBtn
    int imageTypes[3] = {61004, 61005, 61006};
    int sizes[4] = {61185, 61186, 61187, 61188};
    int cardSize = 61189;  // only for CopyMode 0 and 1
    int programDialogTitle = 61071;
    int folderDialogTitle = 61068;
    int productName = 61184;  // the default folder "c:\" + this
    int resolutionTooHigh = 61183;
};
inline constexpr SetupFormTexts kSetupFormTexts{};

}  // namespace velto
