/*
 * Finds the directory that stands for the Windows system, creates its basic folders and keeps
 * simple settings in a file there. Root() reads the environment on every call, so a changed
 * PLATFORM_ROOT takes effect at once. Settings are lines of key=value and are read from the file
 * each time. Writers take the file's lock for the whole read, edit and replace, while readers take
 * none.
 */
#include "win/root.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

#include "fileutil.h"

namespace plat {

namespace {

std::filesystem::path RootFromEnvironment() {
    // An empty PLATFORM_ROOT counts as not set. Without HOME the default directory lies under
    // /tmp.
    if (const char* r = std::getenv("PLATFORM_ROOT"); r != nullptr && *r != '\0') return r;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / ".local/share/mfp-root";
}

void EnsureLayout(const std::filesystem::path& root) {
    // Never destroyed: libraries' detach entries may reach the root at process exit.
    static auto* mutex = new std::mutex;
    // Remembers roots by path, since the environment may name another one later; each is laid out
    // once per process.
    static auto* done = new std::set<std::filesystem::path>;
    std::lock_guard lock(*mutex);
    if (done->count(root) != 0) return;
    std::error_code ec;
    for (const char* sub : {"c/windows/system32", "c/windows/temp", "c/temp", "dev", "run"}) {
        // With an error code the call does not throw. A failure is passed over here and shows up
        // when the folder is used.
        std::filesystem::create_directories(root / sub, ec);
    }
    done->insert(root);
}

std::filesystem::path SettingsFile() { return Root() / "platform.conf"; }

std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::filesystem::path Root() {
    std::filesystem::path root = RootFromEnvironment();
    EnsureLayout(root);
    return root;
}

std::string RootSetting(std::string_view key, std::string_view fallback) {
    auto content = ReadWholeFile(SettingsFile());
    if (!content) return std::string(fallback);
    std::istringstream in(*content);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The first matching line wins. Blanks around key and value are ignored, but case counts,
        // so the key must be asked for exactly as written.
        if (Trim(std::string_view(line).substr(0, eq)) == key) return Trim(std::string_view(line).substr(eq + 1));
    }
    return std::string(fallback);
}

long RootSettingInt(std::string_view key, long fallback) {
    std::string v = RootSetting(key);
    if (v.empty()) return fallback;
    char* end = nullptr;
    // Base 0 accepts other notations: "0x10" is 16 and "010" is 8. Reading stops at the first
    // character that does not fit, so "12abc" gives 12; only text without a leading number gives
    // the fallback.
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
                // The new value takes the place of the first line with this key, and further lines
                // with it are dropped. An empty value writes nothing, which removes the setting.
                if (!value.empty() && !replaced) out += std::string(key) + "=" + std::string(value) + "\n";
                replaced = true;
                continue;
            }
            // Lines without '=' are kept as they are, but empty lines disappear on a rewrite.
            if (!line.empty()) out += line + "\n";
        }
    }
    if (!replaced && !value.empty()) out += std::string(key) + "=" + std::string(value) + "\n";
    return AtomicReplaceFile(file, out);
}

}  // namespace plat
