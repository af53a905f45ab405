// Windows paths onto the root: C: is Root()/c, Z: is the Linux root. Names are
// matched without regard to case, as Windows does, with an exact match first.
#include "files/path_resolve.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "host/file_watch.h"
#include "win/codepage.h"
#include "core/root_path.h"
#include "win/root.h"

namespace plat {

namespace {

namespace fs = std::filesystem;

// The entry of dir spelled `name`, or else the (first in byte order) entry
// whose name differs from it only in case.
// Every path a program names is resolved here, often a folder listing per
// component, so the folder is read straight into a buffer on the stack.
std::optional<std::string> FindEntry(const fs::path& dir, const std::string& name) {
    const fs::path exact = dir / name;
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) return name;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> best;
    alignas(8) char buffer[8192];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            // The record layout of getdents64: inode, offset, length, type, name.
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const std::string_view entry(buffer + at + 19);
            at += length;
            if (entry == "." || entry == "..") continue;
            if (EqualNoCaseUtf8(entry, name) && (!best || entry < *best)) best = std::string(entry);
        }
    }
    ::close(fd);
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

// Drive C:'s normal form for an absolute root, kept for each root (Root()
// keeps each root at one address); nothing for a relative root, which
// depends on the current directory.
const fs::path* KeptDriveC(const fs::path& root) {
    if (!root.is_absolute()) return nullptr;
    struct Known {
        std::mutex mutex;
        std::map<const fs::path*, fs::path> byRoot;  // never erased: references stay valid
    };
    static auto* known = new Known;
    thread_local const fs::path* lastRoot = nullptr;
    thread_local const fs::path* lastC = nullptr;
    if (lastRoot == &root) return lastC;
    std::lock_guard lock(known->mutex);
    auto it = known->byRoot.find(&root);
    if (it == known->byRoot.end()) it = known->byRoot.emplace(&root, (root / "c").lexically_normal()).first;
    lastRoot = &root;
    lastC = &it->second;
    return lastC;
}

fs::path DriveC() {
    // Every path lookup starts here.
    const fs::path& root = RootPath();
    if (const fs::path* c = KeptDriveC(root)) return *c;
    return fs::absolute(root / "c").lexically_normal();
}

// Paths resolved from a drive's root (not from the current directory), with
// a watch on the folders their answer was read from: kept while it stays
// current, so that a program asking for one file again and again does not
// list its folders each time.
struct Resolved {
    const fs::path* root = nullptr;  // the root the name was resolved under
    std::string name;
    watch::Watch watch;
    std::shared_ptr<const fs::path> result;
};

struct ResolvedPaths {
    static constexpr size_t kKept = 16;
    std::mutex mutex;
    std::vector<Resolved> recent;  // the newest first
};

ResolvedPaths& Recent() {
    static auto* recent = new ResolvedPaths;  // never destroyed: detach entries resolve paths at exit
    return *recent;
}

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
    // Split after the conversion: a Big5 trail byte may equal '\'.
    return ResolveWindowsPathUtf8(AnsiToUtf8(windowsPath));
}

namespace {

std::shared_ptr<const fs::path> Resolve(std::string name, bool keepable) {
    if (const size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    if (name.empty()) return nullptr;
    std::replace(name.begin(), name.end(), '/', '\\');
    std::string_view rest = name;
    if (rest.starts_with("\\\\?\\")) rest.remove_prefix(4);  // long-path prefix
    if (rest.starts_with("\\\\")) return nullptr;       // UNC name or \\.\ device

    // A name from a drive's root resolves the same while its folders stay
    // as they are.
    const fs::path& root = RootPath();
    const bool fromDriveRoot = (rest.size() >= 3 && rest[1] == ':' && rest[2] == '\\') || rest.starts_with('\\');
    const bool keep = keepable && fromDriveRoot && root.is_absolute();
    if (keep) {
        ResolvedPaths& recent = Recent();
        std::lock_guard lock(recent.mutex);
        for (auto it = recent.recent.begin(); it != recent.recent.end(); ++it) {
            if (it->root != &root || it->name != name || !it->watch.Current()) continue;
            std::rotate(recent.recent.begin(), it, it + 1);
            return recent.recent.front().result;
        }
    }

    Location where;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
        if (!DriveRoot(drive)) return nullptr;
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
        if (!cwd) return nullptr;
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
    if (!where.parts.empty() && IsDeviceName(where.parts.back())) return nullptr;

    const fs::path driveRoot = *DriveRoot(where.drive);
    auto lookUp = [&] {
        fs::path result = driveRoot;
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
    };
    auto result = std::make_shared<const fs::path>(lookUp());
    if (!keep) return result;
    // Kept only when the folders read the same under a watch started after
    // the first look; in the drive's folders every name equal to a step but
    // for case counts (a lookup ignores case), above them only the step.
    // What the path names is not watched: its content or attributes do not
    // change the answer, and a file rewritten through a new file renamed over
    // it (as every writer here does) keeps its name.
    const auto driveSteps = static_cast<size_t>(std::distance(driveRoot.begin(), driveRoot.end())) - 1;
    watch::Watch watch = watch::Watch::Start(*result, driveSteps, watch::Watch::Covers::Names);
    if (!watch.Set() || lookUp() != *result) return result;
    ResolvedPaths& recent = Recent();
    std::lock_guard lock(recent.mutex);
    std::erase_if(recent.recent, [&](const Resolved& r) { return r.root == &root && r.name == name; });
    if (recent.recent.size() == ResolvedPaths::kKept) recent.recent.pop_back();
    recent.recent.insert(recent.recent.begin(), Resolved{&root, name, std::move(watch), result});
    return result;
}

}  // namespace

std::optional<fs::path> ResolveWindowsPathUtf8(std::string_view utf8Path) {
    auto resolved = Resolve(std::string(utf8Path), false);
    if (!resolved) return std::nullopt;
    return *resolved;
}

std::shared_ptr<const fs::path> ResolveWindowsPathKept(std::string utf8Path) {
    return Resolve(std::move(utf8Path), true);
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
