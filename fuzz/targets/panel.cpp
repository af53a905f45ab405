// The panel program's reading of its settings file and of the device's
// display information: VELTO.INI of any bytes with the display's entry
// count and entry size as the device reports them, made into the list the
// display shows (its size is the header plus count x entry size, the count
// never more than the display holds), its checksum and header; and rc.ini
// of any bytes read for the program's texts.
//
// Input: the display's MaxEntries and EntrySize bytes, a length-prefixed
// rc.ini (two bytes of length), then VELTO.INI.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app_list_build.h"
#include "destinations/settings_file.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "rc_texts.h"

namespace {

void Put(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path c = [] {
        std::filesystem::create_directories(fuzz::TheRoot() / "c" / "velto");
        return fuzz::TheRoot() / "c";
    }();
    fuzz::Input in(data, size);
    const fuzz::ForgetParsedProfilesAtEnd forget;
    LCD_INFO display{};
    display.MaxEntries = in.U8();
    display.EntrySize = in.U8();
    Put(c / "velto" / "rc.ini", in.Bytes(in.U16()));
    Put(c / "VELTO.INI", in.Bytes(in.remaining()));

    const velto::RcTexts texts("C:\\velto\\VELTO");
    for (int id : {0, 1, 610950, 99999}) texts.LoadRcString(id);

    const destinations::SettingsFile settings("c:\\VELTO.INI");
    velto::AppList list = velto::BuildLcdAppList(settings, display, 0x1234);
    if (list.count > display.MaxEntries || list.bytes.size() < 8 ||
        list.bytes.size() != 8 + std::size_t{list.count} * display.EntrySize)
        __builtin_trap();
    velto::WriteAppListHeader(list, velto::AppListChecksum(list));
    return 0;
}
