#include "app_list_build.h"

#include <algorithm>

#include "app_list_crc.h"
#include "win/codepage.h"

namespace velto {

namespace {

void PutBigDword(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

std::string DefaultFName(int index) {
    switch (index) {
        case 0: return "Image|0";
        case 1: return "Email|1";
        case 2: return "Paint|2";
        default: return "";
    }
}

}  // namespace

std::vector<BYTE> AppListEntry(const std::string& name, std::size_t entrySize) {
    // Cut to what the entry holds, so that a narrow entry ends before a
    // two-byte character it cannot hold whole rather than on its lead byte.
    std::string padded = name.substr(0, plat::FitAnsiBytes(name, std::min(entrySize, kAppNameChars)));
    padded.resize(kAppNameChars, ' ');
    std::vector<BYTE> entry(entrySize, 0);
    std::copy_n(padded.begin(), std::min(entrySize, padded.size()), entry.begin());
    return entry;
}

AppList BuildLcdAppList(const destinations::SettingsFile& settings, const LCD_INFO& display,
                        DWORD previousChecksum) {
    const int entries = std::max(0, settings.ReadInteger("ApInfo", "ApNumber", 3));
    // A default no FName can equal: a missing entry 3 is not the document application.
    const bool documentLeads = settings.ReadString("3", "FName", "|") == kDocumentAppFName;

    AppList list;
    list.count = static_cast<DWORD>(std::min(entries, int{display.MaxEntries}));
    const std::size_t entrySize = display.EntrySize;
    list.bytes.assign(8, 0);
    PutBigDword(list.bytes.data(), previousChecksum);
    PutBigDword(list.bytes.data() + 4, list.count);

    std::vector<int> order;
    if (documentLeads) order = {3, 0, 1, 2};
    // The file's count only bounds the list; the display's count bounds the
    // work, so a count of millions costs nothing.
    for (int i = documentLeads ? 4 : 0; i < entries && order.size() < list.count; ++i) order.push_back(i);
    order.resize(list.count);

    for (int index : order) {
        const std::string key = std::to_string(index);
        // The name is the FName before its "|" (the whole text without one).
        const std::string fName = settings.ReadString(key, "FName", DefaultFName(index));
        const std::vector<BYTE> entry = AppListEntry(std::string(plat::AnsiTextBefore(fName, '|')), entrySize);
        list.bytes.insert(list.bytes.end(), entry.begin(), entry.end());
    }
    return list;
}

DWORD AppListChecksum(const AppList& list) {
    return Crc16(list.bytes.data() + 4, static_cast<int>(list.bytes.size() - 4));
}

void WriteAppListHeader(AppList& list, DWORD checksum) {
    PutBigDword(list.bytes.data(), checksum);
    PutBigDword(list.bytes.data() + 4, list.count);
}

}  // namespace velto
