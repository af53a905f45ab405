/*
 * Edits pages per sheet, poster, booklet, border, page order and scale. Combo items carry the
 * record values as data, so Fill and SelectedData translate between record and selection. The
 * scale lives in an edit and a scroll bar, and changes to either end in ScaleEdited, which redraws
 * the page picture. KillActive writes the controls to the record first and then refuses
 * combinations that exclude each other.
 */
#include <algorithm>

#include "controls_ids.h"
#include "pages.h"

namespace ui {
namespace {

// Zero cannot be a real page count, so it never collides with the other values of that list.
constexpr int kPosterData = 0;  // the poster entry of the pages-per-sheet list
constexpr int kMinScale = 25;
constexpr int kMaxScale = 400;

struct Entry {
    UINT nameId;
    int value;
};
constexpr Entry kPages[] = {{1193, 1}, {1194, 2}, {1195, 4}, {1196, 9}, {1161, kPosterData}};
constexpr Entry kBorders[] = {{1227, 0}, {1228, 1}, {1229, 2}};
constexpr Entry kOrders[] = {{1197, 1}, {1198, 2}, {1199, 3}, {1200, 4}};

// A value missing from the table selects the first entry: 6 pages per sheet shows as 1. The index
// assumes that Add keeps the table's order.
void Fill(Controls& c, int id, const Entry* entries, size_t n, HMODULE module, int select) {
    c.Clear(id);
    int index = 0;
    for (size_t i = 0; i < n; ++i) {
        c.Add(id, ModuleString(module, entries[i].nameId), entries[i].value);
        if (entries[i].value == select) index = static_cast<int>(i);
    }
    c.Select(id, index);
}

int SelectedData(const Controls& c, int id, int fallback) {
    const int i = c.Selected(id);
    return i >= 0 ? static_cast<int>(c.Data(id, i)) : fallback;
}

// Rewrites the scale edit on a change: above the maximum it becomes the
// maximum, and a number typed with a leading "0" loses it.
void TidyNumberEdit(Controls& c, int id, int maximum) {
    bool ok = false;
    // No minimum here, since typing 100 passes through 1 and 10, both below 25.
    const int n = c.Number(id, &ok);
    const std::u16string text = c.Text(id);
    if (ok && n > maximum) c.SetNumber(id, maximum);
    else if (text.size() >= 2 && text[0] == u'0') c.SetNumber(id, n);
}

}  // namespace

void OptionsPage::Create() {
    // An out-of-range scale shows as 100 rather than as the nearer bound: 500 becomes 100, not
    // 400.
    const int scale = r_.dm.dmScale >= kMinScale && r_.dm.dmScale <= kMaxScale ? r_.dm.dmScale : 100;
    DrawPagePicture(c_, kOptionsPicture, r_.dm.dmOrientation, scale, env_);
    // Poster takes precedence over the page count, because KillActive stores a poster with
    // PagesPerSheet 1.
    Fill(c_, kPagesCombo, kPages, std::size(kPages), env_.Self(), r_.priv.Poster == 1 ? kPosterData : r_.priv.PagesPerSheet);
    Fill(c_, kBorderCombo, kBorders, std::size(kBorders), env_.Self(), r_.priv.Border);
    Fill(c_, kOrderCombo, kOrders, std::size(kOrders), env_.Self(), r_.priv.NupOrder);
    c_.SetChecked(kBookletBox, r_.priv.Booklet != 0);
    c_.SetLimit(kScaleEdit, 3);
    c_.SetRange(kScaleBar, kMinScale, kMaxScale);
    c_.SetNumber(kScaleEdit, scale);
    c_.SetPosition(kScaleBar, scale);
    ApplyEnablingRules();
    DrawLogo(c_, env_);
}

// Disabling a combo does not reset it. KillActive still reads its selection, so booklet with 2
// pages per sheet is refused there.
void OptionsPage::ApplyEnablingRules() {
    if (c_.Checked(kBookletBox)) {
        c_.Enable(kPagesCombo, false);
        c_.Enable(kOrderCombo, false);
        c_.Enable(kBorderCombo, true);
        return;
    }
    c_.Enable(kPagesCombo, true);
    const int pages = SelectedData(c_, kPagesCombo, 1);
    // A single page and a poster leave border and order disabled.
    const bool multi = pages == 2 || pages == 4 || pages == 9;
    c_.Enable(kBorderCombo, multi);
    c_.Enable(kOrderCombo, multi);
}

// Takes the orientation from the page picture drawn last, not from the record, which gets the
// layout page's choice only when that page is left.
void OptionsPage::ScaleEdited() {
    DrawPagePicture(c_, kOptionsPicture, RememberedPagePicture() == kLandscapePicture ? 2 : 1, c_.Number(kScaleEdit),
                    env_);
    env_.Changed();
}

void OptionsPage::Command(int id, int code) {
    switch (id) {
        case kPagesCombo:
            if (code != CBN_SELCHANGE) return;
            ApplyEnablingRules();
            env_.Changed();
            return;
        case kBookletBox:
            if (code != BN_CLICKED) return;
            ApplyEnablingRules();
            env_.Changed();
            return;
        case kScaleEdit:
            if (code == EN_KILLFOCUS) {
                // The bar follows the clamped number: an entry of 10 sets both edit and bar to 25.
                c_.SetPosition(kScaleBar, ClampedEdit(c_, kScaleEdit, kMinScale, kMaxScale));
                ScaleEdited();
            } else if (code == EN_CHANGE) {
                TidyNumberEdit(c_, kScaleEdit, kMaxScale);
                ScaleEdited();
            }
            return;
        default: return;
    }
}

void OptionsPage::Scroll(int code, int thumb) {
    const int now = c_.Position(kScaleBar);
    int next = now;
    switch (code) {
        case SB_LINELEFT: next = std::max(kMinScale, now - 1); break;
        case SB_LINERIGHT: next = std::min(kMaxScale, now + 1); break;
        // Tested before subtracting, so 30 goes to 25 and 60 goes to 50.
        case SB_PAGELEFT: next = now < kMinScale + 10 ? kMinScale : now - 10; break;
        case SB_PAGERIGHT: next = std::min(kMaxScale, now + 10); break;
        case SB_LEFT: next = kMinScale; break;
        case SB_RIGHT: next = kMaxScale; break;
        case SB_THUMBTRACK: next = std::clamp(thumb, kMinScale, kMaxScale); break;
        default: return;  // the end of a drag changes nothing
    }
    // Edit and bar are set together, so the next step starts from the same number that the user
    // sees.
    c_.SetNumber(kScaleEdit, next);
    c_.SetPosition(kScaleBar, next);
    c_.Focus(kScaleBar);
    ScaleEdited();
}

// The record is already updated when a check refuses. The 1 keeps the user on the page, and the
// next call overwrites the same fields.
int OptionsPage::KillActive() {
    const int pages = SelectedData(c_, kPagesCombo, 1);
    if (pages == kPosterData) {
        r_.priv.PagesPerSheet = 1;
        r_.priv.Poster = 1;
    } else {
        r_.priv.PagesPerSheet = pages;
        r_.priv.Poster = 0;
    }
    r_.priv.NupOrder = SelectedData(c_, kOrderCombo, 1);
    r_.priv.Border = SelectedData(c_, kBorderCombo, 0);
    r_.priv.Booklet = c_.Checked(kBookletBox) ? 1 : 0;
    // Clamped again, because the edit can still hold an unfinished number such as 5 if it has not
    // lost focus.
    r_.dm.dmScale = static_cast<SHORT>(std::clamp(c_.Number(kScaleEdit), kMinScale, kMaxScale));

    const char* exclusive = "Booklet,NUP and Poster mush be exclusive.";
    const char* nupScale = "Scaling mush be 100% when NUP is large than 1.";
    auto refuse = [&](const char* text) {
        env_.Message(text, "Conflict Setting", kIconWarning);
        return 1;
    };
    if (r_.priv.PagesPerSheet != 1) {
        if (r_.priv.Booklet != 0 || r_.priv.Poster != 0) return refuse(exclusive);
        if (r_.dm.dmScale != 100) return refuse(nupScale);
    }
    if (r_.priv.Poster == 1) {
        if (r_.priv.Booklet != 0) return refuse(exclusive);
        // Duplex is not on this page; the check reads the value in the record.
        if (CheckPosterDuplex(r_, env_)) return 1;
        if (r_.dm.dmScale != 100) return refuse(nupScale);
    }
    if (r_.priv.Booklet != 0) {
        // Scale is tested first, so a booklet at 90 % gets the scaling message even if duplex is
        // missing as well.
        if (r_.dm.dmScale == 100) {
            if (CheckBookletNeedsDuplex(r_, env_)) return 1;
            if (CheckBookletPaper(r_, env_)) return 1;
        } else {
            return refuse("Scaling mush be 100% when select booklet.");
        }
    }
    return 0;
}

}  // namespace ui
