// Splitting command lines into arguments, and quoting an argument, by the
// Windows rules.
#include <cstddef>

#include "win/process.h"

namespace plat {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Parses arguments from `text` starting at `pos` into `out`.
void ParseArguments(std::string_view text, std::size_t pos, std::vector<std::string>& out) {
    const std::size_t n = text.size();
    for (;;) {
        while (pos < n && IsBlank(text[pos])) ++pos;
        if (pos >= n) return;
        std::string arg;
        bool quoted = false;
        // Each pass counts a run of backslashes first, because their meaning depends on whether a
        // quote follows.
        while (pos < n) {
            std::size_t slashes = 0;
            while (pos < n && text[pos] == '\\') {
                ++slashes;
                ++pos;
            }
            if (pos < n && text[pos] == '"') {
                // Before a quote, two backslashes stand for one. Two and a quote give one
                // backslash and open or close a group; three and a quote give one backslash and a
                // plain quote.
                arg.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    arg += '"';  // an escaped quote
                    ++pos;
                } else if (quoted && pos + 1 < n && text[pos + 1] == '"') {
                    arg += '"';  // "" inside a group: a quote, and the group goes on
                    pos += 2;
                } else {
                    quoted = !quoted;
                    ++pos;
                }
                continue;
            }
            // Not followed by a quote, backslashes are plain characters, so C:\dir\x stays as it
            // is.
            arg.append(slashes, '\\');
            // The text may have ended with the backslashes; the tests below would then read past
            // it.
            if (pos >= n) break;
            if (!quoted && IsBlank(text[pos])) break;
            arg += text[pos++];
        }
        // An argument written as "" is added as an empty one. A group left open runs to the end of
        // the text.
        out.push_back(std::move(arg));
    }
}

}  // namespace

// For parameters without a program name; the first word follows the same rules as the rest.
std::vector<std::string> SplitArguments(std::string_view parameters) {
    std::vector<std::string> out;
    ParseArguments(parameters, 0, out);
    return out;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    const std::size_t n = commandLine.size();
    while (pos < n && IsBlank(commandLine[pos])) ++pos;
    if (pos >= n) return out;
    // The program's name: quotes group, backslashes are plain characters.
    std::string program;
    bool quoted = false;
    for (; pos < n; ++pos) {
        char c = commandLine[pos];
        // A backslash does not escape the quote here, so "C:\dir\" followed by a blank ends the
        // name after the last backslash.
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsBlank(c)) break;
        program += c;
    }
    out.push_back(std::move(program));
    ParseArguments(commandLine, pos, out);
    return out;
}

// The reverse of ParseArguments: what it quotes is read back as the same single argument.
std::string QuoteArgument(std::string_view argument) {
    // An empty argument needs the quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) return std::string(argument);
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') {
            // One backslash and a quote become three backslashes and a quote, which are read back
            // as the original two characters.
            out.append(2 * slashes + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    // Undoubled, a final backslash would escape the closing quote.
    out.append(2 * slashes, '\\');  // before the closing quote
    out += '"';
    return out;
}

}  // namespace plat
