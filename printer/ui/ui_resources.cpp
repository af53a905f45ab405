// The library's resources: the page and dialog templates, its string table
// and its pictures. Controls the pages' code serves beyond the original
// templates: the quality buttons 528 and 530 on the layout page, the size
// text 100, the custom paper button 102 and the source combo 114 on the
// paper page, and the booklet box 245 on the document options page.
#include <iterator>

#include "controls_ids.h"
#include "ui_bitmaps.h"
#include "win/resource.h"

namespace ui {
namespace {

using K = plat::res::ControlKind;
using plat::res::ControlTemplate;

// Entries give id, kind, text, position and size. Frames and labels share -1, so code cannot
// address them singly. The last number of the radio buttons keeps the two choices apart:
// orientation has 1, quality has 2. A spin button names its edit field last and sits at that
// field's right edge: kCopies starts at 15 and is 28 wide, so kCopiesSpin starts at 43.
const ControlTemplate kLayout[] = {
    {-1, K::Group, u"列印方向", 7, 7, 130, 48},
    {kPortrait, K::Radio, u"直印", 15, 20, 60, 10, 1},
    {kLandscape, K::Radio, u"橫印", 15, 36, 60, 10, 1},
    {-1, K::Group, u"列印方式", 7, 60, 130, 100},
    {kCopies, K::Edit, nullptr, 15, 76, 28, 12},
    {kCopiesSpin, K::UpDown, u"Spin1", 43, 76, 10, 12, 0, kCopies},
    {kCollationPicture, K::OwnerDraw, nullptr, 70, 72, 60, 48},
    {kCollate, K::Check, u"電子分頁", 15, 126, 110, 10},
    {kReverse, K::Check, u"反序列印", 15, 142, 110, 10},
    {-1, K::Group, u"列印品質", 145, 7, 130, 112},
    {kQuality300, K::Radio, u"快速 300dpi", 153, 20, 110, 10, 2},
    {kQuality600, K::Radio, u"一般 600dpi", 153, 34, 110, 10, 2},
    {kQuality1200, K::Radio, u"精細 1200dpi", 153, 48, 110, 10, 2},
    {kTonerSave, K::Check, u"省碳模式", 153, 64, 110, 10},
    {kNegative, K::Check, u"反相", 153, 78, 110, 10},
    {-1, K::Static, u"濃度:", 153, 98, 26, 10},
    {kDensity, K::Edit, nullptr, 180, 96, 22, 12},
    {kDensitySpin, K::UpDown, u"Spin1", 202, 96, 10, 12, 0, kDensity},
    {-1, K::Static, u"(淺 1-7 深)", 216, 98, 56, 10},
    {kLayoutPicture, K::OwnerDraw, nullptr, 145, 126, 130, 108},
    {kLogoControl, K::OwnerDraw, nullptr, 7, 240, 60, 28},
};

// The drop lists have no text here and start empty, so their entries must come from the page's
// code. The logo has the same rectangle, 7, 240, 60, 28, on the sheet's pages, which keeps it in
// place when the user changes tabs; move it in one template and it must move in the others.
const ControlTemplate kPaper[] = {
    {-1, K::Group, u"紙張/輸出", 7, 7, 268, 98},
    {-1, K::Static, u"紙張大小 :", 15, 22, 52, 10},
    {kPaperCombo, K::DropList, nullptr, 70, 20, 120, 14},
    {kCustomButton, K::Button, u"自訂紙張...", 196, 19, 72, 15},
    {kSizeText, K::Static, nullptr, 70, 38, 160, 10},
    {-1, K::Static, u"紙張品質 :", 15, 58, 52, 10},
    {kMediaCombo, K::DropList, nullptr, 70, 56, 120, 14},
    {-1, K::Static, u"紙張來源 :", 15, 80, 52, 10},
    {kSourceCombo, K::DropList, nullptr, 70, 78, 120, 14},
    {-1, K::Group, u"裝置設定", 7, 110, 268, 36},
    {-1, K::Static, u"送紙方式 :", 15, 126, 52, 10},
    {kDuplexCombo, K::DropList, nullptr, 70, 124, 120, 14},
    {kPaperPicture, K::OwnerDraw, nullptr, 145, 152, 130, 82},
    {kLogoControl, K::OwnerDraw, nullptr, 7, 240, 60, 28},
};

// The first label holds a line break, so it is 20 high where the one-line labels have 10.
// kScaleBar is the one horizontal scroll bar among these templates, and OptionsLogic passes its
// messages on. The picture takes the same rectangle as kPaperPicture on the paper page.
const ControlTemplate kOptions[] = {
    {-1, K::Group, u"多頁列印", 7, 7, 268, 100},
    {-1, K::Static, u"每張紙包\n含的頁數", 15, 18, 48, 20},
    {kPagesCombo, K::DropList, nullptr, 66, 20, 110, 14},
    {-1, K::Static, u"分隔線", 15, 44, 48, 10},
    {kBorderCombo, K::DropList, nullptr, 66, 42, 110, 14},
    {-1, K::Static, u"列印方向", 15, 64, 48, 10},
    {kOrderCombo, K::DropList, nullptr, 66, 62, 110, 14},
    {kBookletBox, K::Check, u"手冊列印", 15, 86, 110, 10},
    {-1, K::Group, u"縮放比例", 7, 112, 268, 36},
    {-1, K::Static, u"比例:", 15, 128, 26, 10},
    {kScaleEdit, K::Edit, nullptr, 42, 126, 28, 12},
    {-1, K::Static, u"%", 72, 128, 10, 10},
    {kScaleBar, K::HScroll, nullptr, 86, 126, 180, 12},
    {kOptionsPicture, K::OwnerDraw, nullptr, 145, 152, 130, 82},
    {kLogoControl, K::OwnerDraw, nullptr, 7, 240, 60, 28},
};

// DeviceLogic draws the picture and the logo and ignores commands, so a control added here that
// takes input would have no effect until that class handles it.
const ControlTemplate kDevice[] = {
    {kVersionText, K::Static, u"版本: 1.0.0", 15, 20, 200, 10},
    {-1, K::Static, u"ZR640/650 Series Printer Driver", 15, 36, 220, 10},
    {kDevicePicture, K::OwnerDraw, nullptr, 15, 56, 120, 80},
    {kLogoControl, K::OwnerDraw, nullptr, 7, 240, 60, 28},
};

// The frame's caption gives the unit as 0.1 mm, so the range 762 to 2159 means 76.2 to 215.9 mm,
// or 3 to 8.5 inches, and 1270 to 3556 means 5 to 14 inches. These ranges are plain label text:
// changing them does not change what the dialog accepts. The name field is a DropDown, not a
// DropList, so a new name can be typed.
const ControlTemplate kCustomPaper[] = {
    {-1, K::Group, u"名稱", 7, 7, 228, 40},
    {kNameCombo, K::DropDown, nullptr, 15, 22, 136, 14},
    {kSaveButton, K::Button, u"儲存", 156, 21, 36, 15},
    {kDeleteButton, K::Button, u"刪除", 195, 21, 36, 15},
    {156, K::Group, u"單位 - 0.1 mm", 7, 52, 228, 76},
    {157, K::Static, u"紙張寬度( &Width ):", 15, 70, 82, 10},
    {kWidthEdit, K::Edit, nullptr, 98, 68, 34, 12},
    {kWidthSpin, K::UpDown, u"Spin3", 132, 68, 10, 12, 0, kWidthEdit},
    {154, K::Static, u" [ 762 .. 2159] ", 146, 70, 86, 10},
    {158, K::Static, u"紙張長度( &Length):", 15, 98, 82, 10},
    {kLengthEdit, K::Edit, nullptr, 98, 96, 34, 12},
    {kLengthSpin, K::UpDown, u"Spin4", 132, 96, 10, 12, 0, kLengthEdit},
    {155, K::Static, u" [ 1270 .. 3556 ] ", 146, 98, 86, 10},
    {kCloseButton, K::Button, u"關閉", 96, 150, 50, 15},
};

// The list box sorts its rows by text, so a row number is not the place of the watermark in
// WatermarkList. The text and picture radio buttons stand in different frames but share group 1,
// which makes them one choice. This template is 267 wide, where the other pages have 282.
const ControlTemplate kWatermarkPage[] = {
    {kFirstPageOnly, K::Check, u"僅首頁套用", 7, 7, 120, 10},
    {-1, K::Group, u"文字浮水印", 7, 22, 253, 130},
    {kWatermarkListBox, K::SortedList, nullptr, 15, 34, 110, 80},
    {kWatermarkPicture, K::OwnerDraw, nullptr, 132, 32, 120, 84},
    {kAddWatermark, K::Button, u"新增", 15, 118, 34, 14},
    {kEditWatermark, K::Button, u"編輯", 53, 118, 34, 14},
    {kRemoveWatermark, K::Button, u"移除", 91, 118, 34, 14},
    {kTextMode, K::Radio, u"文字模式", 15, 138, 80, 10, 1},
    {-1, K::Group, u"圖案浮水印", 7, 158, 253, 62},
    {kPictureMode, K::Radio, u"圖案模式", 15, 172, 80, 10, 1},
    {kOverlayCombo, K::DropList, nullptr, 15, 190, 150, 14},
    {kSelectOverlay, K::Button, u"選定", 172, 189, 40, 15},
    {kDeleteOverlay, K::Button, u"刪除", 215, 189, 40, 15},
    {kLogoControl, K::OwnerDraw, nullptr, 7, 240, 60, 28},
};

// Opened by RunWatermarkDialog as template 505. Labels have ids of their own here, unlike on the
// sheet's pages. The preview starts at 86 and is 100 high, the same as the frame to its left, so
// the two should be resized together.
const ControlTemplate kWatermarkDialog[] = {
    {kWatermarkGroup, K::Group, u"浮水印", 7, 7, 243, 74},
    {207, K::Static, u"名稱", 15, 22, 32, 10},
    {kMarkNameEdit, K::Edit, nullptr, 50, 20, 130, 12},
    {183, K::Static, u"文字", 15, 40, 32, 10},
    {kMarkTextEdit, K::Edit, nullptr, 50, 38, 130, 12},
    {185, K::Static, u"字型", 15, 60, 32, 10},
    {kFaceCombo, K::DropList, nullptr, 50, 58, 100, 14},
    {187, K::Static, u"風格", 156, 60, 22, 10},
    {kStyleCombo, K::DropList, nullptr, 180, 58, 64, 14},
    {190, K::Group, u"字型調整", 7, 86, 150, 100},
    {191, K::Static, u"距離", 15, 104, 32, 10},
    {kSizeEdit, K::Edit, nullptr, 50, 102, 30, 12},
    {kSizeSpin, K::UpDown, u"spin2", 80, 102, 10, 12, 0, kSizeEdit},
    {194, K::Static, u"角度", 15, 126, 32, 10},
    {kAngleEdit, K::Edit, nullptr, 50, 124, 30, 12},
    {kAngleSpin, K::UpDown, u"spin3", 80, 124, 10, 12, 0, kAngleEdit},
    {208, K::Static, u"濃度", 15, 150, 32, 10},
    {kMarkDensityCombo, K::DropList, nullptr, 50, 148, 90, 14},
    {kMarkPreview, K::OwnerDraw, nullptr, 163, 86, 87, 100},
    {kWatermarkOk, K::Button, u"OK", 60, 198, 50, 15},
    {kWatermarkCancel, K::Button, u"Cancel", 146, 198, 50, 15},
};

// std::size takes the count from the array itself, so a control added to a table is counted
// without further change. The argument must be a real array, because a pointer would not compile.
// The font and its size of 8 are the same for all the dialogs.
#define TEMPLATE(id, caption, controls, cx, cy) \
    { id, caption, u"MS Shell Dlg", 8, cx, cy, controls, std::size(controls) }

// UI_PropSheets and the two dialog runners ask for these ids by number. A new page needs an entry
// here, a place in the template list of UI_PropSheets and a case in PageProc.
const plat::res::DialogTemplate kDialogs[] = {
    TEMPLATE(500, u"版面設定", kLayout, 282, 274),
    TEMPLATE(512, u"紙張設定", kPaper, 282, 274),
    TEMPLATE(506, u"文件選項", kOptions, 282, 274),
    TEMPLATE(513, u"幕後列印", kWatermarkPage, 267, 274),
    TEMPLATE(511, u"Device", kDevice, 282, 274),
    TEMPLATE(505, u"浮水印編輯", kWatermarkDialog, 257, 220),
    TEMPLATE(503, u"自訂紙張大小", kCustomPaper, 242, 178),
};

// Related texts have consecutive ids: 1230 to 1234 run from the lightest density to the darkest.
// The gaps, such as 1005 to 1007, have no text. The ids should stay as they are when texts are
// added, since callers know a string by its number.
const plat::res::StringEntry kStrings[] = {
    {1000, u"Letter"}, {1001, u"A4"}, {1002, u"Legal"}, {1003, u"A5"}, {1004, u"B5"},
    {1008, u"PostCard"}, {1013, u"Executive"}, {1016, u"Monarch Envelope"}, {1017, u"DL Envelope"},
    {1018, u"C5 Envelope"}, {1019, u"Com-10 Envelope"},
    {1150, u"Regular"}, {1151, u"Bold"}, {1152, u"Itatic"}, {1153, u"Bold Itatic"},
    {1161, u"2X2 Poster"},
    {1170, u"None"}, {1171, u"Flip up"}, {1172, u"Flip left"}, {1173, u"手動雙面列印"},
    {1180, u"普通紙"}, {1181, u"(厚)雪面銅板紙"}, {1182, u"投影片"}, {1183, u"信封"},
    {1193, u"單頁"}, {1194, u"2 合 1"}, {1195, u"4 合 1"}, {1196, u"9 合 1"},
    {1197, u"Right,Down "}, {1198, u"Down,Right"}, {1199, u"Left,Down"}, {1200, u"Down,Left"},
    {1227, u"none"}, {1228, u"Solid Line"}, {1229, u"Dashed Line"},
    {1230, u"Lightest"}, {1231, u"Light"}, {1232, u"Medium"}, {1233, u"Dark"}, {1234, u"Darkest"},
};

// Entries give id, width, height and painter, and the painter fills width times height 32-bit
// pixels: 80 by 113 makes 9040. An image and its mask are combined pixel by pixel, so both must
// have the same size. At 48 by 24 the logo's disc is centred on 24, 12 with a radius of 11.
const plat::res::BitmapEntry kBitmaps[] = {
    {701, 80, 113, PaintPortraitPage},
    {515, 113, 80, PaintLandscapePage},
    {4100, 96, 64, PaintDeviceImage},
    {4101, 96, 64, PaintDeviceMask},
    {4102, 48, 24, PaintLogoImage},
    {4103, 48, 24, PaintLogoMask},
};

// Holds pointers and counts, not copies, so the arrays must last as long as the module, which
// static storage gives them.
const plat::res::ResourceTable kTable = {kStrings, std::size(kStrings), kBitmaps, std::size(kBitmaps),
                                         kDialogs, std::size(kDialogs)};

}  // namespace
}  // namespace ui

// Has to stand in this file, because kTable is in an unnamed namespace and cannot be named from
// elsewhere.
PLATFORM_MODULE_RESOURCES(ui::kTable)
