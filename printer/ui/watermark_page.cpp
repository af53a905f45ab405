/*
 * Runs the watermark and overlay page and the dialog that edits one watermark. Create fills the
 * controls from the lists in the file and from the settings record, Command changes the shared
 * lists in memory, and KillActive writes the file and copies the chosen entries into the record.
 * Page and dialog meet in the shared state: RunDialog puts a working copy in its current item, the
 * dialog edits that copy, and the list takes it over only after an answer of 1. List box and combo
 * lines carry their entry index as data, because line numbers and entry indexes differ.
 */
#include "watermark_page.h"

#include <algorithm>

#include "controls_ids.h"
#include "forms/commdlg.h"
#include "win/gdi_dc.h"
#include "win/paths.h"

namespace ui {
namespace {

using render::CopyWideString;

// Four strings from here on, in the order of the style bits: 1150 plain, 1151 bold, 1152 italic,
// 1153 both.
constexpr int kStyleStrings = 1150;
constexpr int kDensityStrings = 1230;
// Runs parallel to the strings from kDensityStrings on: 1230 names 20 percent, 1234 names 100. A
// new value needs a new string at the same position.
constexpr WORD kDensities[] = {20, 40, 60, 80, 100};

// Equal up to the common terminating NUL; what lies behind it in the arrays is ignored. Two arrays
// that fill the whole width without a NUL are equal too.
bool Same(const WCHAR* a, const WCHAR* b, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// A "|" cannot stand in the list file: the edit drops it.
std::u16string WithoutSeparator(Controls& c, int id) {
    std::u16string text = c.Text(id);
    // Written back only when something was dropped, "A|B" becoming "AB". A change notice raised by
    // that write then finds nothing left to drop, so the exchange ends.
    if (!FitsWatermarkValue(text)) {
        std::erase(text, u'|');
        c.SetText(id, text);
    }
    return text;
}

bool Blank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\v' || ch == u'\f'; }

// The companion's string wins; the module's own is used where the companion has none.
std::u16string StyleText(PageEnv& env, UINT id) {
    std::u16string text = CompanionString(env.Companion(), id);
    return text.empty() ? ModuleString(env.Self(), id) : text;
}

}  // namespace

// Compares exactly the seven fields KillActive copies into the record, so an entry chosen there is
// found again by the next Create. Order() starts with entry 0, hence the start at 1. Among entries
// equal in all seven, the first in link order wins.
int FindWatermark(const WatermarkList& list, const render::WATERMARK_RECORD& mark) {
    if (mark.Name[0] == 0) return 0;
    const std::vector<int> order = list.Order();
    for (size_t n = 1; n < order.size() && static_cast<int>(n) < list.count; ++n) {
        const WATERMARK_ITEM& item = list.items[order[n]];
        if (Same(item.Name, mark.Name, 32) && Same(item.Text, mark.Text, 32) && Same(item.FaceName, mark.FaceName, 34) &&
            item.Density == mark.Density && item.PointSize == mark.PointSize && item.Style == mark.Style &&
            item.Angle == mark.Angle)
            return order[n];
    }
    return 0;
}

void WatermarkPage::Create() {
    DrawLogo(c_, env_);
    ReadWatermarkList(w_.list, file_);
    const int found = FindWatermark(w_.list, r_.priv.Watermark);
    c_.Clear(kWatermarkListBox);
    // The entry index goes in as the line's data; SelectedEntry reads it back from there. With
    // nothing found, the loop below selects the line whose data is 0, "(none)".
    for (int entry : w_.list.Order()) c_.Add(kWatermarkListBox, w_.list.items[entry].Name, entry);
    // The list box sorts its lines: the found entry's line is looked up once all are in.
    for (int line = 0; line < c_.Count(kWatermarkListBox); ++line)
        if (c_.Data(kWatermarkListBox, line) == found) c_.Select(kWatermarkListBox, line);
    w_.preview = found;
    SetEditing(found != 0);
    // The count includes entry 0, so adding ends at 19 watermarks besides "(none)".
    c_.Enable(kAddWatermark, w_.list.count < WatermarkList::kCapacity);
    DrawPicture();
    c_.SetChecked(kFirstPageOnly, r_.priv.MarkPages == 2);
    c_.SetChecked(kTextMode, r_.priv.MarkKind == 0);
    c_.SetChecked(kPictureMode, r_.priv.MarkKind != 0);

    ReadOverlayList(w_.overlays, file_);
    c_.Clear(kOverlayCombo);
    int select = 0;
    for (int i = 0; i < OverlayList::kCapacity; ++i) {
        const OVERLAY_ENTRY& e = w_.overlays.entries[i];
        if (e.InUse == 0) continue;
        const int line = c_.Add(kOverlayCombo, e.Name, i);
        if (select == 0 && line > 0 && Same(e.FullPath, r_.priv.OverlayPath, MAX_PATH)) select = line;
    }
    c_.Select(kOverlayCombo, select);
}

// Gives 0 for no selection, for data outside the list and for an entry not in use. The result can
// therefore index the list as it is, and callers take 0 as "no watermark".
int WatermarkPage::SelectedEntry() const {
    const int line = c_.Selected(kWatermarkListBox);
    const std::intptr_t entry = line >= 0 ? c_.Data(kWatermarkListBox, line) : 0;
    return entry > 0 && entry < WatermarkList::kCapacity && w_.list.items[entry].InUse != 0 ? static_cast<int>(entry)
                                                                                              : 0;
}

void WatermarkPage::SetEditing(bool on) {
    c_.Enable(kEditWatermark, on);
    c_.Enable(kRemoveWatermark, on);
}

void WatermarkPage::DrawPicture() { DrawPagePicture(c_, kWatermarkPicture, r_.dm.dmOrientation, r_.dm.dmScale, env_); }

// A notification of no interest returns at once; a break leads to env_.Changed() at the end. A new
// control must choose between the two.
void WatermarkPage::Command(int id, int code) {
    switch (id) {
        case kWatermarkListBox:
            if (code != LBN_SELCHANGE) return;
            w_.preview = SelectedEntry();
            SetEditing(w_.preview != 0);
            DrawPicture();
            break;
        case kAddWatermark:
        case kEditWatermark:
            if (code != BN_CLICKED) return;
            RunDialog(id == kAddWatermark);
            break;
        case kRemoveWatermark:
            if (code != BN_CLICKED) return;
            Remove();
            break;
        case kTextMode:
        case kPictureMode:
        // Nothing is stored here: the check marks stay in the controls until KillActive reads
        // them.
        case kFirstPageOnly:
            if (code != BN_CLICKED) return;
            break;
        case kOverlayCombo:
            if (code != CBN_SELCHANGE) return;
            break;
        case kSelectOverlay:
            if (code != BN_CLICKED) return;
            SelectOverlay();
            break;
        case kDeleteOverlay:
            if (code != BN_CLICKED) return;
            DeleteOverlay();
            break;
        default: return;
    }
    env_.Changed();
}

void WatermarkPage::RunDialog(bool add) {
    const int selected = SelectedEntry();
    if (!add && selected == 0) return;
    if (add) {
        // A new watermark starts with the settings of entry 0, so the copy also carries that
        // entry's name and link; the name is replaced by the dialog, the link below.
        w_.current = w_.list.items[0];
        CopyWideString(w_.current.Text, u"Watermark", 32);
    } else {
        w_.current = w_.list.items[selected];
    }
    w_.adding = add;
    if (env_.RunWatermarkDialog() != 1) return;
    if (add) {
        const int slot = w_.list.FreeSlot();
        if (slot < 0) return;
        // Taken before the new entry is linked, so that back() is the old tail. With 0 -> 3 -> 1
        // and free slot 2, entry 1 gets link 2 and entry 2 ends the list.
        const std::vector<int> order = w_.list.Order();
        WATERMARK_ITEM& item = w_.list.items[slot];
        item = w_.current;
        item.InUse = 1;
        item.Reserved1 = 0;
        // The copied link is that of entry 0. Kept, it would close a ring: with 0 -> 1 and new
        // slot 2, entry 2 would lead back to 1 and 1 to 2.
        item.Link = -1;
        w_.list.items[order.back()].Link = slot;
        const int line = c_.Add(kWatermarkListBox, item.Name, slot);
        c_.Select(kWatermarkListBox, line);
        w_.preview = slot;
        ++w_.list.count;
        if (w_.list.count >= WatermarkList::kCapacity) c_.Enable(kAddWatermark, false);
        // With an entry already selected the two buttons are enabled as they are.
        if (selected == 0) SetEditing(true);
    } else {
        WATERMARK_ITEM& item = w_.list.items[selected];
        // The entry keeps its place in the list whatever link the working copy holds. Its list box
        // line needs no change, since the dialog disables the name while editing.
        const LONG link = item.Link;
        item = w_.current;
        item.InUse = 1;
        item.Link = link;
    }
    DrawPicture();
}

void WatermarkPage::Remove() {
    const int entry = SelectedEntry();
    if (entry == 0) return;
    // Links run forward only, so the predecessor is found by a scan of all entries. If none points
    // at the entry, the list stays untouched.
    int before = -1;
    for (int i = 0; i < WatermarkList::kCapacity; ++i)
        if (w_.list.items[i].InUse != 0 && w_.list.items[i].Link == entry) before = i;
    if (before < 0) return;
    // Must come before the entry is cleared, which wipes its link. Removing 3 from 0 -> 3 -> 1
    // gives entry 0 the link 1.
    w_.list.items[before].Link = w_.list.items[entry].Link;
    w_.list.items[entry] = WATERMARK_ITEM{};
    // The cleared entry has link 0, which would mean entry 0; -1 is the mark for no successor.
    w_.list.items[entry].Link = -1;
    c_.Remove(kWatermarkListBox, c_.Selected(kWatermarkListBox));
    c_.Select(kWatermarkListBox, 0);
    const std::intptr_t first = c_.Data(kWatermarkListBox, 0);
    w_.preview = first > 0 && first < WatermarkList::kCapacity ? static_cast<int>(first) : 0;
    --w_.list.count;
    c_.Enable(kAddWatermark, true);
    SetEditing(false);
    DrawPicture();
}

void WatermarkPage::SelectOverlay() {
    WCHAR folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    WCHAR path[MAX_PATH] = {};
    WCHAR title[80] = {};
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = env_.Window();
    // Pairs of description and pattern, closed by an empty string: the literal's own terminating
    // NUL supplies the second of the two NULs at the end.
    request.lpstrFilter = u"BMP File\0*.BMP\0";
    request.lpstrFile = path;
    request.nMaxFile = MAX_PATH;
    request.lpstrFileTitle = title;
    request.nMaxFileTitle = 80;
    request.lpstrInitialDir = folder;
    request.Flags = OFN_LONGNAMES | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                    OFN_OVERWRITEPROMPT;
    if (!GetOpenFileNameW(&request)) return;
    // Looked up only after the user has chosen; with all nine entries taken the choice is dropped.
    const int slot = w_.overlays.FreeSlot();
    if (slot < 0) return;
    OVERLAY_ENTRY& e = w_.overlays.entries[slot];
    CopyWideString(e.FullPath, path, MAX_PATH);
    CopyWideString(e.Name, title, 80);
    e.InUse = 1;
    c_.Select(kOverlayCombo, c_.Add(kOverlayCombo, e.Name, slot));
}

void WatermarkPage::DeleteOverlay() {
    const int line = c_.Selected(kOverlayCombo);
    if (line <= 0) return;
    const std::intptr_t slot = c_.Data(kOverlayCombo, line);
    // Clearing InUse is enough to free the slot here; the file follows in KillActive.
    if (slot > 0 && slot < OverlayList::kCapacity) w_.overlays.entries[slot].InUse = 0;
    c_.Remove(kOverlayCombo, line);
    c_.Select(kOverlayCombo, line - 1);
}

int WatermarkPage::KillActive() {
    WriteWatermarkList(w_.list, file_);
    const WATERMARK_ITEM& item = w_.list.items[SelectedEntry()];
    render::WATERMARK_RECORD& mark = r_.priv.Watermark;
    // An empty name in the record is what makes FindWatermark answer 0. The remaining fields then
    // come from entry 0.
    const bool none = SelectedEntry() == 0;
    CopyWideString(mark.Name, none ? u"" : item.Name, 32);
    CopyWideString(mark.Text, none ? u"" : item.Text, 32);
    CopyWideString(mark.FaceName, item.FaceName, 34);
    mark.Density = item.Density;
    mark.PointSize = item.PointSize;
    mark.Style = item.Style;
    mark.Angle = item.Angle;
    WriteOverlayList(w_.overlays, file_);
    r_.priv.MarkPages = c_.Checked(kFirstPageOnly) ? 2 : 1;
    r_.priv.MarkKind = c_.Checked(kTextMode) ? 0 : 1;
    const int line = c_.Selected(kOverlayCombo);
    // The "none" line, no selection and an entry not in use all end in an empty overlay path.
    const std::intptr_t slot = line > 0 ? c_.Data(kOverlayCombo, line) : 0;
    const bool overlay = slot > 0 && slot < OverlayList::kCapacity && w_.overlays.entries[slot].InUse != 0;
    CopyWideString(r_.priv.OverlayPath, overlay ? w_.overlays.entries[slot].FullPath : u"", MAX_PATH);
    return 0;
}

namespace {

int CALLBACK CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
    // Returning 1 skips this font and goes on; 0 would end the whole enumeration.
    if ((type & TRUETYPE_FONTTYPE) == 0) return 1;
    auto* faces = reinterpret_cast<std::vector<std::pair<std::u16string, BYTE>>*>(data);
    const std::u16string name(font->lfFaceName);
    if (!name.empty() && FitsWatermarkValue(name)) faces->emplace_back(name, font->lfCharSet);
    return 1;
}

}  // namespace

std::vector<std::pair<std::u16string, BYTE>> WatermarkFaces() {
    std::vector<std::pair<std::u16string, BYTE>> faces;
    HDC screen = CreateCompatibleDC(nullptr);
    if (screen == nullptr) return faces;
    // Without a family name the enumeration reports one font of each family. The callback fills
    // the vector through the pointer passed as data.
    EnumFontFamiliesW(screen, nullptr, &CollectFace, reinterpret_cast<LPARAM>(&faces));
    DeleteDC(screen);
    return faces;
}

void WatermarkDialog::Create() {
    WATERMARK_ITEM& item = w_.current;
    // Leaves room for the NUL in the 32-character field.
    c_.SetLimit(kMarkNameEdit, 31);
    c_.SetText(kMarkNameEdit, w_.adding ? u"" : std::u16string(item.Name));
    c_.Enable(kMarkNameEdit, w_.adding);
    DrawPreview();
    c_.SetLimit(kMarkTextEdit, 31);
    c_.SetText(kMarkTextEdit, item.Text);
    c_.Clear(kFaceCombo);
    for (const auto& [name, charSet] : WatermarkFaces()) c_.Add(kFaceCombo, name, charSet);
    int face = 0;  // the item's face when the list has it (exact), else the first
    for (int i = 0; i < c_.Count(kFaceCombo); ++i)
        if (c_.ItemText(kFaceCombo, i) == item.FaceName) {
            face = i;
            break;
        }
    c_.Select(kFaceCombo, face);
    c_.Clear(kStyleCombo);
    for (int i = 0; i < 4; ++i) c_.Add(kStyleCombo, StyleText(env_, kStyleStrings + i), i);
    // Works because the lines stand in the order of the style bits; Command stores the line number
    // as the style in the same way.
    c_.Select(kStyleCombo, item.Style & 0x0F);
    c_.SetRange(kSizeSpin, 1, 288);
    c_.SetLimit(kSizeEdit, 3);
    c_.SetNumber(kSizeEdit, item.PointSize);
    c_.SetRange(kAngleSpin, 0, 360);
    c_.SetLimit(kAngleEdit, 3);
    c_.SetNumber(kAngleEdit, item.Angle);
    c_.Clear(kMarkDensityCombo);
    int density = 1;  // "Light" when no value matches; the item keeps its own
    for (int i = 0; i < 5; ++i) {
        c_.Add(kMarkDensityCombo, StyleText(env_, kDensityStrings + i), kDensities[i]);
        if (kDensities[i] == item.Density) density = i;
    }
    c_.Select(kMarkDensityCombo, density);
}

void WatermarkDialog::DrawPreview() { DrawPagePicture(c_, kMarkPreview, orientation_, scale_, env_, &w_.current); }

// Choices go straight into the working copy, and a break redraws the preview from it. The name
// returns early because the preview shows the text, not the name. Cancel needs no undo, since
// RunDialog then leaves the list alone.
WatermarkDialog::Answer WatermarkDialog::Command(int id, int code) {
    WATERMARK_ITEM& item = w_.current;
    switch (id) {
        case kMarkNameEdit:
            if (code == EN_CHANGE) WithoutSeparator(c_, kMarkNameEdit);
            return kStay;
        case kMarkTextEdit: {
            if (code != EN_CHANGE) return kStay;
            const std::u16string text = WithoutSeparator(c_, kMarkTextEdit);
            CopyWideString(item.Text, text.c_str(), 32);
            break;
        }
        case kFaceCombo: {
            if (code != CBN_SELCHANGE) return kStay;
            const int line = c_.Selected(kFaceCombo);
            if (line < 0) return kStay;
            CopyWideString(item.FaceName, c_.ItemText(kFaceCombo, line).c_str(), 34);
            break;
        }
        case kStyleCombo: {
            if (code != CBN_SELCHANGE) return kStay;
            const int line = c_.Selected(kStyleCombo);
            if (line < 0) return kStay;
            item.Style = static_cast<WORD>(line);
            break;
        }
        case kSizeEdit:
            if (code != EN_CHANGE) return kStay;
            item.PointSize = static_cast<WORD>(ClampedEdit(c_, kSizeEdit, 1, 288));
            break;
        case kAngleEdit:
            if (code != EN_CHANGE) return kStay;
            item.Angle = static_cast<WORD>(ClampedEdit(c_, kAngleEdit, 0, 360));
            break;
        case kMarkDensityCombo: {
            if (code != CBN_SELCHANGE) return kStay;
            const int line = c_.Selected(kMarkDensityCombo);
            if (line < 0) return kStay;
            item.Density = static_cast<WORD>(c_.Data(kMarkDensityCombo, line));
            break;
        }
        case kWatermarkOk: {
            const std::u16string name = WithoutSeparator(c_, kMarkNameEdit).substr(0, 31);
            // An empty name would read as "no watermark" in the record, so the dialog stays open;
            // a name starting with a blank is refused as well.
            if (name.empty() || Blank(name[0])) {
                c_.Focus(kMarkNameEdit);
                return kStay;
            }
            // The name goes into the item: an added entry needs it.
            CopyWideString(item.Name, name.c_str(), 32);
            return kEndOk;
        }
        case kWatermarkCancel: return kEndCancel;
        default: return kStay;
    }
    DrawPreview();
    return kStay;
}

}  // namespace ui
