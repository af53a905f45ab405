// Stand-in for the printer driver's companion resource library DV47K2RC:
// the display strings the driver and its settings pages look up by id
// (paper names 1202-1223, media 1180-1183, tray 1131, settings name 1235).
// Its string table is answered through the export LoadResourceString.
#include <algorithm>
#include <map>
#include <string>

#include "win/types.h"

namespace {

const std::map<UINT, std::u16string>& Strings() {
    static const std::map<UINT, std::u16string> table = {
        {1131, u"Multi-purpose tray"},
        {1180, u"Plain paper"},
        {1181, u"Thick coated paper"},
        {1182, u"Transparency"},
        {1183, u"Envelope"},
        {1202, u"Letter"},
        {1203, u"A4"},
        {1204, u"Legal"},
        {1205, u"A5"},
        {1206, u"B5 (JIS)"},
        {1211, u"Japanese postcard"},
        {1218, u"Executive"},
        {1220, u"Monarch envelope"},
        {1221, u"DL envelope"},
        {1222, u"C5 envelope"},
        {1223, u"#10 envelope"},
        {1235, u"Printer Default"},
    };
    return table;
}

}  // namespace

// Copies string `id` into the buffer (at most capacity - 1 units, terminated)
// and returns its length; 0 when the id is unknown.
extern "C" __attribute__((visibility("default"))) int WINAPI LoadResourceString(UINT id, WCHAR* buffer,
                                                                                int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    buffer[0] = 0;
    auto it = Strings().find(id);
    if (it == Strings().end()) return 0;
    const size_t n = std::min(it->second.size(), static_cast<size_t>(capacity - 1));
    it->second.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}
