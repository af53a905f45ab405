// The profile calls with UTF-16 texts, converted to UTF-8 at their edge.
#include "host/file_watch.h"
#include "profile_store.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/profile.h"

namespace {

using plat::profile::Encoding;

// Keeps null apart from an empty string: a null section or key asks for a list or a deletion,
// while "" is an ordinary name.
std::optional<std::string> Opt(LPCWSTR s) {
    return s ? std::optional<std::string>(plat::WideToUtf8(s)) : std::nullopt;
}

// Cuts before a lone high surrogate, so a pair is never split.
size_t FitWide(const std::u16string& text, size_t max) {
    // For the pair D83D DE00 and max 1, the last unit kept would be D83D, so the result is 0. When
    // the whole text fits there is no cut and nothing to check.
    if (max > 0 && max < text.size() && text[max - 1] >= 0xD800 && text[max - 1] <= 0xDBFF) return max - 1;
    return max;
}

std::vector<std::u16string> Widen(const std::vector<std::string>& items) {
    std::vector<std::u16string> out;
    for (const std::string& item : items) out.push_back(plat::Utf8ToWide(item));
    return out;
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                                      LPCWSTR fileName) {
    const plat::watch::Look look;
    using namespace plat::profile;
    auto file = ProfilePath(Opt(fileName), Encoding::Utf8);
    // The section is tested first, so a null section lists the section names whatever the key is.
    if (section == nullptr) {
        auto names = file ? ReadSectionNames(*file, Encoding::Utf8) : std::vector<std::string>{};
        return DeliverList(Widen(names), buffer, size, FitWide);
    }
    if (key == nullptr) {
        auto names = file ? ReadKeyNames(*file, Encoding::Utf8, *Opt(section)) : std::nullopt;
        return DeliverList(Widen(names.value_or(std::vector<std::string>{})), buffer, size, FitWide);
    }
    auto value = file ? ReadValue(*file, Encoding::Utf8, *Opt(section), *Opt(key)) : std::nullopt;
    std::u16string text;
    if (value) {
        text = plat::Utf8ToWide(*value);
    } else if (defaultValue != nullptr) {
        // Used only when the key is missing; a key with an empty value delivers an empty text.
        // Trailing blanks are cut from the default, leading ones stay.
        text = defaultValue;
        while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
    }
    return DeliverText(text, buffer, size, FitWide);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    const plat::watch::Look look;
    return plat::profile::ReadInt(Opt(fileName), Encoding::Utf8, Opt(section), Opt(key), defaultValue);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    const plat::watch::Look look;
    // Answered before WriteKeys, which would refuse the null section with ERROR_INVALID_PARAMETER.
    // A null section with a key or a value still gets that error.
    if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
    const plat::ProfileKeyW entry{section, key, value};
    return plat::WritePrivateProfileKeysW(std::span(&entry, 1), fileName);
}

}  // extern "C"

namespace plat {

BOOL WritePrivateProfileKeysW(std::span<const ProfileKeyW> keys, LPCWSTR fileName) {
    const watch::Look look;
    // Opt also serves as the text converter, so a null key or value arrives as an absent one and
    // means deletion.
    return profile::WriteKeys(keys, Opt(fileName), Encoding::Utf8, Opt);
}

}  // namespace plat
