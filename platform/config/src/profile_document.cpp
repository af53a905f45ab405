/*
 * Keeps the text of an INI file as a list of lines and answers lookups and edits on them, so
 * comments, order and spelling survive an edit. No parsed form is stored: each query classifies
 * the lines it needs. Lookups walk from the top, or use the index once BuildIndex has made one,
 * and both ways give the first match. The index holds line numbers, which edits shift, so Set and
 * the erase calls drop it before anything else. The encoding decides how names are compared and
 * delimiters found.
 */
#include "profile_document.h"

#include <map>
#include <unordered_map>
#include <utility>

#include "win/codepage.h"

namespace plat::profile {

namespace {

constexpr size_t npos = std::string::npos;

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    // Without this return, substr would throw for a text of blanks alone, as its start would be
    // npos.
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Removes one pair of equal quotes: "'a b'" gives "a b". Mixed quotes stay, and so does a single
// quote character, which would otherwise count as both ends.
std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

// The views point into the stored line, so a Line is good only until that line is changed or
// removed.
struct Document::Line {
    enum Kind { Blank, Comment, Section, Entry } kind = Blank;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // entry value, trimmed (quotes kept)
    bool hasEquals = false;
};

// The first header of each section name, and the first entry of each key
// name in the range of such a header: the lines FindSection and FindKey find.
struct Document::Index {
    std::unordered_map<std::string, size_t> sections;
    // The header's line number is part of the key, so equal key names in different sections do not
    // collide.
    std::map<std::pair<size_t, std::string>, size_t> keys;
};

Document::Document(std::string_view text, Encoding encoding) : encoding_(encoding), codePage_(SystemCodePage()) {
    if (text.empty()) return;
    // CRLF is chosen when the text has at least one, or no line break at all. LF is chosen only
    // when every break is a bare one.
    eol_ = text.find("\r\n") != std::string_view::npos || text.find('\n') == std::string_view::npos ? "\r\n" : "\n";
    // "a\n" gives one line, not a second empty one, so the final break has to be remembered
    // separately for Text.
    finalEol_ = text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        start = end + 1;
    }
}

// Puts one line ending between all lines, so a text that mixed both kinds comes out with CRLF
// throughout.
std::string Document::Text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        if (i + 1 < lines_.size() || finalEol_) out += eol_;
    }
    return out;
}

bool Document::SameName(std::string_view a, std::string_view b) const {
    if (encoding_ == Encoding::Utf8) return EqualNoCaseUtf8(a, b);
    // Comparing lengths first avoids folding names that cannot match, which holds because folding
    // ANSI text keeps its length. The UTF-8 branch makes no such check.
    return a.size() == b.size() && FoldAnsiCase(a, codePage_) == FoldAnsiCase(b, codePage_);
}

Document::Line Document::Classify(size_t index) const {
    std::string_view text = Trim(lines_[index]);
    Line line;
    if (text.empty()) return line;
    if (text.front() == ';') {
        line.kind = Line::Comment;
        return line;
    }
    // ']' and '=' are searched character by character: the second byte of a
    // double-byte character may equal ']'.
    auto find = [&](char c, size_t from) {
        return encoding_ == Encoding::Ansi ? FindAnsiChar(text, c, from, codePage_) : text.find(c, from);
    };
    if (text.front() == '[') {
        line.kind = Line::Section;
        size_t close = find(']', 1);
        // Without a closing bracket the rest of the line is the name; text after the bracket is
        // ignored. "[ a ] x" gives "a".
        line.name = Trim(text.substr(1, close == npos ? npos : close - 1));
        return line;
    }
    line.kind = Line::Entry;
    // The first '=' splits the line: "a = b = c" has the name "a" and the value "b = c". Without
    // one, the whole line is the name and the value stays empty.
    size_t eq = find('=', 0);
    line.hasEquals = eq != npos;
    line.name = Trim(text.substr(0, eq));
    if (line.hasEquals) line.value = Trim(text.substr(eq + 1));
    return line;
}

// Two names must get equal keys exactly when SameName accepts them, or lookups would change once
// the index exists. The UTF-8 form is the raw bytes of the folded characters, fit only as a map
// key.
std::string Document::NameKey(std::string_view name) const {
    if (encoding_ == Encoding::Ansi) return FoldAnsiCase(name, codePage_);  // keeps the length, as SameName asks
    const std::u32string folded = FoldUtf8Case(name);
    return std::string(reinterpret_cast<const char*>(folded.data()), folded.size() * sizeof(char32_t));
}

