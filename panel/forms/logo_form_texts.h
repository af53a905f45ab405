// Text ids of the panel window: button hints, tray and configuration menus,
// labels, the driver's start-up progress, the fax label and the captions the
// panel gives the scan dialog. The tray's connection captions are the
// binding's (kScannerBindingTexts).
#pragma once

namespace velto {

struct LogoFormTexts {
    int scanToHint = 61050;      // ScanToImgB
    int copyHints[3] = {61051, 61052, 61053};  // CTo1Img, CTo2Img, CTo3Img
    int mailHint = 61054;        // BtnImg1
    int fileCaption = 61043;     // BtnImg2's hint, the file job's caption, the folder entry's name
    int userButtonHint = 61055;  // BtnImg4-6
    int configuration = 61046;   // the ten configuration items
    int showWindow = 61047;
    int hideWindow = 61048;
    int exit = 61049;
    int mfpLbl = 10238;
    int copyLbl = 10239;
    int scanLbl = 10240;
    int sendMailLbl = 10241;
    int sendFileLbl = 10242;
    int userLbl = 10243;  // UserLbl1-3
    int scanToLbl = 10244;
    int initialising = 10209;  // the driver's progress window, followed by "..."
    int menuSettings = 61098;
    int menuAndFaxSettings = 61099;
    int mailCaption = 61042;
    int applicationCaption = 61070;
    int copyCaption = 61041;
    int productName = 61184;  // names the default scan folders
};
inline constexpr LogoFormTexts kLogoFormTexts{};

}  // namespace velto
