// The pieces of the exchange file: the hex forms of printer and document
// names with their cuts, the wrapping counters, the port kinds, the state
// table's priorities and the launch token setting.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "exchange_file.h"
#include "exchange_file_reader.h"
#include "job_start.h"
#include "job_state.h"
#include "state_table.h"
#include "status_link.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/registry.h"

namespace {

// The NT form writes each UTF-16 unit as four hex digits and a dash, then a zero unit without a
// dash, so an empty name still gives "0000". The 9x form does the same for each byte with two
// digits. The document form has no closing zero, keeps its last dash and does not pad: 'A' gives
// "41-", a line feed "A-" and U+4E2D "4E2D-".
TEST(ExchangeFileHex, NamesInBothFamiliesForms) {
    EXPECT_EQ(langmon::PrinterNameHexNt(u"AB"), "0041-0042-0000");
    EXPECT_EQ(langmon::PrinterNameHexNt(u""), "0000");
    EXPECT_EQ(langmon::PrinterNameHexNt(u"\u4E2D\u00E9"), "4E2D-00E9-0000");
    EXPECT_EQ(langmon::PrinterNameHex9x("AB"), "41-42-00");
    EXPECT_EQ(langmon::PrinterNameHex9x("\xA4\xA4"), "A4-A4-00");
    EXPECT_EQ(langmon::DocumentNameHex(u"AB"), "41-42-");
    EXPECT_EQ(langmon::DocumentNameHex(u""), "");
    EXPECT_EQ(langmon::DocumentNameHex(u"\u4E2D\n\u00E9"), "4E2D-A-E9-");
}

// The expected lengths place the limit between 2045 and 2047 characters: 2045 are kept in both
// document cases, and the mixed name stops before a unit that would make 2048. No cut may leave a
// part of a unit behind.
TEST(ExchangeFileHex, LongNamesAreCutToWholeUnitsThatFit) {
    // 511 units of five characters would need 2555.
    const std::string doc = langmon::DocumentNameHex(std::u16string(511, u'\u4E2D'));
    // The lambda is called on the spot to build the expected text: 409 units of five characters
    // make 2045, and a 410th would make 2050.
    EXPECT_EQ(doc, [] {
        std::string s;
        for (int i = 0; i < 409; ++i) s += "4E2D-";
        return s;
    }());
    // Mixed widths: the cut falls before the unit that would not fit.
    std::u16string mixed(400, u'\u4E2D');
    mixed += std::u16string(100, u'A');
    const std::string cut = langmon::DocumentNameHex(mixed);
    EXPECT_LE(cut.size(), langmon::kHexFormLimit);
    // The 400 wide units take 2000 characters and 15 narrow ones 45 more. The last unit kept is
    // therefore an 'A', although the cut began in a name of mostly wide units.
    EXPECT_EQ(cut.size(), 400u * 5 + 15u * 3);
    EXPECT_EQ(cut.substr(cut.size() - 3), "41-");
    const std::string printer = langmon::PrinterNameHexNt(std::u16string(500, u'P'));
    EXPECT_LE(printer.size(), langmon::kHexFormLimit);
    // A printer name's cut must leave room for the closing zero unit. Uncut, 500 units and the
    // zero would need 2504 characters, so the end has to be one whole unit followed by "0000".
    EXPECT_EQ(printer.substr(printer.size() - 9), "0050-0000");
    const std::string narrow = langmon::PrinterNameHex9x(std::string(800, 'P'));
    EXPECT_LE(narrow.size(), langmon::kHexFormLimit);
    // The same rule in the byte form: 800 bytes at three characters and the two closing digits
    // would need 2402.
    EXPECT_EQ(narrow.substr(narrow.size() - 5), "50-00");
}

TEST(ExchangeFileCounters, WrapBackToOneAndTheStatusCounterDoesNot) {
    mfptest::TempRoot root;
    langmon::Job().exchangeFile = "C:\\WINDOWS\\system32\\RT552CSM.dat";
    // The same file as the Windows path above, seen from the host: drive C: is a directory under
    // the temporary root, with lower-case folder names.
    const auto file = root.c() / "windows" / "system32" / "RT552CSM.dat";
    struct Case {
        const char* key;
        const char* before;
        DWORD after;
        DWORD (*bump)();
    };
    // Each row sets the stored text, bumps once and expects both the returned and the stored
    // number. Each counter is tried just below its top and at it, and wraps to 1, not 0. A missing
    // key counts as zero, so its first bump gives 1.
    const Case cases[] = {
        {"StatusStrCnt", nullptr, 1, &langmon::BumpStatusStrCount},
        {"StatusStrCnt", "41", 42, &langmon::BumpStatusStrCount},
        {"StatusStrCnt", "9998", 9999, &langmon::BumpStatusStrCount},
        {"StatusStrCnt", "9999", 1, &langmon::BumpStatusStrCount},
        {"ErrStatusStrCnt", "29999", 30000, &langmon::BumpErrStatusStrCount},
        {"ErrStatusStrCnt", "30000", 1, &langmon::BumpErrStatusStrCount},
    };
    for (const auto& c : cases) {
        // A null value deletes the key, which is how the first row gets its missing counter.
        WritePrivateProfileStringA("Job Information", c.key, c.before, langmon::Job().exchangeFile.c_str());
        EXPECT_EQ(c.bump(), c.after) << c.key << " " << (c.before ? c.before : "none");
        EXPECT_EQ(langmontest::ReadIni(file)["job information"][langmontest::Lower(c.key)], std::to_string(c.after));
    }
    // This counter comes from the job state in memory, not from the file, and passes 9999 to 10000
    // without wrapping.
    langmon::Job().statusCounter = 9999;
    langmon::WritePrinterStatus(33, 129);
    auto status = langmontest::ReadIni(file)["lm printer status"];
    EXPECT_EQ(status["currentprinterstatus"], "33");
    EXPECT_EQ(status["valuecode"], "129");
    EXPECT_EQ(status["lm2smstatuscnt"], "10000");
    EXPECT_EQ(status["errorpageno"], "0");
    // The job state is shared by the whole process, so the path into this test's temporary root
    // must not stay in it.
    langmon::Job().exchangeFile.clear();
}

TEST(PortKinds, ByTheFirstThreeCharactersInEitherForm) {
    struct Case {
        std::string bytes;  // as stored in the port record, two zero units after it
        langmon::PortKind kind;
    };
    // Puts a zero byte after each ASCII character, which makes UTF-16 in little-endian order. The
    // braces build a string of exactly two characters, so the zero byte is kept.
    auto wide = [](const char* s) {
        std::string out;
        for (; *s; ++s) out += std::string{*s, '\0'};
        return out;
    };
    // Letter case does not matter, and what follows the third character is not looked at. A name
    // shorter than three characters is passed through even if it begins like a known kind, as "US"
    // and "LP" do.
    const Case cases[] = {
        {wide("usb001"), langmon::PortKind::Usb}, {wide("lpt1:"), langmon::PortKind::Lpt},
        {wide("FILE:"), langmon::PortKind::PassThrough}, {wide("COM1:"), langmon::PortKind::PassThrough},
        {wide("US"), langmon::PortKind::PassThrough}, {wide(""), langmon::PortKind::PassThrough},
        {"USB001", langmon::PortKind::Usb}, {"lPt2", langmon::PortKind::Lpt},
        {"LP", langmon::PortKind::PassThrough}, {"U", langmon::PortKind::PassThrough},
        {"nul:", langmon::PortKind::PassThrough},
    };
    for (const auto& c : cases) {
        std::string stored = c.bytes + std::string(4, '\0');
        // The bytes are read through a wide pointer, so the buffer needs the alignment of
        // char16_t. The longest row takes 12 bytes and 4 zeros, well inside 64.
        alignas(char16_t) char buffer[64] = {};
        std::memcpy(buffer, stored.data(), stored.size());
        EXPECT_EQ(langmon::PortKindOf(reinterpret_cast<LPCWSTR>(buffer)), c.kind) << c.bytes;
    }
}

TEST(StateTable, ResetGivesEveryCodeItsIndexAndTheFixedPriorities) {
    langmon::StateTable table;
    // Every entry starts with junk, so a field that the reset failed to write would show up below.
    for (auto& e : table) e = {-1, 0, 1, 77};
    langmon::ResetStateTable(table);
    // The priorities do not follow the order of the codes, 7 is not given out, and code 64 has 32.
    // Codes outside this map must get 255.
    const std::map<int, int> priorities = {{126, 1}, {1, 2},   {6, 3},   {5, 4},   {3, 5},   {33, 6},  {48, 8},
                                           {7, 9},   {2, 10},  {4, 11},  {32, 12}, {35, 13}, {34, 14}, {64, 32}};
    for (int code = 0; code < 128; ++code) {
        const auto& e = table[code];
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.present, 0);
        EXPECT_EQ(e.value, 0);
        const auto it = priorities.find(code);
        EXPECT_EQ(e.priority, it != priorities.end() ? it->second : 255) << code;
    }
}

TEST(LaunchToken, TheSettingOfTheRightFormElseTheBuiltInValue) {
    mfptest::TempRoot root;
    // The fresh root holds no setting yet, so this is the case of the missing key.
    EXPECT_EQ(statuslink::LaunchToken(), statuslink::kDefaultLaunchToken);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, statuslink::kTokenKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Only the first value is taken. The others have small letters, five or seven characters, a
    // digit in second place, a space among the digits, or nothing at all. The good value comes
    // first, so a token remembered from an earlier call would fail the later rows.
    for (const char* value : {"QX4821", "qx4821", "QX482", "QX48210", "Q14821", "QX48 1", ""}) {
        // The size of a REG_SZ value counts the closing zero, hence the one added to the length.
        RegSetValueExA(key, statuslink::kTokenValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
        EXPECT_EQ(statuslink::LaunchToken(), std::string(value) == "QX4821" ? "QX4821" : statuslink::kDefaultLaunchToken)
            << value;
    }
    RegCloseKey(key);
}

}  // namespace
