// The settings pages' list file xyzwm.ini, which every user of the machine
// can write: any bytes as the file. The lists read from it keep their
// bounds (a count of 1 to 20 that the links agree with, fields inside their
// ranges, terminated texts), and what is written from them reads back as
// the same lists.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "watermark_list.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

template <size_t N>
bool Terminated(const WCHAR (&text)[N]) {
    return std::char_traits<char16_t>::find(text, N, 0) != nullptr;
}

void CheckLists(const ui::WatermarkList& list, const ui::OverlayList& overlays) {
    Check(list.count >= 1 && list.count <= ui::WatermarkList::kCapacity);
    Check(static_cast<int>(list.Order().size()) == list.count);
    for (const ui::WATERMARK_ITEM& item : list.items) {
        Check(Terminated(item.Name) && Terminated(item.Text) && Terminated(item.FaceName));
        if (item.InUse == 0) continue;
        Check(item.PointSize >= 1 && item.PointSize <= 288);
        Check(item.Angle <= 360);
        Check(item.Reserved3 >= -10 && item.Reserved3 <= 10 && item.Reserved4 >= -10 && item.Reserved4 <= 10);
    }
    for (const ui::OVERLAY_ENTRY& e : overlays.entries) Check(Terminated(e.Name) && Terminated(e.FullPath));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path host = fuzz::RootFile("c/windows/system32/xyzwm.ini");
    const fuzz::ForgetParsedProfilesAtEnd forget;
    fuzz::PutFile(host, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::u16string file = ui::WatermarkListFile();
    ui::WatermarkList list;
    ui::OverlayList overlays;
    ui::ReadWatermarkList(list, file);
    ui::ReadOverlayList(overlays, file);
    CheckLists(list, overlays);

    // Written into a file of its own (UTF-16, so no character is lost) and
    // read again: the same entries in the same order.
    std::filesystem::remove(host);
    if (!ui::WriteWatermarkList(list, file) || !ui::WriteOverlayList(overlays, file)) return 0;
    ui::WatermarkList again;
    ui::OverlayList overlaysAgain;
    ui::ReadWatermarkList(again, file);
    ui::ReadOverlayList(overlaysAgain, file);
    CheckLists(again, overlaysAgain);
    Check(again.count == list.count);
    const auto order = list.Order(), orderAgain = again.Order();
    for (size_t n = 1; n < order.size(); ++n) {
        const ui::WATERMARK_ITEM& a = list.items[order[n]];
        const ui::WATERMARK_ITEM& b = again.items[orderAgain[n]];
        Check(std::char_traits<char16_t>::compare(a.Text, b.Text, 32) == 0);
        Check(std::char_traits<char16_t>::compare(a.FaceName, b.FaceName, 34) == 0);
        Check(a.Density == b.Density && a.PointSize == b.PointSize && a.Style == b.Style && a.Mode == b.Mode &&
              a.Angle == b.Angle && a.Reserved3 == b.Reserved3 && a.Reserved4 == b.Reserved4);
    }
    return 0;
}
