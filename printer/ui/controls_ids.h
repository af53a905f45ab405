// Control ids of the settings pages' templates.
#pragma once

namespace ui {

// Layout page 500.
inline constexpr int kPortrait = 104;
inline constexpr int kLandscape = 105;
inline constexpr int kCollationPicture = 108;
inline constexpr int kCopies = 110;
inline constexpr int kCopiesSpin = 111;
inline constexpr int kCollate = 112;
inline constexpr int kReverse = 143;
inline constexpr int kNegative = 248;
inline constexpr int kTonerSave = 249;
inline constexpr int kQuality300 = 528;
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
inline constexpr int kBookletBox = 245;
inline constexpr int kBorderCombo = 252;
inline constexpr int kOrderCombo = 255;
inline constexpr int kScaleBar = 546;
inline constexpr int kScaleEdit = 547;
inline constexpr int kOptionsPicture = 1046;

// Custom paper dialog 503.
inline constexpr int kCloseButton = 1;
inline constexpr int kCancelCommand = 2;
inline constexpr int kWidthEdit = 152;
inline constexpr int kLengthEdit = 153;
inline constexpr int kWidthSpin = 150;
inline constexpr int kLengthSpin = 151;
inline constexpr int kNameCombo = 260;
inline constexpr int kSaveButton = 261;
inline constexpr int kDeleteButton = 262;

// Every document page.
inline constexpr int kLogoControl = 707;

// Device page 511.
inline constexpr int kVersionText = 146;
inline constexpr int kDevicePicture = 538;

}  // namespace ui
