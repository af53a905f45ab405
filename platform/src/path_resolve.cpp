// Windows paths onto the root: C: is Root()/c, Z: is the Linux root. Names are
// matched without regard to case, as Windows does, with an exact match first.
#include "path_resolve.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "win/codepage.h"
#include "win/root.h"

namespace plat {

namespace {

namespace fs = std::filesystem;

// Decodes one UTF-8 sequence at s[i]; malformed bytes stand for themselves.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >= 0xF0 && b <= 0xF7) ? 4 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xC0 && b <= 0xDF) ? 2 : 0;
    if (len <= 1 || i + len > s.size()) {
        ++i;
        return b;
    }
    char32_t cp = b & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

// Upper case as the file system compares names: ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic and the full-width Latin letters of the CJK pages.
char32_t FoldCase(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c < 0x80) return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

// The entry of dir spelled `name`, or else the (first in byte order) entry
// whose name differs from it only in case.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::symlink_status(dir / name, ec).type() != fs::file_type::not_found && !ec) return name;
    std::optional<std::string> best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (SameNameIgnoringCase(entry, name) && (!best || entry < *best)) best = entry;
    }
    return best;
}

// Names that open a device in every folder on Windows: CON, PRN, AUX, NUL,
// COM1-9 and LPT1-9, with or without an extension.
bool IsDeviceName(std::string_view component) {
    std::string base(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(), [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    });
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

fs::path DriveC() { return fs::absolute(Root() / "c").lexically_normal(); }

// The components of `p` below `base`, when p lies in base.
std::optional<std::vector<std::string>> ComponentsBelow(const fs::path& p, const fs::path& base) {
    auto [bi, pi] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
    // A trailing separator of base appears as an empty last element.
    if (bi != base.end() && !(std::next(bi) == base.end() && bi->empty())) return std::nullopt;
    std::vector<std::string> parts;
    for (; pi != p.end(); ++pi)
        if (!pi->empty()) parts.push_back(pi->string());
    return parts;
}

struct Location {
    char drive;                      // 'c' or 'z'
    std::vector<std::string> parts;  // below the drive's root
};

Location LocateLinux(const fs::path& absolute) {
    fs::path p = absolute.lexically_normal();
    if (auto below = ComponentsBelow(p, DriveC())) return {'c', std::move(*below)};
    // The same folders may be reached through a symbolic link (getcwd gives the real path).
    std::error_code ec1, ec2;
    fs::path realC = fs::weakly_canonical(DriveC(), ec1);
    fs::path realP = fs::weakly_canonical(p, ec2);
    if (!ec1 && !ec2)
        if (auto below = ComponentsBelow(realP, realC)) return {'c', std::move(*below)};
    return {'z', *ComponentsBelow(p, p.root_path())};
}

std::optional<Location> CurrentDirectory() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    return LocateLinux(cwd);
}

std::optional<fs::path> DriveRoot(char drive) {
    if (drive == 'c') return DriveC();
    if (drive == 'z') return fs::path("/");
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> ResolveWindowsPath(std::string_view windowsPath) {
    windowsPath = windowsPath.substr(0, windowsPath.find('\0'));
    if (windowsPath.empty()) return std::nullopt;
    // Split after the conversion: a Big5 trail byte may equal '\'.
    std::string name = AnsiToUtf8(windowsPath);
    std::replace(name.begin(), name.end(), '/', '\\');
    std::string_view rest = name;
    if (rest.starts_with("\\\\?\\")) rest.remove_prefix(4);  // long-path prefix
    if (rest.starts_with("\\\\")) return std::nullopt;       // UNC name or \\.\ device

    Location where;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
        if (!DriveRoot(drive)) return std::nullopt;
        rest.remove_prefix(2);
        where.drive = drive;
        if (!rest.starts_with('\\')) {
            // "c:name" is relative to the current directory when that is on the drive.
            auto cwd = CurrentDirectory();
            if (cwd && cwd->drive == drive) where = std::move(*cwd);
        }
    } else if (rest.starts_with('\\')) {
        where.drive = 'c';
    } else {
        auto cwd = CurrentDirectory();
        if (!cwd) return std::nullopt;
        where = std::move(*cwd);
    }

    while (!rest.empty()) {
        size_t sep = rest.find('\\');
        std::string_view part = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view{} : rest.substr(sep + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!where.parts.empty()) where.parts.pop_back();  // ".." stops at the drive's root
            continue;
        }
        where.parts.emplace_back(part);
    }
    if (!where.parts.empty() && IsDeviceName(where.parts.back())) return std::nullopt;

    fs::path result = *DriveRoot(where.drive);
    bool existing = true;
    for (const std::string& part : where.parts) {
        if (existing) {
            if (auto entry = FindEntry(result, part)) {
                result /= *entry;
                continue;
            }
            existing = false;  // nothing below a missing folder exists either
        }
        result /= part;
    }
    return result;
}

std::string ToWindowsPath(const fs::path& linuxPath) {
    std::error_code ec;
    fs::path abs = fs::absolute(linuxPath, ec);
    if (ec) abs = linuxPath;
    Location where = LocateLinux(abs);
    std::string out = where.drive == 'c' ? "C:" : "Z:";
    for (const std::string& part : where.parts) out += "\\" + part;
    if (where.parts.empty()) out += "\\";
    return Utf8ToAnsi(out);
}

}  // namespace plat
