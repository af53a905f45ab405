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

#include "registry_tree.h"
#include "win/codepage.h"
#include "win/registry.h"

namespace plat::reg {

namespace {

// The result is a view into the caller's text, so it must not outlive it. Text with nothing but
// blanks gives an empty view. A line feed is not among the stripped characters, because lines are
// split before they come here.
std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Quoting is byte by byte in both directions, so a double-byte character
// whose second byte is '\' survives: it is escaped and unescaped like any '\'.
std::string Quote(std::string_view s) {
    // a"b\c comes out as "a\"b\\c", which Unquote turns back into the same bytes.
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
std::optional<std::string> Unquote(std::string_view s, size_t& pos) {
    std::string out;
    // Running off the end means the closing quote is missing; the result is then nothing and pos
    // keeps its old value.
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
        out += c;
    }
    return std::nullopt;
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the unsigned type a byte such as 0xff could be negative where char is signed,
        // and b >> 4 would index before the digits.
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) out += ',';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The digit limit takes the place of an overflow check: eight digits fit 32 bits and two fit a
// byte. "2a" gives 2, then 2 * 16 + 10 = 42. A sign or a "0x" prefix is refused, since those
// characters are no hex digits.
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

// Blanks around each byte are ignored and one closing comma is accepted, so "01, 02," gives two
// bytes. Empty text gives zero bytes, which is a valid result and differs from nothing.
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
        // After a closing comma the rest is empty and the loop ends; if only blanks are left, the
        // item is empty with no comma behind it and the break above ends it.
        s = s.substr(comma + 1);
    }
    return out;
}

// "ab" with one closing NUL fits. Data without that NUL, with a second NUL, or with a line break
// inside does not, and FormatValue then falls back to the hex form.
bool QuotedFormFits(const Value& v) {
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != '\0') return false;
    std::string_view text(v.data.data(), v.data.size() - 1);
    // The length 3 is needed because the set starts with a NUL, which would otherwise end the
    // literal at once.
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

// The readable forms are tried first and whatever does not suit them ends in the general hex(type)
// form, so no value is lost. A REG_DWORD of three bytes, for example, is written as hex(4) with
// its three bytes.
std::string FormatValue(const Value& v) {
    std::string line = v.name.empty() ? "@" : Quote(v.name);
    line += '=';
    if (QuotedFormFits(v)) {
        line += Quote(std::string_view(v.data.data(), v.data.size() - 1));
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        // The bytes are stored lowest first: 2a 00 00 00 becomes dword:0000002a. Going through
        // unsigned char stops a byte of 0x80 or more from spreading its sign over the higher bits.
        auto b = [&](int i) { return static_cast<unsigned long>(static_cast<unsigned char>(v.data[i])); };
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08lx", b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
        line += buf;
    } else if (v.type == REG_BINARY) {
        line += "hex:" + Hex(v.data);
    } else {
        char buf[24];
        // The longest prefix is "hex(" with eight digits and "):", 14 characters, so the buffer
        // has room for every type number.
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
        line += buf + Hex(v.data);
    }
    return line;
}

// Depth first, with each parent before its children. A key without values still gets its heading,
// or it would vanish on the next read. An empty hive root needs none, because a new Tree already
// holds both roots.
void FormatKey(const Key& key, const std::string& fullName, bool isHiveRoot, std::string& out) {
    if (!isHiveRoot || !key.values.empty()) {
        out += "\r\n[" + fullName + "]\r\n";
        for (const Value& v : key.values) out += FormatValue(v) + "\r\n";
    }
    for (const auto& [folded, child] : key.subkeys) FormatKey(*child, fullName + "\\" + child->name, false, out);
}

// Reads the data part of a value line (after '='); nothing when it is not REGEDIT4.
std::optional<Value> ParseData(std::string_view data) {
    // Only type and data are filled in; the name is the caller's, who passes it to SetValue
    // separately.
    Value v;
    if (data.starts_with('"')) {
        size_t pos = 0;
        auto text = Unquote(data, pos);
        // Only blanks may follow the closing quote.
        if (!text || !Trim(data.substr(pos)).empty()) return std::nullopt;
        v.type = REG_SZ;
        // Puts back the closing NUL that FormatValue leaves out of the quoted form.
        v.data = *text + '\0';
        return v;
    }
    if (data.starts_with("dword:")) {
        auto n = ParseHexNumber(Trim(data.substr(6)), 8);
        if (!n) return std::nullopt;
        v.type = REG_DWORD;
        // Lowest byte first, whatever the byte order of the machine: dword:00000102 is stored as
        // 02 01 00 00.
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
        // In "hex(2):25" the "):" is found at 5, so the type is the one character at 4 and the
        // bytes begin at 7. An empty type, as in "hex():", is refused by ParseHexNumber.
        auto type = ParseHexNumber(data.substr(4, close - 4), 8);
        auto bytes = ParseHexBytes(data.substr(close + 2));
        if (!type || !bytes) return std::nullopt;
        v.type = static_cast<DWORD>(*type);
        v.data = std::move(*bytes);
        return v;
    }
    return std::nullopt;
}

