// Command lines split into argument vectors by the Windows rules, and quoting.
#include <gtest/gtest.h>

#include "win/process.h"

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* parameters;
    Args expected;
};

TEST(ProcessCommandLine, SplitsParametersByTheWindowsRules) {
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {R"("a b c" d e)", {"a b c", "d", "e"}},
        {R"(c:\My Scans\20261216-031500.bmp)", {R"(c:\My)", R"(Scans\20261216-031500.bmp)"}},
        {R"("c:\My Scans\20261216-031500.bmp")", {R"(c:\My Scans\20261216-031500.bmp)"}},
        {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
        {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(a"b"" c d)", {"ab\" c d"}},
        {R"("" x "")", {"", "x", ""}},
        {R"("c:\dir\\" next)", {R"(c:\dir\)", "next"}},
        {R"(trailing\)", {R"(trailing\)"}},
        {R"("unclosed group)", {"unclosed group"}},
        {"\xE8\xA8\xB1 \"\xE5\x8A\x9F \xE8\x83\xBD\"", {"\xE8\xA8\xB1", "\xE5\x8A\x9F \xE8\x83\xBD"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(plat::SplitArguments(c.parameters), c.expected) << c.parameters;
}

// In the program name a backslash before a quote is ordinary, so "c:\dir\" ends at the second
// quote. The parameter rules would make that quote literal and run on into arg.
TEST(ProcessCommandLine, TheProgramNameTakesQuotesButNoBackslashRules) {
    const SplitCase cases[] = {
        {"", {}},
        {R"(c:\windows\system32\RT552CSM.exe AB1234)", {R"(c:\windows\system32\RT552CSM.exe)", "AB1234"}},
        {R"("c:\Program Files\x\RT552CSM.exe" AB1234)", {R"(c:\Program Files\x\RT552CSM.exe)", "AB1234"}},
        {R"("c:\dir\" arg)", {R"(c:\dir\)", "arg"}},
        {R"(c:\Program Files\x.exe)", {R"(c:\Program)", R"(Files\x.exe)"}},
        {R"(  prog "a b"c)", {"prog", "a bc"}},
    };
    for (const SplitCase& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.parameters), c.expected) << c.parameters;
}

TEST(ProcessCommandLine, QuotedArgumentsSplitBackUnchanged) {
    // An empty argument would vanish unless quoted, and a trailing backslash would swallow a
    // closing quote unless doubled.
    const Args arguments = {"plain",  "",           "with blank", R"(c:\My Scans\a b.bmp)", R"(c:\dir\)",
                            "say \"hi\"", R"(back\\"slash)", "tab\there", R"(\\server\share\)"};
    std::string line;
    for (const std::string& a : arguments) {
        // Even an empty argument adds two quotes, so the line is empty only before the first one.
        if (!line.empty()) line += ' ';
        line += plat::QuoteArgument(a);
    }
    EXPECT_EQ(plat::SplitArguments(line), arguments) << line;
    EXPECT_EQ(plat::QuoteArgument("plain"), "plain");
    EXPECT_EQ(plat::QuoteArgument(R"(c:\My Scans\a.bmp)"), R"("c:\My Scans\a.bmp")");
    EXPECT_EQ(plat::QuoteArgument(""), "\"\"");
}

}  // namespace
