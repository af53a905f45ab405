#include "win/root.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "host/file_watch.h"
#include "host/host_files.h"
#include "core/root_path.h"

namespace plat {

namespace {

std::filesystem::path RootFromEnvironment() {
    if (const char* r = std::getenv("PLATFORM_ROOT"); r != nullptr && *r != '\0') return r;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / ".local/share/mfp-root";
}

std::filesystem::path SettingsFile() { return RootPath() / kRootSettingsFile; }

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

const std::filesystem::path& RootPath() {
    // Every root used is kept for the process (a reference given out stays
    // valid), its standard folders made the first time. Nearly every platform
    // call asks for the root, so the last one is given again while the two
    // variables it comes from stay the same. Never destroyed: libraries'
    // detach entries may reach the root at process exit.
    struct Roots {
        std::mutex mutex;
        std::set<std::filesystem::path> made;
        const std::filesystem::path* last = nullptr;
        std::optional<std::string> rootVariable, home;
    };
    static auto* roots = new Roots;
    auto variable = [](const char* name) -> std::optional<std::string_view> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string_view(value);
    };
    const std::optional<std::string_view> rootVariable = variable("PLATFORM_ROOT"), home = variable("HOME");
    std::lock_guard lock(roots->mutex);
    if (roots->last != nullptr && roots->rootVariable == rootVariable && roots->home == home) return *roots->last;
    auto [root, first] = roots->made.insert(RootFromEnvironment());
    if (first) {
        std::error_code ec;
        for (const char* sub : {"c/windows/system32", "c/windows/temp", "c/temp", "dev", "run"})
            std::filesystem::create_directories(*root / sub, ec);
    }
    roots->last = &*root;
    roots->rootVariable = rootVariable;
    roots->home = home;
    return *root;
}

std::filesystem::path Root() { return RootPath(); }

namespace {

// The settings file's content, or nothing when it cannot be read. Many
// calls ask for a setting: the content is kept while the watch on the file,
// started before it was read, stays current.
std::shared_ptr<const std::optional<std::string>> SettingsContent() {
    struct Kept {
        std::mutex mutex;
        const std::filesystem::path* root = nullptr;  // Root() keeps each root at one address
        watch::Watch watch;
        std::shared_ptr<const std::optional<std::string>> content;
    };
    static auto* kept = new Kept;  // never destroyed: detach entries may ask for settings at exit
    const std::filesystem::path& root = RootPath();
    std::lock_guard lock(kept->mutex);
    if (kept->content && kept->root == &root && kept->watch.Current()) return kept->content;
    const std::filesystem::path file = root / kRootSettingsFile;
    kept->watch = watch::Watch::Start(file);
    kept->root = &root;
    kept->content = std::make_shared<const std::optional<std::string>>(ReadWholeFile(file));
    return kept->content;
}

}  // namespace

std::string RootSetting(std::string_view key, std::string_view fallback) {
    const auto kept = SettingsContent();
    const std::optional<std::string>& content = *kept;
    if (!content) return std::string(fallback);
    std::string_view rest = *content;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (Trim(line.substr(0, eq)) == key) return Trim(line.substr(eq + 1));
    }
    return std::string(fallback);
}

long RootSettingInt(std::string_view key, long fallback) {
    std::string v = RootSetting(key);
    if (v.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 0);
    return end == v.c_str() ? fallback : n;
}

bool SetRootSetting(std::string_view key, std::string_view value) {
    std::filesystem::path file = SettingsFile();
    FileLock lock(file);
    if (!lock.Held()) return false;
    std::string out;
    bool replaced = false;
    if (auto content = ReadWholeFile(file)) {
        std::istringstream in(*content);
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos && Trim(std::string_view(line).substr(0, eq)) == key) {
                if (!value.empty() && !replaced) out += std::string(key) + "=" + std::string(value) + "\n";
                replaced = true;
                continue;
            }
            if (!line.empty()) out += line + "\n";
        }
    }
    if (!replaced && !value.empty()) out += std::string(key) + "=" + std::string(value) + "\n";
    return AtomicReplaceFile(file, out);
}

}  // namespace plat
