// The watermark page's reading of xyzwm.ini, of any bytes, as the page uses
// it: both lists read at creation, the record's watermark looked up among
// them (it is one of the file's own entries, or none), the list box and the
// overlay box filled, then the user's choices (lines chosen, entries
// removed, overlays chosen and deleted, the dialog cancelled) and the page
// left, which writes both lists back. What the page shows stays within the
// lists: one line per entry in use, every line's entry in range.
//
// Input: the entry the record's watermark copies, a count of user steps and
// the steps (a kind and a line each), then the file.
//
// With MFP_FUZZ_WRITE_SEEDS=<folder> the target writes its seed corpus (files
// the lists' own writers made) and exits.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "controls_ids.h"
#include "fake_controls.h"
#include "fuzz_input.h"
#include "fuzz_root.h"
#include "parsed_profiles.h"
#include "watermark_page.h"

namespace {

using namespace ui;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

const std::set<int> kPageIds = {kFirstPageOnly, kWatermarkListBox, kWatermarkPicture, kAddWatermark,  kEditWatermark,
                                kRemoveWatermark, kTextMode,       kPictureMode,      kOverlayCombo,   kSelectOverlay,
                                kDeleteOverlay,   kLogoControl};

void CheckShown(const uitest::FakeControls& c, const ui::WatermarkState& w) {
    const auto& lines = c.c.at(kWatermarkListBox).items;
    Check(static_cast<int>(lines.size()) == w.list.count);
    for (const auto& [text, entry] : lines) Check(entry >= 0 && entry < ui::WatermarkList::kCapacity);
    for (const auto& [text, entry] : c.c.at(kOverlayCombo).items)
        Check(entry >= 0 && entry < ui::OverlayList::kCapacity);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("MFP_FUZZ_WRITE_SEEDS");
    if (!folder) return 0;
    const std::filesystem::path dir(folder);
    fuzz::TheRoot();
    const std::u16string file = ui::WatermarkListFile();
    const auto host = fuzz::TheRoot() / "c" / "windows" / "system32" / "xyzwm.ini";
    ui::WatermarkList list;
    const char16_t* names[] = {u"Draft", u"Confidential", u"Kopie \u00e4"};
    int previous = 0;
    for (int i = 1; i <= 3; ++i) {
        ui::WATERMARK_ITEM& item = list.items[i];
        item = ui::NoWatermark();
        item.InUse = 1;
        render::CopyWideString(item.Name, names[i - 1], 32);
        render::CopyWideString(item.Text, names[i - 1], 32);
        render::CopyWideString(item.FaceName, u"Arial", 34);
        item.Density = 25, item.PointSize = static_cast<WORD>(36 * i), item.Mode = 3, item.Angle = 45;
        list.items[previous].Link = i;
        item.Link = -1;
        previous = i;
    }
    list.count = 4;
    ui::OverlayList overlays;
    for (int i = 1; i <= 2; ++i) {
        overlays.entries[i].InUse = 1;
        render::CopyWideString(overlays.entries[i].Name, i == 1 ? u"Letterhead" : u"Form", 80);
        render::CopyWideString(overlays.entries[i].FullPath, i == 1 ? u"C:\\forms\\head.bmp" : u"C:\\form.bmp", 260);
    }
    std::error_code ec;
    std::filesystem::remove(host, ec);
    if (!ui::WriteWatermarkList(list, file) || !ui::WriteOverlayList(overlays, file)) std::abort();
    const std::string bytes = fuzz::GetFile(host);
    // Choose line 2 and remove it, choose an overlay, open the dialog.
    fuzz::PutFile(dir / "three_marks_remove_one", std::string("\2\4\0\2\1\2\3\1\2\0", 10) + bytes);
    fuzz::PutFile(dir / "record_names_none", std::string("\0\2\4\1\4\2", 6) + bytes);
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::u16string file = [] {
        fuzz::TheRoot();
        return ui::WatermarkListFile();
    }();
    const fuzz::ForgetParsedProfilesAtEnd forget;
    fuzz::Input in(data, size);
    const std::uint8_t markEntry = in.U8();
    std::vector<std::pair<std::uint8_t, std::uint8_t>> steps;
    for (std::uint8_t n = in.U8() % 16; n > 0; --n) steps.push_back({in.U8(), in.U8()});
    fuzz::PutFile(fuzz::TheRoot() / "c" / "windows" / "system32" / "xyzwm.ini", in.Rest());

    render::SettingsRecord r{};
    render::SetDefaultDevmode(&r, u"TESSARO ZR640");
    {
        // The record names one of the file's own entries, as after an
        // earlier visit of the page.
        ui::WatermarkList list;
        ui::ReadWatermarkList(list, file);
        const ui::WATERMARK_ITEM& item = list.items[markEntry % ui::WatermarkList::kCapacity];
        render::CopyWideString(r.priv.Watermark.Name, item.Name, 32);
        render::CopyWideString(r.priv.Watermark.Text, item.Text, 32);
        render::CopyWideString(r.priv.Watermark.FaceName, item.FaceName, 34);
        r.priv.Watermark.Density = item.Density;
        r.priv.Watermark.PointSize = item.PointSize;
        r.priv.Watermark.Style = item.Style;
        r.priv.Watermark.Angle = item.Angle;
    }
    uitest::FakeControls c{kPageIds};
    uitest::FakeEnv env;
    ui::WatermarkState w;
    ui::WatermarkPage page{c, r, env, w, file};
    page.Create();
    CheckShown(c, w);
    for (const auto& [kind, line] : steps) {
        switch (kind % 5) {
        case 0:
        case 1: {
            const int lines = c.Count(kWatermarkListBox);
            c.Select(kWatermarkListBox, lines == 0 ? -1 : line % lines);
            page.Command(kWatermarkListBox, LBN_SELCHANGE);
            if (kind % 5 == 1) page.Command(kRemoveWatermark, BN_CLICKED);
            break;
        }
        case 2: page.Command(kEditWatermark, BN_CLICKED); break;
        default: {
            const int lines = c.Count(kOverlayCombo);
            c.Select(kOverlayCombo, lines == 0 ? -1 : line % lines);
            page.Command(kOverlayCombo, CBN_SELCHANGE);
            if (kind % 5 == 4) page.Command(kDeleteOverlay, BN_CLICKED);
            break;
        }
        }
        CheckShown(c, w);
    }
    page.KillActive();
    return 0;
}
