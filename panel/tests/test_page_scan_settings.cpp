// The scan area of a page and the tone table sent with it.
#include <gtest/gtest.h>

#include "page_scan_settings.h"

namespace {

using velto::PageScanSettings;

struct AreaCase {
    const char* name;
    int sizeIndex;
    // The bed comes in 1/300 inch and the resulting area in 1/100, so a maxWidth of 2550 is 850 in
    // the units of the expected values.
    WORD maxWidth, maxLength;  // 1/300 inch
    bool copyJob;
    WORD left, top, width, height;  // 1/100 inch
};

TEST(PageScanArea, SizeClipCentreAndMargins) {
    // Left first centres the paper on the bed: A4 at 827 on 850 gives (850 - 827) / 2 = 11,
    // rounded down. On a bed of 2481 / 3 = 827 that offset is 0, so the copy margins alone give 12
    // and 7, and they take 8 off both the width and the height.
    const AreaCase cases[] = {
        {"A4 copy on a device exactly A4 wide", 0, 2481, 3507, true, 12, 7, 819, 1161},
        {"A4 scan-to is centred on a wider bed", 0, 2550, 4200, false, 11, 0, 827, 1169},
        {"Letter is cut to the device length", 1, 2550, 3000, false, 0, 0, 850, 1000},
        {"B5 copy has its own margins", 2, 2151, 4200, true, 6, 3, 713, 1007},
        {"business card copy gets no margins", 4, 2550, 4200, true, 225, 0, 400, 250},
        {"smallest size in a scan-to job", 9, 2550, 4200, false, 350, 0, 150, 200},
    };
    for (const AreaCase& c : cases) {
        // Fresh settings for each case: an unknown size leaves Width and Height as they were, so a
        // shared object could hide a miss behind an earlier result.
        PageScanSettings s;
        velto::ComputeScanArea(s, c.sizeIndex, c.maxWidth, c.maxLength, c.copyJob);
        EXPECT_EQ(s.Left, c.left) << c.name;
        EXPECT_EQ(s.Top, c.top) << c.name;
        EXPECT_EQ(s.Width, c.width) << c.name;
        EXPECT_EQ(s.Height, c.height) << c.name;
    }
}

TEST(PageScanArea, UnknownSizeKeepsThePreviousWidthAndHeight) {
    PageScanSettings s;
    s.Width = 300;
    s.Height = 400;
    velto::ComputeScanArea(s, 11, 2550, 4200, false);
    EXPECT_EQ(s.Width, 300);
    EXPECT_EQ(s.Height, 400);
    // The centring still runs, with the kept width: (850 - 300) / 2 = 275.
    EXPECT_EQ(s.Left, 275);
}

// Gamma is not set here, because BuildToneTable chooses it from Mode and writes it back into the
// settings.
PageScanSettings Tone(int contrast, int brightness, int highlight, int shadow, BYTE mode) {
    PageScanSettings s;
    s.Contrast = static_cast<signed char>(contrast);
    s.Brightness = static_cast<signed char>(brightness);
    s.Highlight = BYTE(highlight);
    s.Shadow = BYTE(shadow);
    s.Mode = mode;
    return s;
}

TEST(PageScanTone, LinearTableWithTheGammaOfTheMode) {
    PageScanSettings grey = Tone(0, 0, 255, 0, velto::kModeGrey);
    velto::ToneTable t = velto::BuildToneTable(grey);
    EXPECT_EQ(grey.Gamma, 200);
    EXPECT_EQ(t[0], 0);
    // Gamma 200 is an exponent of 100 / 200: 255 x sqrt(128 / 255) = 180.67, rounded to 181.
    EXPECT_EQ(t[128], 181);
    EXPECT_EQ(t[255], 255);

    PageScanSettings lineArt = Tone(0, 0, 255, 0, velto::kModeLineArt);
    t = velto::BuildToneTable(lineArt);
    EXPECT_EQ(lineArt.Gamma, 100);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i) << i;
}

TEST(PageScanTone, ContrastHighlightShadowAndBrightness) {
    // Highlight 250, shadow 0, no contrast: 0..249 ramp up to 255 and stay there.
    PageScanSettings s = Tone(0, 0, 250, 0, velto::kModeLineArt);
    velto::ToneTable t = velto::BuildToneTable(s);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[125], 125 * 255 / 250);
    EXPECT_EQ(t[250], 255);
    EXPECT_EQ(t[255], 255);

    // The copy preset 140/40: everything below 40 black, from 140 white.
    s = Tone(0, 0, 140, 40, velto::kModeLineArt);
    t = velto::BuildToneTable(s);
    EXPECT_EQ(t[39], 0);
    EXPECT_EQ(t[40], 0);
    // 90 lies 50 above the shadow in a span of 100, and the integer division drops the half: 127.
    EXPECT_EQ(t[90], 50 * 255 / 100);
    EXPECT_EQ(t[140], 255);

    // Negative contrast flattens the ramp around the middle.
    s = Tone(-64, 0, 255, 0, velto::kModeLineArt);
    t = velto::BuildToneTable(s);
    // Contrast -64 takes 64 off each end of the output, so the ramp spans 255 - 2 x 64 = 127, from
    // 64 up to 191.
    EXPECT_EQ(t[0], 64);
    EXPECT_EQ(t[255], (127 * 255) / 255 + 64);

    // Brightness is added and clamped at both ends.
    s = Tone(0, 100, 255, 0, velto::kModeLineArt);
    t = velto::BuildToneTable(s);
    EXPECT_EQ(t[0], 100);
    EXPECT_EQ(t[200], 255);
    s = Tone(0, -100, 255, 0, velto::kModeLineArt);
    t = velto::BuildToneTable(s);
    EXPECT_EQ(t[50], 0);
    EXPECT_EQ(t[255], 155);
}

TEST(PageScanTone, HighlightEqualToShadowGivesAStepNotACrash) {
    // The span between shadow and highlight is 0 here, so it cannot serve as the ramp's divisor.
    // The shared value 128 itself falls on the white side.
    PageScanSettings s = Tone(0, 0, 128, 128, velto::kModeLineArt);
    velto::ToneTable t = velto::BuildToneTable(s);
    EXPECT_EQ(t[127], 0);
    EXPECT_EQ(t[128], 255);
    s = Tone(-50, 0, 128, 128, velto::kModeGrey);
    // No entry is compared: with negative contrast and the grey gamma on a zero span, the call
    // only has to return.
    velto::BuildToneTable(s);
}

}  // namespace
