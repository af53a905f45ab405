// The preferences dialog's rules without widgets: format and resolution
// lists, positions after a change, the stored format code, the protection
// of entries and the checks of the names written.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "destinations/setup_rules.h"
#include "temp_root.h"

namespace {

using namespace destinations;
using List = std::vector<std::string>;

constexpr int kLineArt = 0, kGrey = 1, kColour = 2;

TEST(FormatListTest, ByEntryFormatAndImageType) {
    EXPECT_EQ(FormatList(1, kGrey), (List{"PDF", "BMP", "TIFF", "JPEG"}));
    EXPECT_EQ(FormatList(1, kLineArt), (List{"PDF", "BMP", "TIFF"}));
    EXPECT_EQ(FormatList(0, kColour), (List{"PDF"}));
    EXPECT_EQ(FormatList(0, kLineArt), (List{"PDF"}));
    EXPECT_EQ(FormatList(-1, kColour), (List{"BMP", "TIFF", "JPEG"}));
    EXPECT_EQ(FormatList(7, kLineArt), (List{"BMP", "TIFF"}));
}

TEST(FormatListTest, PositionAfterTypeChangeKeepsTheFormatWhereItCan) {
    struct Case {
        int entryFormat, oldPosition, newType;
        bool pinned;
        int expected;
    };
    const Case cases[] = {
        {1, 3, kLineArt, false, 1},   // JPEG to line art: BMP
        {-1, 2, kLineArt, false, 1},  // JPEG to line art: TIFF
        {-1, 1, kLineArt, false, 1},  // TIFF stays TIFF
        {-1, 0, kLineArt, false, 0},  // BMP stays BMP
        {1, 2, kGrey, false, 2},      // TIFF stays TIFF
        {1, -1, kGrey, false, 0},     // nothing selected: the first item
        {1, 3, kGrey, true, 0},       // an entry whose list stands at its first item
        {0, 0, kLineArt, false, 0},   // PDF alone
        {0, 2, kGrey, false, -1},     // beyond the one-item list: nothing selected
    };
    for (const Case& c : cases) {
        const int size = static_cast<int>(FormatList(c.entryFormat, c.newType).size());
        EXPECT_EQ(FormatPositionAfterTypeChange(c.oldPosition, c.newType, size, c.pinned), c.expected)
            << "format " << c.entryFormat << " from " << c.oldPosition << " to type " << c.newType;
    }
}

TEST(ResolutionListTest, TwelveHundredOnlyWithoutPdfAndOutsideTheMenuJobs) {
    EXPECT_EQ(ResolutionList("BMP", 0).size(), 11u);
    EXPECT_EQ(ResolutionList("BMP", 0).back(), "1200 dpi");
    EXPECT_EQ(ResolutionList("BMP", 0).front(), "100 dpi");
    EXPECT_EQ(ResolutionList("PDF", 0).size(), 10u);
    EXPECT_EQ(ResolutionList("PDF", 0).back(), "600 dpi");
    EXPECT_EQ(ResolutionList("JPEG", 1).size(), 10u);
    EXPECT_EQ(ResolutionList("", 2).size(), 11u);  // no format selected
}

TEST(ResolutionListTest, PdfTakes1200DownTo600AndBackKeeps600) {
    int position = 10;  // 1200 dpi
    position = ResolutionPositionAfterRebuild(position, static_cast<int>(ResolutionList("PDF", 0).size()));
    EXPECT_EQ(position, 9);
    position = ResolutionPositionAfterRebuild(position, static_cast<int>(ResolutionList("BMP", 0).size()));
    EXPECT_EQ(position, 9);
    EXPECT_EQ(ResolutionPositionAfterRebuild(10, 11), 10);
    EXPECT_EQ(ResolutionPositionAfterRebuild(4, 10), 4);
}

// The code stored for each position names the format the list shows there,
// for every list the dialog can build.
TEST(FileCodeTest, NamesTheFormatShownAtThePosition) {
    const List codes{"PDF", "BMP", "TIFF", "JPEG"};
    for (const int entryFormat : {1, 0, -1})
        for (const int type : {kLineArt, kGrey, kColour}) {
            const List list = FormatList(entryFormat, type);
            const int size = static_cast<int>(list.size());
            for (int position = 0; position < size; ++position) {
                const auto code = std::find(codes.begin(), codes.end(), list[static_cast<std::size_t>(position)]) -
                                  codes.begin();
                EXPECT_EQ(FileCodeFor(size, position, type), code)
                    << "format " << entryFormat << " type " << type << " position " << position;
            }
        }
}

TEST(FileCodeTest, NoSelectionTakesTheFirstItem) {
    EXPECT_EQ(FileCodeFor(4, -1, kGrey), 0);
    EXPECT_EQ(FileCodeFor(3, -1, kGrey), 1);      // BMP, TIFF, JPEG
    EXPECT_EQ(FileCodeFor(2, -1, kLineArt), 1);   // BMP, TIFF
    EXPECT_EQ(FileCodeFor(3, 5, kLineArt), 0);    // PDF, BMP, TIFF
}

TEST(ProtectionTest, RestrictedAndLockedEntries) {
    struct Case {
        int entry;
        const char* path;
        int find;
        bool documentApplication, restricted, locked;
    };
    const Case cases[] = {
        {0, "", 1, false, true, false},                  // folder entry
        {1, "", 0, false, true, false},                  // e-mail entry
        {2, "c:\\p\\mspaint.exe", 1, false, false, false},
        {2, "c:\\p\\mspaint.exe", 0, false, true, false},
        {2, "c:\\Pa\\Quillbox.exe", 0, true, true, true},  // the document application at 2 (no paint program)
        {3, "c:\\Pa\\Quillbox.exe", 0, true, false, false},
        {3, "", 0, true, true, true},
        {3, "", 0, false, true, false},                  // another program at 3 is never locked
        {3, "", 1, true, true, false},                   // not found: no lock
        {5, "", 1, false, true, false},
        {5, "c:\\x.exe", 0, false, false, false},
    };
    for (const Case& c : cases) {
        const EntryProtection p = ProtectionFor(c.entry, c.path, c.find, c.documentApplication);
        EXPECT_EQ(p.restricted, c.restricted) << c.entry << " " << c.path << " find " << c.find;
        EXPECT_EQ(p.locked, c.locked) << c.entry << " " << c.path << " find " << c.find;
    }
}

class EntryFieldsTest : public ::testing::Test {
protected:
    mfptest::TempRoot root_;  // code page 950
};

TEST_F(EntryFieldsTest, DisplayNameLengthInCodePageBytes) {
    const std::string fourBig5 = "\xB1\xBD\xBA\xCB\xA6\xDC\xC0\xC9";  // 掃瞄至檔: 8 bytes
    EXPECT_EQ(CheckEntryFields("c:\\a.exe", "A", fourBig5), 0);
    EXPECT_EQ(CheckEntryFields("c:\\a.exe", "A", fourBig5 + "x"), kSetupRuleTexts.nameTooLong);
    EXPECT_EQ(CheckEntryFields("c:\\a.exe", "A", "12345678x"), kSetupRuleTexts.nameTooLong);
    EXPECT_EQ(CheckEntryFields("c:\\a.exe", "A", "Abcdefgh"), 0);
}

TEST_F(EntryFieldsTest, EmptyFields) {
    EXPECT_EQ(CheckEntryFields("", "A", "B"), kSetupRuleTexts.emptyField);
    EXPECT_EQ(CheckEntryFields("c:\\a.exe", "", "B"), kSetupRuleTexts.emptyField);
    EXPECT_EQ(CheckEntryFields("c:\\a.exe", "A", ""), kSetupRuleTexts.emptyField);
    EXPECT_EQ(CheckEntryFields("", "", "123456789"), kSetupRuleTexts.nameTooLong);  // the length is checked first
}

TEST_F(EntryFieldsTest, NamesThatWouldBreakTheFileAreRefused) {
    for (const char* name : {"a|b", "[x", "x]", "a=b", ";note", " lead", "trail ", "0", "12", "20", "ApInfo",
                             "btnno", "COPY", "copy10", "Copy42", "setup", "PAPY", "a\tb"})
        EXPECT_EQ(CheckEntryFields("c:\\a.exe", "A", name), kSetupRuleTexts.nameNotAllowed) << name;
    for (const char* name : {"Paint", "My Scan", "a;b", "copy3", "copy13", "Papyrant", "2x", "Setup1",
                             "\xA4\x7C" "ab",  // a two-byte character whose second byte is a bar
                             "\xA4\x5B\xA4\x5D"})
        EXPECT_EQ(CheckEntryFields("c:\\a.exe", "A", name), 0) << name;
}

}  // namespace
