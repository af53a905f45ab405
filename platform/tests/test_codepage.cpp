#include <gtest/gtest.h>

#include "temp_root.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/root.h"

namespace {

// Big5 (code page 950) spellings used below.
const std::string kZhongWen = "\xA4\xA4\xA4\xE5";  // 中文
const std::string kXu = "\xB3\x5C";                // 許: its trail byte is '\'

class CodePage : public ::testing::Test {
protected:
    mfptest::TempRoot root;
};

TEST_F(CodePage, SystemCodePageComesFromTheRootAndFallsBackTo950) {
    EXPECT_EQ(GetACP(), 950u);
    ASSERT_TRUE(plat::SetRootSetting("codepage", "1252"));
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(plat::AnsiToUtf8("\xE9"), "\xC3\xA9");
    EXPECT_FALSE(plat::IsLeadByte(0xA4));
    for (const char* bad : {"banana", "12345", "-3", "1"}) {
        ASSERT_TRUE(plat::SetRootSetting("codepage", bad));
        EXPECT_EQ(GetACP(), 950u) << bad;
    }
}

TEST_F(CodePage, Big5LeadBytesAndByteLengths) {
    EXPECT_TRUE(plat::IsLeadByte(0xA4));
    EXPECT_TRUE(plat::IsLeadByte(0x81));
    EXPECT_TRUE(plat::IsLeadByte(0xFE));
    EXPECT_FALSE(plat::IsLeadByte('A'));
    EXPECT_FALSE(plat::IsLeadByte(0x80));
    EXPECT_FALSE(plat::IsLeadByte(0xFF));
    EXPECT_TRUE(IsDBCSLeadByte(0xB3));

    const std::string text = "A" + kZhongWen + kXu + "b";  // A 中 文 許 b: 1+2+2+2+1 bytes
    struct Case {
        size_t max, fit;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {6, 5}, {7, 7}, {8, 8}, {100, 8}};
    for (const auto& c : cases) EXPECT_EQ(plat::FitAnsiBytes(text, c.max), c.fit) << c.max;
    // A lead byte at the very end stands alone and may be kept.
    EXPECT_EQ(plat::FitAnsiBytes("ab\xA4", 3), 3u);
    EXPECT_EQ(plat::AnsiCharLength(text, 1), 2u);
    EXPECT_EQ(plat::AnsiCharLength(text, 7), 1u);
    EXPECT_EQ(plat::AnsiCharLength("\xA4", 0), 1u);
}

TEST_F(CodePage, SeparatorAndWidthCutsKeepBig5CharactersWhole) {
    const std::string yi = "\xA4\x7C";  // 弋: its trail byte is '|'
    struct Before {
        std::string text, before;
    } const befores[] = {
        {"Image|0", "Image"},
        {"ABCDE" + yi + "|0", "ABCDE" + yi},  // the '|' inside the character is no separator
        {yi, yi},                              // nothing but that character
        {yi + yi + "|12", yi + yi},
        {"Paint", "Paint"},  // no separator: the whole text
        {"|3", ""},
        {"", ""},
        {"AB\xA4", "AB\xA4"},  // a lead byte at the end stands alone
    };
    for (const auto& c : befores) EXPECT_EQ(plat::AnsiTextBefore(c.text, '|'), c.before) << c.text;

    // Cuts to a width drop a character that would be split, at odd and even widths.
    const std::string name = "ABCDE" + yi;
    struct Fit {
        size_t max, fit;
    } const fits[] = {{0, 0}, {4, 4}, {5, 5}, {6, 5}, {7, 7}, {8, 7}};
    for (const auto& c : fits) EXPECT_EQ(plat::FitAnsiBytes(name, c.max), c.fit) << c.max;
    EXPECT_EQ(plat::FitAnsiBytes(yi + "A", 1), 0u);

    // In a single-byte code page 0xA4 is a character of its own and the '|' ends the name.
    ASSERT_TRUE(plat::SetRootSetting("codepage", "1252"));
    EXPECT_EQ(plat::AnsiTextBefore("ABCDE" + yi + "|0", '|'), "ABCDE\xA4");
    EXPECT_EQ(plat::FitAnsiBytes(name, 6), 6u);
}

TEST_F(CodePage, Utf8SystemCodePageKeepsSequencesWhole) {
    ASSERT_TRUE(plat::SetRootSetting("codepage", "65001"));
    const std::string text = "a\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a 中 😀
    EXPECT_EQ(plat::FitAnsiBytes(text, 3), 1u);
    EXPECT_EQ(plat::FitAnsiBytes(text, 4), 4u);
    EXPECT_EQ(plat::FitAnsiBytes(text, 7), 4u);
    EXPECT_EQ(plat::FitAnsiBytes(text, 8), 8u);
    EXPECT_EQ(plat::AnsiTextBefore("\xE4\xB8\xAD|1", '|'), "\xE4\xB8\xAD");
}

TEST_F(CodePage, MultiByteToWideCharSizeRules) {
    const std::string s = kZhongWen;
    // -1: NUL-terminated, the NUL is counted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(950, 0, s.c_str(), 4, nullptr, 0), 2);
    WCHAR buf[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf), u"中文");

    WCHAR small[2] = {u'x', u'x'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    struct Bad {
        UINT cp;
        const char* src;
        int len;
        int dstChars;
        DWORD error;
    } bad[] = {
        {CP_ACP, nullptr, -1, 0, ERROR_INVALID_PARAMETER},
        {CP_ACP, "x", 0, 0, ERROR_INVALID_PARAMETER},
        {CP_ACP, "x", -2, 0, ERROR_INVALID_PARAMETER},
        {CP_ACP, "x", 1, -1, ERROR_INVALID_PARAMETER},
        {12345, "x", 1, 0, ERROR_INVALID_PARAMETER},
    };
    for (const auto& b : bad) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(b.cp, 0, b.src, b.len, nullptr, b.dstChars), 0);
        EXPECT_EQ(GetLastError(), b.error) << b.cp << " " << b.len;
    }
}

