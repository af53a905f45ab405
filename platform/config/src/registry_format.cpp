// The registry file in REGEDIT4 text:
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Example]
//   @="default value"
//   "Text"="with \"quotes\" and \\ backslashes"
//   "Number"=dword:0000002a
//   "Bytes"=hex:01,02,ff
//   "Path"=hex(2):25,54,45,4d,50,25,00
// Strings are bytes of the system code page. A REG_SZ that the quoted form
// cannot carry exactly (no single closing NUL, or a line break inside) is
// written as hex(1) so that it reads back byte for byte.
#include <cstdio>

#include "config/registry_tree.h"
#include "win/codepage.h"
#include "win/registry.h"

namespace plat::reg {

namespace {

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Quoting is byte by byte in both directions, so a double-byte character
// whose second byte is '\' survives: it is escaped and unescaped like any '\'.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    size_t from = 0;
    for (size_t at = s.find_first_of("\\\""); at != std::string_view::npos; at = s.find_first_of("\\\"", at + 1)) {
        out.append(s, from, at - from);
        out += '\\';
        from = at;
    }
    out.append(s, from);
    out += '"';
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
std::optional<std::string> Unquote(std::string_view s, size_t& pos) {
    std::string out;
    size_t i = pos + 1;
    for (;;) {
        size_t at = s.find_first_of("\\\"", i);
        if (at == std::string_view::npos) return std::nullopt;
        out.append(s, i, at - i);
        if (s[at] == '"') {
            pos = at + 1;
            return out;
        }
        // '\' escapes a following '\' or '"'; before anything else it stands for itself.
        if (at + 1 < s.size() && (s[at + 1] == '\\' || s[at + 1] == '"')) ++at;
        out += s[at];
        i = at + 1;
    }
}

void AppendHex(std::string& out, std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) out += ',';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<unsigned long> ParseHexNumber(std::string_view s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return std::nullopt;
    unsigned long v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + static_cast<unsigned long>(d);
    }
    return v;
}

std::optional<std::string> ParseHexBytes(std::string_view s) {
    std::string out;
    s = Trim(s);
    while (!s.empty()) {
        size_t comma = s.find(',');
        std::string_view item = Trim(s.substr(0, comma));
        if (!item.empty()) {
            auto b = ParseHexNumber(item, 2);
            if (!b) return std::nullopt;
            out += static_cast<char>(*b);
        } else if (comma == std::string_view::npos) {
            break;
        } else {
            return std::nullopt;  // ",," is no byte
        }
        if (comma == std::string_view::npos) break;
        s = s.substr(comma + 1);
    }
    return out;
}

bool QuotedFormFits(const Value& v) {
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != '\0') return false;
    std::string_view text(v.data.data(), v.data.size() - 1);
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

void AppendValue(std::string& out, const Value& v) {
    if (v.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, v.name);
    }
    out += '=';
    if (QuotedFormFits(v)) {
        AppendQuoted(out, std::string_view(v.data.data(), v.data.size() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        auto b = [&](int i) { return static_cast<unsigned long>(static_cast<unsigned char>(v.data[i])); };
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08lx", b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
        out += buf;
    } else if (v.type == REG_BINARY) {
        out += "hex:";
        AppendHex(out, v.data);
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
        out += buf;
        AppendHex(out, v.data);
    }
    out += "\r\n";
}

void AppendKey(std::string& out, const Key& key, std::string_view fullName) {
    out += "\r\n[";
    out += fullName;
    out += "]\r\n";
    for (const Value& v : key.values) AppendValue(out, v);
}

// A hive's keys in name order, each after its parent. The walk keeps its own
// stack, so that no depth of keys can exhaust the thread's stack. The hive's
// root is written only when it holds values.
void AppendHive(std::string& out, const Key& root, std::string_view hiveName) {
    struct Frame {
        const Key* key;
        std::map<std::string, std::unique_ptr<Key>>::const_iterator next;
        size_t nameLength;  // of the key's full name
    };
    std::string fullName(hiveName);
    if (!root.values.empty()) AppendKey(out, root, fullName);
    std::vector<Frame> stack{{&root, root.subkeys.begin(), fullName.size()}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.key->subkeys.end()) {
            stack.pop_back();
            continue;
        }
        const Key& child = *top.next->second;
        ++top.next;
        fullName.resize(top.nameLength);
        fullName += '\\';
        fullName += child.name;
        AppendKey(out, child, fullName);
        stack.push_back({&child, child.subkeys.begin(), fullName.size()});
    }
}

// Reads the data part of a value line (after '='); nothing when it is not REGEDIT4.
std::optional<Value> ParseData(std::string_view data) {
    Value v;
    if (data.starts_with('"')) {
        size_t pos = 0;
        auto text = Unquote(data, pos);
        if (!text || !Trim(data.substr(pos)).empty()) return std::nullopt;
        v.type = REG_SZ;
        v.data = std::move(*text);
        v.data += '\0';
        return v;
    }
    if (data.starts_with("dword:")) {
        auto n = ParseHexNumber(Trim(data.substr(6)), 8);
        if (!n) return std::nullopt;
        v.type = REG_DWORD;
        for (int i = 0; i < 4; ++i) v.data += static_cast<char>((*n >> (8 * i)) & 0xFF);
        return v;
    }
    if (data.starts_with("hex:")) {
        auto bytes = ParseHexBytes(data.substr(4));
        if (!bytes) return std::nullopt;
        v.type = REG_BINARY;
        v.data = std::move(*bytes);
        return v;
    }
    if (data.starts_with("hex(")) {
        size_t close = data.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        auto type = ParseHexNumber(data.substr(4, close - 4), 8);
        auto bytes = ParseHexBytes(data.substr(close + 2));
        if (!type || !bytes) return std::nullopt;
        v.type = static_cast<DWORD>(*type);
        v.data = std::move(*bytes);
        return v;
    }
    return std::nullopt;
}

// The logical lines of a text: hex data continued over several lines
// ("01,02,\" then "  03") comes as one line.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // The next logical line and the number of its first line in the text;
    // `cut` tells that the text ended while the line was to continue.
    bool Next(std::string_view& line, size_t& lineNumber, bool& cut) {
        if (pos_ >= text_.size()) return false;
        lineNumber = number_ + 1;
        line = Physical();
        cut = false;
        if (!Continues(line)) return true;
        joined_.assign(line.substr(0, line.size() - 1));
        for (;;) {
            if (pos_ >= text_.size()) {
                cut = true;
                break;
            }
            joined_ += Trim(Physical());
            if (!Continues(joined_)) break;
            joined_.pop_back();
        }
        line = joined_;
        return true;
    }

private:
    std::string_view Physical() {
        size_t nl = text_.find('\n', pos_);
        size_t end = nl == std::string_view::npos ? text_.size() : nl;
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
        ++number_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
    static bool Continues(std::string_view line) {
        return !line.empty() && line.back() == '\\' && line.find("=hex") != std::string_view::npos;
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t number_ = 0;
    std::string joined_;
};

std::optional<KeyPath> ParseKeyName(std::string_view name, UINT codePage) {
    std::vector<std::string> parts = SplitKeyName(name, codePage);
    if (parts.empty()) return std::nullopt;
    KeyPath path;
    if (FoldAnsiCase(parts[0], CP_UTF8) == "HKEY_CLASSES_ROOT") {
        path.hive = Hive::LocalMachine;
        path.parts = {"Software", "Classes"};
    } else if (auto hive = HiveFromName(parts[0])) {
        path.hive = *hive;
    } else {
        return std::nullopt;
    }
    path.parts.insert(path.parts.end(), std::make_move_iterator(parts.begin() + 1),
                      std::make_move_iterator(parts.end()));
    if (!WithinKeyLimits(path, codePage)) return std::nullopt;
    return path;
}

// Where the lines of values go: no key yet (or a deleted one), a key, or a
// key line that could not be read, whose values are left out with it.
enum class Section { None, Key, Skipped };

}  // namespace

ParsedRegistry ParseRegedit4(std::string_view text, UINT codePage) {
    ParsedRegistry result;
    Tree& tree = result.tree;
    auto bad = [&](size_t lineNumber) {
        if (result.badLines++ == 0) result.firstBadLine = lineNumber;
    };
    bool headerSeen = false;
    Section section = Section::None;
    Key* current = nullptr;
    LineReader reader(text);
    std::string_view raw;
    size_t lineNumber = 0;
    bool cut = false;
    while (reader.Next(raw, lineNumber, cut)) {
        std::string_view line = Trim(raw);
        if (line.empty() || line.starts_with(';')) continue;
        if (!headerSeen) {
            if (line != "REGEDIT4") {
                result.headerMissing = true;
                bad(lineNumber);
                return result;
            }
            headerSeen = true;
            continue;
        }
        if (line.starts_with('[')) {
            std::string_view name = line.ends_with(']') ? line.substr(1, line.size() - 2) : std::string_view();
            bool remove = name.starts_with('-');
            auto path = name.empty() ? std::nullopt : ParseKeyName(remove ? name.substr(1) : name, codePage);
            if (!path || (remove && path->parts.empty())) {
                bad(lineNumber);
                section = remove ? Section::None : Section::Skipped;
                continue;
            }
            if (remove) {
                std::string last = std::move(path->parts.back());
                path->parts.pop_back();
                if (Key* parent = tree.Find(*path, codePage)) parent->EraseChild(last, codePage);
                section = Section::None;
                continue;
            }
            current = &tree.HiveRoot(path->hive);
            bool created = false;
            for (const std::string& part : path->parts) current = &current->FindOrCreate(part, codePage, created);
            section = Section::Key;
            continue;
        }
        if (section == Section::Skipped) continue;
        if (section == Section::None || cut) {  // a value outside any key, or cut off
            bad(lineNumber);
            continue;
        }
        std::string valueName;
        size_t pos = 0;
        if (line.starts_with('@')) {
            pos = 1;
        } else if (line.starts_with('"')) {
            auto name = Unquote(line, pos);
            if (!name) {
                bad(lineNumber);
                continue;
            }
            valueName = std::move(*name);
        } else {
            bad(lineNumber);
            continue;
        }
        std::string_view rest = Trim(line.substr(pos));
        if (!rest.starts_with('=')) {
            bad(lineNumber);
            continue;
        }
        rest = Trim(rest.substr(1));
        if (rest == "-") {
            current->EraseValue(valueName, codePage);
            continue;
        }
        auto value = ParseData(rest);
        if (!value) {
            bad(lineNumber);
            continue;
        }
        current->SetValue(valueName, value->type, std::move(value->data), codePage);
    }
    return result;
}

std::string FormatRegedit4(const Tree& tree, size_t sizeHint) {
    std::string out;
    // Room for the text at once: growing a large text step by step copies it many times.
    out.reserve(sizeHint + sizeHint / 16 + 256);
    out += "REGEDIT4\r\n";
    AppendHive(out, tree.localMachine, HiveName(Hive::LocalMachine));
    AppendHive(out, tree.currentUser, HiveName(Hive::CurrentUser));
    return out;
}

}  // namespace plat::reg
