// The watched printer's name from the exchange file's hex forms.
#include <gtest/gtest.h>

#include "printer_name.h"
#include "temp_root.h"
#include "win/root.h"

namespace {

using statmon::DecodePrinterName;

std::string NtHex(const std::u16string& name) {
    std::string out;
    char unit[8];
    for (char16_t c : name) {
        std::snprintf(unit, sizeof unit, "%04X-", static_cast<unsigned>(c));
        out += unit;
    }
    return out + "0000";
}

struct Case {
    const char* hex;
    bool nt;
    std::u16string name;
};

TEST(PrinterName, HexForms) {
    const Case cases[] = {
        {"0041-0042-0000", true, u"AB"},
        {"0061-0062-0000", true, u"ab"},
        {"004a-004B-0000", true, u"JK"},          // digits in either case
        {"0000-0000", true, u"VantroSildane RT552C MFP"},  // one group that decodes to nothing
        {"0000", true, u""},                      // shorter than one group
        {"", true, u""},                          // missing key
        {"0041-0042-", true, u""},                // no closing mark
        {"0041-0042-00000", true, u"AB"},         // the groups before the mark
        {"00G1-0042-0000", true, u"\x0001" u"B"},  // a non-hex digit counts as 0
        {"0041-0000-0042-0000", true, u"A"},       // the name ends at a zero unit
        {"0041+0042+0000", true, u"AB"},           // any separator character
        {"41-42-00", false, u"AB"},
        {"00-00", false, u"VantroSildane RT552C MFP"},
        {"00", false, u""},
        {"41-42-", false, u""},
        {"41-42-00", true, u""},                   // a 9x form read on the NT family
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePrinterName(c.hex, c.nt), c.name) << c.hex;
}

TEST(PrinterName, LongNamesAndNamesOutsideTheCodePage) {
    // Over 50 characters: its hex form is longer than 255 characters.
    const std::u16string longName = u"TESSARO ZR640 on the second floor, next to the big meeting room";
    ASSERT_GT(NtHex(longName).size(), 255u);
    EXPECT_EQ(DecodePrinterName(NtHex(longName), true), longName);
    // A long name then a short one: exactly the short one's characters.
    EXPECT_EQ(DecodePrinterName(NtHex(u"ZR"), true), u"ZR");
    // Units outside the system code page stay as they are.
    const std::u16string greek = u"\x0394\x03BF\x03BA\x03B9\x03BC\x03AE \x65E5\x672C";
    EXPECT_EQ(DecodePrinterName(NtHex(greek), true), greek);
    // The decoded name is kept up to 255 units.
    const std::u16string huge(400, u'x');
    EXPECT_EQ(DecodePrinterName(NtHex(huge), true), std::u16string(255, u'x'));
}

TEST(PrinterName, NineXBytesInTheSystemCodePage) {
    mfptest::TempRoot root;
    plat::SetRootSetting("codepage", "1252");
    // 0xC4 is A with diaeresis in code page 1252.
    EXPECT_EQ(DecodePrinterName("C4-42-00", false), u"\x00C4" u"B");
}

}  // namespace