void Document::BuildIndex() {
    auto index = std::make_shared<Index>();
    size_t header = npos;  // the section being read, when it is the first of its name
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line line = Classify(i);
        if (line.kind == Line::Section) {
            // emplace keeps the first header of a name. A repeated one sets header to npos, so its
            // entries are left out, just as a walk from the first header would stop before them.
            header = index->sections.emplace(NameKey(line.name), i).second ? i : npos;
        } else if (line.kind == Line::Entry && header != npos) {
            index->keys.emplace(std::make_pair(header, NameKey(line.name)), i);
        }
    }
    index_ = std::move(index);
}

size_t Document::FindSection(std::string_view section) const {
    if (index_) {
        auto it = index_->sections.find(NameKey(section));
        return it == index_->sections.end() ? npos : it->second;
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line line = Classify(i);
        if (line.kind == Line::Section && SameName(line.name, section)) return i;
    }
    return npos;
}

// The end is one past the section's last line. The header must be a real line: npos + 1 would wrap
// to 0 and start at the top.
size_t Document::SectionEnd(size_t header) const {
    for (size_t i = header + 1; i < lines_.size(); ++i)
        if (Classify(i).kind == Line::Section) return i;
    return lines_.size();
}

size_t Document::FindKey(size_t header, std::string_view key) const {
    if (index_) {
        // Only headers returned by FindSection are in the index, so a later header of a repeated
        // name finds nothing here.
        auto it = index_->keys.find(std::make_pair(header, NameKey(key)));
        return it == index_->keys.end() ? npos : it->second;
    }
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        Line line = Classify(i);
        if (line.kind == Line::Entry && SameName(line.name, key)) return i;
    }
    return npos;
}

// A missing section or key gives nullopt, while "key=" gives an empty text. Quotes are removed
// here but kept by SectionLines.
std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
    size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    size_t at = FindKey(header, key);
    if (at == npos) return std::nullopt;
    return std::string(Unquote(Classify(at).value));
}

// A repeated section name is listed each time it occurs, in file order.
std::vector<std::string> Document::SectionNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line line = Classify(i);
        if (line.kind == Line::Section) names.emplace_back(line.name);
    }
    return names;
}

std::optional<std::vector<std::string>> Document::KeyNames(std::string_view section) const {
    size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    std::vector<std::string> names;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        Line line = Classify(i);
        if (line.kind == Line::Entry) names.emplace_back(line.name);
    }
    return names;
}

std::optional<std::vector<std::string>> Document::SectionLines(std::string_view section) const {
    size_t header = FindSection(section);
    if (header == npos) return std::nullopt;
    std::vector<std::string> out;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        Line line = Classify(i);
        // Blank lines and comments are left out, and blanks around '=' go: "k = v" becomes "k=v".
        if (line.kind != Line::Entry) continue;
        std::string text(line.name);
        if (line.hasEquals) {
            text += '=';
            text += line.value;
        }
        out.push_back(std::move(text));
    }
    return out;
}

// Returns whether a line changed. Only the first section and first key of that name are touched.
bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
    index_.reset();
    size_t header = FindSection(section);
    if (header == npos) {
        std::string head = "[";
        head += section;
        head += ']';
        lines_.push_back(std::move(head));
        lines_.push_back(std::string(key) + "=" + std::string(value));
        finalEol_ = true;
        return true;
    }
    if (size_t at = FindKey(header, key); at != npos) {
        // Keep the key's own spelling; only the value changes.
        std::string line = std::string(Classify(at).name) + "=" + std::string(value);
        // The whole line is compared, not just the value, so setting "Key = 1" to 1 still rewrites
        // it as "Key=1" and counts as a change.
        if (line == lines_[at]) return false;
        lines_[at] = std::move(line);
        return true;
    }
    // After the section's last non-blank line, so blank lines before the next
    // section stay where they are.
    size_t insert = header + 1;
    const size_t end = SectionEnd(header);
    // With the header at 4, an entry at 5, a blank at 6 and the next header at 7, the new line
    // goes in at 6. Comments count as content.
    for (size_t i = header + 1; i < end; ++i)
        if (Classify(i).kind != Line::Blank) insert = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::string(key) + "=" + std::string(value));
    // The list has already grown, so this holds only when the new line is the last one.
    if (insert == lines_.size() - 1) finalEol_ = true;
    return true;
}

bool Document::EraseKey(std::string_view section, std::string_view key) {
    index_.reset();
    size_t header = FindSection(section);
    if (header == npos) return false;
    size_t at = FindKey(header, key);
    if (at == npos) return false;
    // Only the first entry goes. If the key is repeated in the section, the next one is found from
    // now on.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool Document::EraseSection(std::string_view section) {
    index_.reset();
    bool changed = false;
    // Removes every section of that name, not just the first. The search restarts after each erase
    // because line numbers have moved, and it ends because each pass removes at least the header.
    for (size_t header = FindSection(section); header != npos; header = FindSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
        changed = true;
    }
    return changed;
}

}  // namespace plat::profile