TEST_F(CodePage, InvalidInputIsReplacedOrRefusedOnRequest) {
    const char broken[] = "a\xA4";  // a lead byte with no trail
    WCHAR buf[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, broken, 2, buf, 8), 2);
    EXPECT_EQ(std::u16string(buf, 2), u"a?");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, broken, 2, buf, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF" "b", 3, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf, 3), u"a\uFFFDb");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, buf, 8), 0);
}

TEST_F(CodePage, WideCharToMultiByteSizesAndDefaultChar) {
    const std::u16string wide = u"A中文";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), 6);
    char out[8] = {};
    BOOL usedDefault = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out, 8, nullptr, &usedDefault), 6);
    EXPECT_EQ(std::string(out), "A" + kZhongWen);
    EXPECT_FALSE(usedDefault);

    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), 3, out, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Characters the page lacks take the default character.
    const std::u16string foreign = u"x\u0E01y";  // a Thai letter, not in Big5
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign.c_str(), 3, out, 8, nullptr, &usedDefault), 3);
    EXPECT_EQ(std::string(out, 3), "x?y");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign.c_str(), 3, out, 8, "#", nullptr), 3);
    EXPECT_EQ(std::string(out, 3), "x#y");

    // UTF-8: no default character allowed; a lone surrogate becomes U+FFFD or fails on request.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out, 8, nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out, 5), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    const std::u16string emoji = u"\U0001F600";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, emoji.c_str(), 2, out, 8, nullptr, nullptr), 4);
}

TEST_F(CodePage, HelpersRoundTripThroughUnicode) {
    const std::string ansi = "abc " + kZhongWen + kXu + "\\x";
    const std::string utf8 = plat::AnsiToUtf8(ansi);
    EXPECT_EQ(utf8, "abc 中文許\\x");
    EXPECT_EQ(plat::Utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(plat::AnsiToWide(ansi), u"abc 中文許\\x");
    EXPECT_EQ(plat::WideToAnsi(u"abc 中文許\\x"), ansi);
    EXPECT_EQ(plat::WideToUtf8(u"中"), "中");
    EXPECT_EQ(plat::Utf8ToWide("中"), u"中");
    // Embedded NULs are kept; what has no mapping becomes '?' / U+FFFD.
    EXPECT_EQ(plat::AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(plat::Utf8ToAnsi("\xE0\xB8\x81"), "?");
    EXPECT_EQ(plat::AnsiToUtf8("\xA4"), "\xEF\xBF\xBD");
    EXPECT_EQ(plat::AnsiToUtf8(""), "");
}

}  // namespace

namespace {

TEST_F(CodePage, CaseFoldingLeavesTrailBytesAlone) {
    // 0xA4 0x41 and 0xA4 0x61 are two different characters; only the second
    // byte tells them apart, and it must not fold like a letter.
    EXPECT_FALSE(plat::EqualNoCaseAnsi("\xA4\x61", "\xA4\x41"));
    EXPECT_TRUE(plat::EqualNoCaseAnsi("ab\xA4\x61z", "AB\xA4\x61Z"));
    EXPECT_FALSE(plat::EqualNoCaseAnsi("ab", "abc"));
    EXPECT_EQ(plat::FoldAnsiCase("key\xA4\x61x"), "KEY\xA4\x61X");

    EXPECT_TRUE(plat::EqualNoCaseUtf8("Straße ÄÖÜ", "STRASSE äöü") == false);  // no multi-letter folds
    EXPECT_TRUE(plat::EqualNoCaseUtf8("äöü ΣΑΣ Ｆｉｌｅ", "ÄÖÜ σας ＦＩＬＥ"));
    EXPECT_FALSE(plat::EqualNoCaseUtf8("a", "\xC3"));
}

}  // namespace

namespace {

TEST_F(CodePage, AsciiTextsConvertAsTheConverterDoesInEveryCodePage) {
    // ASCII texts are taken over without the converter where the page's
    // bytes below 0x80 are ASCII; the answers must be the converter's.
    const std::string texts[] = {std::string("C:\\WINDOWS\\win.ini"), std::string("a~b\\c\x7f", 6),
                                 std::string("nul\0inside", 10), std::string()};
    for (const char* page : {"65001", "20127", "28591", "874", "932", "936", "949", "950", "1250", "1251", "1252",
                             "1253", "1254", "1255", "1256", "1257", "1258", "37"}) {
        ASSERT_TRUE(plat::SetRootSetting("codepage", page));
        const UINT cp = GetACP();
        for (const std::string& text : texts) {
            std::u16string wide(text.size() + 1, u'\0');
            const int n = text.empty() ? 0
                                       : MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()),
                                                             reinterpret_cast<WCHAR*>(wide.data()),
                                                             static_cast<int>(wide.size()));
            wide.resize(static_cast<size_t>(n));
            EXPECT_EQ(plat::AnsiToWide(text), wide) << page;
            EXPECT_EQ(plat::WideToAnsi(wide), text) << page;
            EXPECT_EQ(plat::AnsiToUtf8(text), plat::WideToUtf8(wide)) << page;
            EXPECT_EQ(plat::Utf8ToAnsi(plat::WideToUtf8(wide)), text) << page;
        }
    }
}

}  // namespace
