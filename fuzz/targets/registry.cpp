// The registry files as every process reads them: any bytes as
// registry.reg and registry.readonly, then the public calls a program makes
// (walk the keys, read values, write one). A file that cannot be read must
// refuse the write and keep its bytes; a write that succeeds must read back.
//
// Input: one flags byte, a length-prefixed registry.readonly (two bytes of
// length), a length-prefixed list of value names ('\n' between them), then
// the rest as registry.reg.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_root.h"
#include "win/registry.h"

namespace {

int g_keysSeen = 0;

void QueryValues(HKEY key, const std::vector<std::string>& names, DWORD bufferSize) {
    for (const auto& name : names) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
        // Exactly the size the caller chose; the answer must stay inside it.
        // One spare byte keeps the buffer from being null at size 0, which
        // would ask for the size alone.
        std::vector<BYTE> data(bufferSize + 1);
        DWORD got = bufferSize;
        const LONG r = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &got);
        if (r == ERROR_SUCCESS && got > bufferSize) __builtin_trap();
    }
}

void Walk(HKEY key, int depth, const std::vector<std::string>& names, DWORD bufferSize) {
    QueryValues(key, names, bufferSize);
    if (depth >= 12) return;
    for (DWORD i = 0; i < 64 && g_keysSeen < 400; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (nameSize >= sizeof name || name[nameSize] != 0) __builtin_trap();
        ++g_keysSeen;
        plat::ScopedKey sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub.handle) == ERROR_SUCCESS) Walk(sub.handle, depth + 1, names, bufferSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& root = fuzz::TheRoot();
    fuzz::Input in(data, size);
    const std::uint8_t flags = in.U8();
    auto readOnly = in.Piece(true);
    const std::string nameList = in.Text(in.U8());
    const std::string reg = in.Rest();

    std::vector<std::string> names{""};
    for (size_t start = 0; start <= nameList.size() && names.size() < 16;) {
        size_t end = nameList.find('\n', start);
        if (end == std::string::npos) end = nameList.size();
        names.push_back(nameList.substr(start, end - start));
        start = end + 1;
    }

    fuzz::PutFile(root / "registry.reg", reg);
    static const std::filesystem::path readOnlyFile = root / "registry.readonly";
    fuzz::PutFile(readOnlyFile, std::string_view(reinterpret_cast<const char*>(readOnly.data()), readOnly.size()));

    g_keysSeen = 0;
    const DWORD bufferSize = flags >> 2;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) Walk(hive, 0, names, bufferSize);

    if (flags & 1) {
        // A write: either it succeeds and reads back, or it fails and the
        // file holds exactly the bytes it held.
        const std::string before = fuzz::GetFile(root / "registry.reg");
        plat::ScopedKey key;
        const std::string subKey = "Software\\" + names.back();
        LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key.handle, nullptr);
        if (r != ERROR_SUCCESS && fuzz::GetFile(root / "registry.reg") != before) __builtin_trap();
        if (r == ERROR_SUCCESS) {
            const std::string beforeSet = fuzz::GetFile(root / "registry.reg");
            const char value[] = "fuzz value";
            r = RegSetValueExA(key.handle, names[1 % names.size()].c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value), sizeof value);
            if (r == ERROR_SUCCESS) {
                char back[64] = {};
                DWORD backSize = sizeof back, type = 0;
                if (RegQueryValueExA(key.handle, names[1 % names.size()].c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(back), &backSize) != ERROR_SUCCESS ||
                    type != REG_SZ || std::memcmp(back, value, sizeof value) != 0)
                    __builtin_trap();
            } else if (fuzz::GetFile(root / "registry.reg") != beforeSet) {
                __builtin_trap();
            }
        }
    }
    // The process keeps the tree of the file it read last, and the entries
    // of the read-only list it read last. Left at this input's, the next
    // input would free a tree and a list of other sizes, which libFuzzer
    // counts as memory not given back (it then runs that input again and
    // scans the heap); an empty registry read last keeps the same tree
    // between inputs, and a missing read-only list (asked for by a key
    // opened) keeps no entries.
    fuzz::PutFile(root / "registry.reg", "");
    ::unlink(readOnlyFile.c_str());
    DWORD size0 = 0;
    (void)RegQueryValueExA(HKEY_LOCAL_MACHINE, "", nullptr, nullptr, nullptr, &size0);
    {
        plat::ScopedKey hive;
        (void)RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &hive.handle);
    }
    return 0;
}