// Joins hex data continued over several lines ("01,02,\" then "  03").
std::vector<std::string> LogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    bool continuing = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // The last line may lack its line feed; start then moves to the end of the text and the
        // loop stops.
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view trimmed = Trim(line);
        if (continuing) {
            // A continued line is trimmed so that its indentation does not land between the bytes.
            // There is always a line to append to, since continuing is set only after one was
            // stored.
            lines.back() += std::string(trimmed);
        } else {
            lines.emplace_back(line);
        }
        // Only lines with "=hex" in them can continue, so a backslash at the end of another line
        // stays part of it. The test looks at the joined line, which lets the data run over any
        // number of lines.
        bool hexLine = lines.back().find("=hex") != std::string::npos;
        continuing = hexLine && !lines.back().empty() && lines.back().back() == '\\';
        if (continuing) lines.back().pop_back();
    }
    return lines;
}

std::optional<KeyPath> ParseKeyName(std::string_view name) {
    std::vector<std::string> parts = SplitKeyName(name);
    if (parts.empty()) return std::nullopt;
    KeyPath path;
    // HKEY_CLASSES_ROOT is no hive of its own here: HKEY_CLASSES_ROOT\.txt is stored as
    // Software\Classes\.txt below the local machine hive, and FormatRegedit4 writes it back under
    // that name.
    if (EqualNoCaseAnsi(parts[0], "HKEY_CLASSES_ROOT")) {
        path.hive = Hive::LocalMachine;
        path.parts = {"Software", "Classes"};
    } else if (auto hive = HiveFromName(parts[0])) {
        path.hive = *hive;
    } else {
        return std::nullopt;
    }
    path.parts.insert(path.parts.end(), parts.begin() + 1, parts.end());
    return path;
}

}  // namespace

// Lines are applied in file order to one tree, with `current` as the key that value lines belong
// to. The first error gives up the whole tree, so a caller never sees half a file.
std::optional<Tree> ParseRegedit4(std::string_view text) {
    Tree tree;
    bool headerSeen = false;
    Key* current = nullptr;
    for (const std::string& raw : LogicalLines(text)) {
        std::string_view line = Trim(raw);
        // Comments and blank lines may stand even before the header. The tree does not hold them,
        // so they are gone once the registry is written again.
        if (line.empty() || line.starts_with(';')) continue;
        if (!headerSeen) {
            if (line != "REGEDIT4") return std::nullopt;
            headerSeen = true;
            continue;
        }
        if (line.starts_with('[')) {
            if (!line.ends_with(']')) return std::nullopt;
            std::string_view name = line.substr(1, line.size() - 2);
            bool remove = name.starts_with('-');
            auto path = ParseKeyName(remove ? name.substr(1) : name);
            if (!path) return std::nullopt;
            // Must be cleared before a removal: the key it points to may be the one erased, or lie
            // below it.
            current = nullptr;
            if (remove) {
                // A hive root has no parent to be erased from, so a heading that would delete it
                // is an error.
                if (path->parts.empty()) return std::nullopt;
                std::string last = path->parts.back();
                path->parts.pop_back();
                // Erasing the child frees everything below it. Deleting a key that does not exist
                // is no error.
                if (Key* parent = tree.Find(*path)) parent->EraseChild(last);
                continue;
            }
            current = &tree.HiveRoot(path->hive);
            bool created = false;
            // Missing parents are created on the way, and a heading that appears twice simply
            // continues the same key.
            for (const std::string& part : path->parts) current = &current->FindOrCreate(part, created);
            continue;
        }
        if (current == nullptr) return std::nullopt;  // a value outside any key, or under a deleted one
        std::string valueName;
        size_t pos = 0;
        if (line.starts_with('@')) {
            // The name stays empty, which is how the default value is stored.
            pos = 1;
        } else if (line.starts_with('"')) {
            auto name = Unquote(line, pos);
            if (!name) return std::nullopt;
            valueName = std::move(*name);
        } else {
            return std::nullopt;
        }
        // Blanks on either side of the '=' are accepted.
        std::string_view rest = Trim(line.substr(pos));
        if (!rest.starts_with('=')) return std::nullopt;
        rest = Trim(rest.substr(1));
        if (rest == "-") {
            current->EraseValue(valueName);
            continue;
        }
        auto value = ParseData(rest);
        if (!value) return std::nullopt;
        // When a name occurs twice under one key, the later line wins.
        current->SetValue(valueName, value->type, std::move(value->data));
    }
    return tree;
}

// Both hives are written in a fixed order and subkeys come sorted from their map, so equal key and
// value orders give equal text.
std::string FormatRegedit4(const Tree& tree) {
    std::string out = "REGEDIT4\r\n";
    FormatKey(tree.localMachine, std::string(HiveName(Hive::LocalMachine)), true, out);
    FormatKey(tree.currentUser, std::string(HiveName(Hive::CurrentUser)), true, out);
    return out;
}

}  // namespace plat::reg
