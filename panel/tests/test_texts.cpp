// Display texts from rc.ini and the error message box's text and flags.
#include <gtest/gtest.h>

#include "driver_binding/twain_key.h"
#include "error_message.h"
#include "rc_texts.h"
#include "temp_root.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/registry.h"

namespace {

using velto::ComposeErrorMessage;
using velto::ErrorBox;
using velto::RcTexts;

constexpr const char* kProgram = "c:\\velto\\VELTO";

class TextsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectoryA("c:\\velto", nullptr)); }

    // rc.ini with "T<id>" for the ids of the code table and the prefix text.
    static void WriteRcIni() {
        for (int id : {10216, 10217, 10224, 10225, 10226, 10227, 10228, 10229, 10230, 10231, 10232, 10233, 10234,
                       10235, 10245, 61043}) {
            std::string text = "Code";
            if (id != 10216) {
                text = "T";
                text += std::to_string(id);
            }
            ASSERT_TRUE(WritePrivateProfileStringA("String", std::to_string(id).c_str(), text.c_str(),
                                                   "c:\\velto\\rc.ini"));
        }
    }

    // The driver's data-source INI named by DSLOC, language section "CHT".
    static void WriteDataSource() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, velto::kTwainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const char location[] = "c:\\twain_32\\ds.ini";
        RegSetValueExA(key, "DSLOC", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), sizeof location);
        RegCloseKey(key);
        CreateDirectoryA("c:\\twain_32", nullptr);
        WritePrivateProfileStringA("LANGUAGE", "LANGUAGE", "CHT", location);
        WritePrivateProfileStringA("CHT", "Err164", "Lamp not ready", location);
        WritePrivateProfileStringA("CHT", "Err0", "No code", location);
    }

    mfptest::TempRoot root_;
    RcTexts texts_{kProgram};
};

TEST_F(TextsTest, MissingFileOrKeyGivesEmptyText) {
    EXPECT_EQ(texts_.LoadRcString(61043), "");
    WriteRcIni();
    EXPECT_EQ(texts_.LoadRcString(61043), "T61043");
    EXPECT_EQ(texts_.LoadRcString(61199), "");
    // Read afresh every time: a change shows at once.
    WritePrivateProfileStringA("String", "61043", "changed", "c:\\velto\\rc.ini");
    EXPECT_EQ(texts_.LoadRcString(61043), "changed");
}

TEST_F(TextsTest, ErrorMessageTable) {
    WriteRcIni();
    WriteDataSource();
    struct Case {
        int kind;
        int code;
        int id;
        int style;
        const char* text;
        UINT flags;
    } const cases[] = {
        {0, 0, 61043, 0, "T61043", 0x1010},            // a text id as it is, error style
        {0, 150, 61043, 1, "T61043", 0x1030},          // kind 0 ignores the code; warning style
        {1, 159, 0, 2, "T10245", 0x1040},              // user cancel: the text alone; information style
        {1, 162, 0, 0, "T10230", 0x1010},              // scanner busy: the text alone
        {1, 129, 0, 0, "T10217", 0x1010},              // not open: the text alone
        {1, 123, 0, 0, "Code:123 T10217", 0x1010},     // same text, with the prefix
        {1, 150, 0, 0, "Code:150 T10225", 0x1010},
        {1, 173, 0, 0, "Code:173 T10231", 0x1010},
        {1, 177, 0, 0, "Code:177 T10233", 0x1010},
        {1, 251, 0, 0, "Code:251 T10235", 0x1010},
        {1, 164, 0, 0, "Code:164 Lamp not ready", 0x1010},  // from the data-source INI
        {1, 0, 0, 0, "Code:0 No code", 0x1010},              // 0 is looked up as Err0
        {1, 200, 0, 0, "Code:200 ", 0x1010},                 // not in the INI: prefix and code only
        {7, 152, 0, 0, "Code:152 T10227", 0x1010},           // any non-zero kind selects the code
    };
    for (const Case& c : cases) {
        const ErrorBox box = ComposeErrorMessage(texts_, static_cast<BYTE>(c.code), c.id, c.kind, c.style);
        EXPECT_TRUE(box.shown) << c.code;
        EXPECT_EQ(box.text, c.text) << "kind " << c.kind << " code " << c.code;
        EXPECT_EQ(box.flags, c.flags) << c.code;
    }
}

TEST_F(TextsTest, OtherStylesShowNothing) {
    WriteRcIni();
    for (int style : {3, -1, 16}) EXPECT_FALSE(ComposeErrorMessage(texts_, 150, 0, 1, style).shown) << style;
}

TEST_F(TextsTest, MissingDataSourceGivesEmptyText) {
    WriteRcIni();
    EXPECT_EQ(ComposeErrorMessage(texts_, 164, 0, 1, 0).text, "Code:164 ");  // no DSLOC
    WriteDataSource();
    WritePrivateProfileStringA("LANGUAGE", "LANGUAGE", "ENU", "c:\\twain_32\\ds.ini");  // no such section
    EXPECT_EQ(ComposeErrorMessage(texts_, 164, 0, 1, 0).text, "Code:164 ");
}

TEST_F(TextsTest, WithoutRcIniOnlyTheCodeShows) {
    EXPECT_EQ(ComposeErrorMessage(texts_, 150, 0, 1, 0).text, ":150 ");
    EXPECT_EQ(ComposeErrorMessage(texts_, 159, 0, 1, 0).text, "");
    EXPECT_EQ(ComposeErrorMessage(texts_, 0, 10217, 0, 0).text, "");
}

}  // namespace
