// The profile calls with texts in the system code page.
#include "win/profile.h"

#include "host/file_watch.h"
#include "profile_store.h"
#include "win/codepage.h"
#include "win/error.h"

namespace {

using plat::profile::Encoding;

// Null and "" stay different: null becomes nullopt, while "" becomes an empty text.
std::optional<std::string> Opt(LPCSTR s) { return s ? std::optional<std::string>(s) : std::nullopt; }
// The same without a copy, for the reads.
std::optional<std::string_view> View(LPCSTR s) { return s ? std::optional<std::string_view>(s) : std::nullopt; }

size_t FitAnsi(const std::string& text, size_t max) { return plat::FitAnsiBytes(text, max); }

// Used for the caller's default only: "abc \t" becomes "abc", leading blanks stay, and a text of
// blanks alone becomes empty.
std::string TrimTrailingBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

}  // namespace

extern "C" {

// A null section lists the section names, whatever the key is; a null key lists the keys of the
// section. Only when both are given is a value read. Without a usable path the lists are empty and
// the default is delivered.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName) {
    // The object needs a name to last until the function returns; an unnamed one would end at the
    // semicolon.
    const plat::watch::Look look;
    using namespace plat::profile;
    auto file = ProfilePath(View(fileName), Encoding::Ansi);
    if (section == nullptr) {
        auto names = file ? ReadSectionNames(*file, Encoding::Ansi) : std::vector<std::string>{};
        return DeliverList(names, buffer, size, FitAnsi);
    }
    if (key == nullptr) {
        auto names = file ? ReadKeyNames(*file, Encoding::Ansi, section) : std::nullopt;
        return DeliverList(names.value_or(std::vector<std::string>{}), buffer, size, FitAnsi);
    }
    auto value = file ? ReadValue(*file, Encoding::Ansi, section, key) : std::nullopt;
    // The test is for presence, not content, so a value that is found but empty still wins over
    // the default. A found value is not trimmed here.
    std::string text = value ? std::move(*value) : TrimTrailingBlanks(defaultValue ? defaultValue : "");
    return DeliverText(text, buffer, size, FitAnsi);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    const plat::watch::Look look;
    return plat::profile::ReadInt(View(fileName), Encoding::Ansi, View(section), View(key), defaultValue);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    const plat::watch::Look look;
    // All three null asks to flush a cache; there is none.
    if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
    // One key is written as a batch of one. The span only points at this local entry, which lives
    // until the call has returned.
    const plat::ProfileKeyA entry{section, key, value};
    return plat::WritePrivateProfileKeysA(std::span(&entry, 1), fileName);
}

}  // extern "C"

namespace plat {

// All keys go to the store in one WriteKeys call. Opt is handed over as the converter, so a null
// section, key or value still arrives as null.
BOOL WritePrivateProfileKeysA(std::span<const ProfileKeyA> keys, LPCSTR fileName) {
    const watch::Look look;
    return profile::WriteKeys(keys, Opt(fileName), Encoding::Ansi, Opt);
}

}  // namespace plat

extern "C" {

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName) {
    const plat::watch::Look look;
    // The null section selects the listing of section names, so the key and default are not looked
    // at.
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, fileName);
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    const plat::watch::Look look;
    using namespace plat::profile;
    auto file = ProfilePath(View(fileName), Encoding::Ansi);
    // A null section is caught before the read, and like an unknown section it gives an empty
    // list.
    auto lines = file && section ? ReadSectionLines(*file, Encoding::Ansi, section) : std::nullopt;
    return DeliverList(lines.value_or(std::vector<std::string>{}), buffer, size, FitAnsi);
}

UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue) {
    const plat::watch::Look look;
    // Only the file name is fixed; null arguments and defaults behave as in the private call.
    return GetPrivateProfileIntA(section, key, defaultValue, "win.ini");
}

DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) {
    const plat::watch::Look look;
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, "win.ini");
}

BOOL WINAPI WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
    const plat::watch::Look look;
    return WritePrivateProfileStringA(section, key, value, "win.ini");
}

}  // extern "C"
