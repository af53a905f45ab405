// The firmware download's reading of product names and version texts.
#include <gtest/gtest.h>

#include <cstring>

#include "service_firmware_image.h"

namespace {

using namespace rt552c;

// The texts carry no terminator of their own to the parser, as the length goes in beside the
// pointer. A match counts as the first digit times 100 plus the last two, so "1.30" is 130 and
// "0.05" is 5; any other form yields 0.
TEST(FirmwareVersion, TextsOfTheFormDigitPointTwoDigits) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"1.23", 123}, {"1.30", 130}, {"0.05", 5}, {"123 ", 0}, {"1-23", 0}, {"1.2", 0}, {"a.bc", 0}};
    for (const Case& c : cases) EXPECT_EQ(VersionNumber(c.text, std::strlen(c.text)), c.value) << c.text;
}

// The search ignores case: "RT552C" loses its last character and still finds "Rt552" at offset 4.
// The version is taken 16 bytes after the start of the name, here at offset 20.
TEST(FirmwareVersion, ImageVersionFollowsTheNameLessItsLastCharacter) {
    std::vector<BYTE> image(64, 0);
    std::memcpy(image.data() + 4, "Rt552", 5);
    std::memcpy(image.data() + 20, "2.05", 4);
    EXPECT_EQ(ImageVersion(image, "RT552C"), 205);
    EXPECT_EQ(ImageVersion(image, "OTHER1"), 0);
    // A name so near the end that its version text would run past the image.
    std::vector<BYTE> tail(24, 0);
    std::memcpy(tail.data() + 4, "RT552", 5);
    EXPECT_EQ(ImageVersion(tail, "RT552C"), 0);
}

// The name is the 16 bytes at offset 16 of the INQUIRY data, cut at the first NUL and stripped of
// its padding spaces.
TEST(FirmwareName, ProductNameAndTheNamesThatAreSafeAsAFileStem) {
    BYTE inquiry[96] = {};
    std::memcpy(inquiry + 16, "RT552C          ", 16);
    EXPECT_EQ(ProductName(inquiry), "RT552C");
    std::memcpy(inquiry + 16, "AB\0CDEFGHIJKLMNO", 16);
    EXPECT_EQ(ProductName(inquiry), "AB");
    for (const char* good : {"RT552C", "Model 5-A_1.2"}) EXPECT_TRUE(SafeFileStem(good)) << good;
    for (const char* bad : {"", "..", ".", "..\\x", "a/b", "c:x", "x\ty"}) EXPECT_FALSE(SafeFileStem(bad)) << bad;
}

}  // namespace
