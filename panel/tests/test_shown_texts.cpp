// The built rc.ini against what the program shows: every text id of the
// forms' and jobs' text tables has a text, in the system code page, and each
// text reads back as it stands in the UTF-8 source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rc_texts.h"
#include "shown_texts.h"
#include "temp_root.h"
#include "win/codepage.h"

namespace {

constexpr const char* kProgram = "c:\\velto\\VELTO";

// The text in UTF-8, or nothing when it is not valid in the system code page.
std::optional<std::string> FromSystemCodePage(const std::string& text) {
    if (text.empty()) return std::string();
    const int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    if (wide <= 0) return std::nullopt;
    std::u16string utf16(static_cast<std::size_t>(wide), u'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), utf16.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

// id -> text of the [String] lines of the UTF-8 source.
std::map<int, std::string> SourceTexts() {
    std::map<int, std::string> texts;
    std::ifstream in(RC_SOURCE);
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] < '0' || line[0] > '9' || equals == std::string::npos) continue;
        texts[std::stoi(line.substr(0, equals))] = line.substr(equals + 1);
    }
    return texts;
}

class ShownTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root_.c() / "velto");
        std::filesystem::copy_file(mfptest::BinDir() / "rc.ini", root_.c() / "velto" / "rc.ini");
        ASSERT_EQ(GetACP(), 950u);
    }

    mfptest::TempRoot root_;
    velto::RcTexts texts_{kProgram};
};

TEST_F(ShownTextsTest, EveryShownIdHasATextInTheSystemCodePage) {
    const std::vector<int> ids = velto::ShownTextIds();
    ASSERT_FALSE(ids.empty());
    for (const int id : ids) {
        const std::string text = texts_.LoadRcString(id);
        EXPECT_FALSE(text.empty()) << "rc.ini has no text for " << id;
        EXPECT_TRUE(FromSystemCodePage(text).has_value()) << "text " << id << " is not code page 950";
    }
}

TEST_F(ShownTextsTest, EveryTextReadsBackAsWritten) {
    const std::map<int, std::string> source = SourceTexts();
    ASSERT_GT(source.size(), 100u);
    for (const auto& [id, written] : source) {
        const std::optional<std::string> read = FromSystemCodePage(texts_.LoadRcString(id));
        ASSERT_TRUE(read.has_value()) << id;
        EXPECT_EQ(*read, written) << id;
    }
}

}  // namespace
