// Profile (INI) files, narrow and UTF-16, with the code-page conversions of
// the root's code page, and the root's own settings file platform.conf.
// Any bytes as the INI file and as platform.conf, then the calls programs
// make: section names, sections, values and numbers into buffers of the
// size the input chooses, a write, and reading the written value back. A
// refused write must leave the file's bytes as they were.
//
// Input: a flags byte, a buffer size byte, a length-prefixed platform.conf,
// a length-prefixed list of names ('\n' between them: sections and keys),
// then the rest as the INI file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "win/profile.h"
#include "win/root.h"

namespace {

constexpr const char* kCodePages[] = {"950", "932", "936", "949", "1252", "65001", "0", "x"};

std::u16string Widen(const std::string& s) {
    // Bytes as units: enough to reach every wide path with names of the input.
    return std::u16string(s.begin(), s.end());
}

void CheckCut(DWORD result, DWORD size) {
    if (size != 0 && result >= size) __builtin_trap();
}

void Narrow(const std::vector<std::string>& names, DWORD size, bool write, const char* file) {
    std::vector<char> buffer(size ? size : 1);
    CheckCut(GetPrivateProfileSectionNamesA(buffer.data(), size, file), size);
    for (const auto& section : names) {
        CheckCut(GetPrivateProfileSectionA(section.c_str(), buffer.data(), size, file), size);
        CheckCut(GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), size, file), size);
        for (const auto& key : names) {
            CheckCut(GetPrivateProfileStringA(section.c_str(), key.c_str(), "default", buffer.data(), size, file), size);
            (void)GetPrivateProfileIntA(section.c_str(), key.c_str(), -1, file);
        }
    }
    if (!write) return;
    const std::string section = names.front(), key = names.back();
    const std::string before = fuzz::GetFile(fuzz::TheRoot() / "c" / "fuzz.ini");
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), "written", file)) {
        if (fuzz::GetFile(fuzz::TheRoot() / "c" / "fuzz.ini") != before) __builtin_trap();
        return;
    }
    (void)WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file);
}

void Wide(const std::vector<std::string>& names, DWORD size, bool write, const char16_t* file) {
    std::vector<char16_t> buffer(size ? size : 1);
    for (const auto& s : names) {
        const std::u16string section = Widen(s);
        CheckCut(GetPrivateProfileStringW(section.c_str(), nullptr, u"", buffer.data(), size, file), size);
        for (const auto& k : names) {
            const std::u16string key = Widen(k);
            CheckCut(GetPrivateProfileStringW(section.c_str(), key.c_str(), u"d", buffer.data(), size, file), size);
            (void)GetPrivateProfileIntW(section.c_str(), key.c_str(), 7, file);
        }
    }
    if (!write) return;
    const std::u16string section = Widen(names.front()), key = Widen(names.back());
    const std::string before = fuzz::GetFile(fuzz::TheRoot() / "c" / "fuzz.ini");
    if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), u"written \u4e2d", file) &&
        fuzz::GetFile(fuzz::TheRoot() / "c" / "fuzz.ini") != before)
        __builtin_trap();
}

// The process keeps the content of platform.conf read last. Left at this
// input's content, the next input would free a string of another size (held
// in place or on the heap), which libFuzzer counts as memory not given back
// (it then runs that input again and scans the heap); the same settings read
// last after every input keep the same memory between inputs. Their text is
// longer than a string keeps in place, so the next input frees at least as
// many blocks as its own content takes.
struct SettingsReadLast {
    SettingsReadLast() = default;
    SettingsReadLast(const SettingsReadLast&) = delete;
    SettingsReadLast& operator=(const SettingsReadLast&) = delete;
    ~SettingsReadLast() {
        fuzz::PutFileInPlace(fuzz::TheRoot() / "platform.conf", "codepage=1252\nuser=between inputs\n");
        (void)plat::RootSetting("codepage", "");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& root = fuzz::TheRoot();
    const fuzz::ForgetParsedProfilesAtEnd forget;
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.U8();
    const DWORD bufferSize = in.U8();
    const std::string conf = in.Text(in.U8());
    const std::string nameList = in.Text(in.U8());
    const std::string ini = in.Rest();

    std::vector<std::string> names;
    for (size_t start = 0; start <= nameList.size() && names.size() < 4;) {
        size_t end = nameList.find('\n', start);
        if (end == std::string::npos) end = nameList.size();
        names.push_back(nameList.substr(start, end - start));
        start = end + 1;
    }

    fuzz::PutFileInPlace(root / "platform.conf", std::string("codepage=") + kCodePages[flags & 7] + "\n" + conf);
    fuzz::PutFileInPlace(root / "c" / "fuzz.ini", ini);
    const SettingsReadLast settingsLast;

    // platform.conf: every setting read as programs read them, one changed.
    for (const char* key : {"codepage", "version", "country", "user", "disk.free", "device.timeout_ms"}) {
        (void)plat::RootSetting(key, "fallback");
        (void)plat::RootSettingInt(key, -1);
    }
    if (flags & 0x40) {
        const std::string key = names.front().empty() ? "user" : names.front();
        if (key.find_first_of("=\n") == std::string::npos && plat::SetRootSetting(key, "set") &&
            key.find_first_not_of(" \t\r") != std::string::npos && key.front() != ' ' && key.back() != ' ' &&
            key.back() != '\t' && key.back() != '\r' && key.front() != '\t' && key.front() != '\r' &&
            plat::RootSetting(key) != "set")
            __builtin_trap();
    }

    const bool write = (flags & 0x10) != 0;
    if (flags & 0x20)
        Wide(names, bufferSize, write, u"C:\\fuzz.ini");
    else
        Narrow(names, bufferSize, write, "C:\\fuzz.ini");
    return 0;
}
