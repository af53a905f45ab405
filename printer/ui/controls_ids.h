// Control ids of the settings pages' templates.
#pragma once

namespace ui {

// Layout page 500.
inline constexpr int kPortrait = 104;
inline constexpr int kLandscape = 105;
inline constexpr int kCollationPicture = 108;
inline constexpr int kCopies = 110;
// The spin runs from 1 to 99 and the copies edit takes two digits, so a wider range needs both
// changed.
inline constexpr int kCopiesSpin = 111;
inline constexpr int kCollate = 112;
inline constexpr int kReverse = 143;
inline constexpr int kNegative = 248;
inline constexpr int kTonerSave = 249;
inline constexpr int kQuality300 = 528;
// Also stands for a stored quality other than 300 and 1200: a record with 400 shows this button
// checked.
inline constexpr int kQuality600 = 529;
inline constexpr int kQuality1200 = 530;
inline constexpr int kDensity = 548;
inline constexpr int kDensitySpin = 549;
inline constexpr int kLayoutPicture = 1044;

// Paper page 512.
inline constexpr int kSizeText = 100;
inline constexpr int kPaperCombo = 101;
inline constexpr int kCustomButton = 102;
inline constexpr int kSourceCombo = 114;
inline constexpr int kDuplexCombo = 168;
inline constexpr int kMediaCombo = 170;
inline constexpr int kPaperPicture = 1048;

// Document options page 506.
inline constexpr int kPagesCombo = 243;
// While this is checked the pages and order combos are disabled and the border combo is enabled.
inline constexpr int kBookletBox = 245;
inline constexpr int kBorderCombo = 252;
inline constexpr int kOrderCombo = 255;
// Bar and edit show one scale from 25 to 400; typing moves the bar only once the edit loses focus.
inline constexpr int kScaleBar = 546;
inline constexpr int kScaleEdit = 547;
inline constexpr int kOptionsPicture = 1046;

// Custom paper dialog 503.
inline constexpr int kCloseButton = 1;
// Equal to IDCANCEL, which Windows sends for Esc. The dialog handles it like the close button, so
// papers already saved or deleted stay that way.
inline constexpr int kCancelCommand = 2;
inline constexpr int kWidthEdit = 152;
inline constexpr int kLengthEdit = 153;
inline constexpr int kWidthSpin = 150;
inline constexpr int kLengthSpin = 151;
// Items carry the slot index as their data, so a position in this combo and a slot number can
// differ.
inline constexpr int kNameCombo = 260;
inline constexpr int kSaveButton = 261;
inline constexpr int kDeleteButton = 262;

// Watermark and overlay page 513.
inline constexpr int kFirstPageOnly = 557;
inline constexpr int kWatermarkListBox = 173;
inline constexpr int kWatermarkPicture = 175;
inline constexpr int kAddWatermark = 176;
inline constexpr int kRemoveWatermark = 177;
inline constexpr int kEditWatermark = 178;
inline constexpr int kTextMode = 551;
inline constexpr int kPictureMode = 552;
inline constexpr int kOverlayCombo = 555;
inline constexpr int kSelectOverlay = 556;
inline constexpr int kDeleteOverlay = 705;

// Watermark dialog 505.
inline constexpr int kWatermarkOk = 1;
// Same number as the custom paper dialog's cancel command. Ids need to be unique only within one
// template, so a handler must know its dialog.
inline constexpr int kWatermarkCancel = 2;
inline constexpr int kWatermarkGroup = 182;
inline constexpr int kMarkTextEdit = 184;
inline constexpr int kFaceCombo = 186;
inline constexpr int kStyleCombo = 188;
inline constexpr int kMarkPreview = 189;
inline constexpr int kSizeEdit = 192;
inline constexpr int kSizeSpin = 193;
inline constexpr int kAngleEdit = 195;
inline constexpr int kAngleSpin = 196;
inline constexpr int kMarkNameEdit = 206;
inline constexpr int kMarkDensityCombo = 704;

// Every document page.
inline constexpr int kLogoControl = 707;

// Device page 511.
inline constexpr int kVersionText = 146;
inline constexpr int kDevicePicture = 538;

}  // namespace ui
