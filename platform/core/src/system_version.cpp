// The reported system version: NT 5.1 unless the root or a test says otherwise.
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "win/error.h"
#include "win/root.h"
#include "win/system.h"
#include "win/testing/system.h"

namespace plat {

namespace {

// The build each known version shipped with, used when the text names none.
DWORD DefaultBuild(DWORD major, DWORD minor) {
    struct Known {
        DWORD major, minor, build;
    };
    static constexpr Known kKnown[] = {{4, 0, 1381}, {4, 10, 1998}, {4, 90, 3000}, {5, 0, 2195},
                                       {5, 1, 2600}, {5, 2, 3790},  {6, 0, 6002},  {6, 1, 7601}};
    for (const Known& k : kKnown)
        if (k.major == major && k.minor == minor) return k.build;
    return 0;
}

bool ParseNumber(std::string_view& text, DWORD& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

// "major.minor" or "major.minor.build".
std::optional<SystemVersion> ParseVersion(std::string_view text) {
    SystemVersion v;
    if (!ParseNumber(text, v.major) || !text.starts_with('.')) return std::nullopt;
    text.remove_prefix(1);
    if (!ParseNumber(text, v.minor)) return std::nullopt;
    v.build = DefaultBuild(v.major, v.minor);
    if (text.starts_with('.')) {
        text.remove_prefix(1);
        if (!ParseNumber(text, v.build)) return std::nullopt;
    }
    if (!text.empty()) return std::nullopt;
    // Windows 98 and Me are 4.10 and 4.90; 4.0 is taken as NT 4.0.
    bool nineX = v.major == 4 && (v.minor == 10 || v.minor == 90);
    v.platformId = nineX ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
    return v;
}

struct Override {
    std::mutex mutex;
    std::optional<SystemVersion> version;
};

Override& TestOverride() {
    static Override* o = new Override;  // used by libraries' detach entries at process end
    return *o;
}

template <class Info, class Char>
BOOL FillVersion(Info* info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size = info->dwOSVersionInfoSize;
    constexpr DWORD kPlain = offsetof(Info, szCSDVersion) + 128 * sizeof(Char);
    if (size != kPlain && size != sizeof(Info)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    SystemVersion v = ReportedVersion();
    std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    // Windows 9x keeps the version in the high word of the build number.
    info->dwBuildNumber = v.platformId == VER_PLATFORM_WIN32_WINDOWS
                              ? (v.major << 24) | (v.minor << 16) | (v.build & 0xFFFF)
                              : v.build;
    info->dwPlatformId = v.platformId;
    if (size == sizeof(Info)) info->wProductType = VER_NT_WORKSTATION;
    return TRUE;
}

}  // namespace

SystemVersion ReportedVersion() {
    {
        Override& o = TestOverride();
        std::lock_guard lock(o.mutex);
        if (o.version) return *o.version;
    }
    if (auto v = ParseVersion(RootSetting("version"))) return *v;
    return SystemVersion{};
}

namespace test {

void SetVersion(std::string_view version) {
    Override& o = TestOverride();
    std::lock_guard lock(o.mutex);
    o.version = version.empty() ? std::nullopt : ParseVersion(version);
}

}  // namespace test

}  // namespace plat

// The EX records begin with the plain ones, so one filler serves both sizes.
static_assert(offsetof(OSVERSIONINFOEXA, szCSDVersion) == offsetof(OSVERSIONINFOA, szCSDVersion));
static_assert(offsetof(OSVERSIONINFOEXW, szCSDVersion) == offsetof(OSVERSIONINFOW, szCSDVersion));

extern "C" {

BOOL WINAPI GetVersionExA(OSVERSIONINFOA* info) {
    return plat::FillVersion<OSVERSIONINFOEXA, CHAR>(reinterpret_cast<OSVERSIONINFOEXA*>(info));
}

BOOL WINAPI GetVersionExW(OSVERSIONINFOW* info) {
    return plat::FillVersion<OSVERSIONINFOEXW, WCHAR>(reinterpret_cast<OSVERSIONINFOEXW*>(info));
}

}
