/*
 * Lets the user add, replace and delete custom papers in the linked slot list. Create unrolls the
 * links into the name combo, whose items carry slot indexes, and from then on the combo alone
 * holds the order. Save and Delete change the slots at once and pass the change to the sheet
 * context's callbacks. Close must run last, because it rebuilds the links from the combo.
 */
#include <algorithm>
#include <cstring>

#include "controls_ids.h"
#include "pages.h"

namespace ui {
namespace {

// Edits hold tenths of a millimetre and slots hold micrometres, hence the factor 100 in both
// directions: 762 is 76.2 mm, stored as 76200.
constexpr int kMinWidth = 762, kMaxWidth = 2159;
constexpr int kMinLength = 1270, kMaxLength = 3556;
// One below the list's ten slots.
constexpr int kDialogLimit = 9;  // entries the dialog lets the list grow to
const std::u16string kUntitled = u"Untitled";

// Folds only A to Z, so "Card" equals "CARD", while accented letters must match exactly.
bool SameNameNoCase(const std::u16string& a, const WCHAR* b) {
    const std::u16string other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch; };
        if (lower(a[i]) != lower(other[i])) return false;
    }
    return true;
}

// On a change: above the maximum becomes the maximum; a leading "0" goes.
void TidyEdit(Controls& c, int id, int maximum) {
    // The minimum is left out on purpose of typing: 2100 begins as 2, which must survive until the
    // edit loses focus.
    bool ok = false;
    const int n = c.Number(id, &ok);
    const std::u16string text = c.Text(id);
    if (ok && n > maximum) c.SetNumber(id, maximum);
    else if (text.size() >= 2 && text[0] == u'0') c.SetNumber(id, n);
}

}  // namespace

void CustomPaperDialog::Create() {
    c_.SetRange(kWidthSpin, kMinWidth, kMaxWidth);
    c_.SetLimit(kWidthEdit, 4);
    c_.SetRange(kLengthSpin, kMinLength, kMaxLength);
    c_.SetLimit(kLengthEdit, 4);
    c_.Clear(kNameCombo);
    // Order returns a finished vector, so the loop can overwrite the links it was built from.
    for (int slot : list_.Order()) {
        c_.Add(kNameCombo, list_.entries[slot].name, slot);
        // Marks the slot as listed but not linked. Any value but -2 keeps FreeSlot from handing it
        // out; Close puts a real link back.
        list_.entries[slot].link = -3;
    }
    if (c_.Count(kNameCombo) == 0) {
        ShowUntitled();
        return;
    }
    // The chosen paper is a position in the list, not a slot index; a stale position falls back to
    // the first entry.
    const int select = list_.chosen >= 0 && list_.chosen < c_.Count(kNameCombo) ? list_.chosen : 0;
    c_.Select(kNameCombo, select);
    ShowEntry(static_cast<int>(c_.Data(kNameCombo, select)));
}

void CustomPaperDialog::ShowUntitled() {
    c_.SetText(kNameCombo, kUntitled);
    // A4 in tenths of a millimetre, 210 by 297 mm.
    c_.SetNumber(kWidthEdit, 2100);
    c_.SetNumber(kLengthEdit, 2970);
}

void CustomPaperDialog::ShowEntry(int slot) {
    if (slot < 0 || slot >= list_.capacity) return;
    c_.SetNumber(kWidthEdit, static_cast<int>(list_.entries[slot].width / 100));
    c_.SetNumber(kLengthEdit, static_cast<int>(list_.entries[slot].length / 100));
}

bool CustomPaperDialog::Command(int id, int code) {
    switch (id) {
        case kWidthEdit:
        case kLengthEdit: {
            const bool width = id == kWidthEdit;
            if (code == EN_CHANGE) TidyEdit(c_, id, width ? kMaxWidth : kMaxLength);
            // Both bounds apply now that typing is over: a width of 700 becomes 762.
            if (code == EN_KILLFOCUS)
                ClampedEdit(c_, id, width ? kMinWidth : kMinLength, width ? kMaxWidth : kMaxLength);
            return false;
        }
        case kNameCombo:
            if (code == CBN_SELCHANGE) {
                const int sel = c_.Selected(kNameCombo);
                if (sel >= 0) ShowEntry(static_cast<int>(c_.Data(kNameCombo, sel)));
            }
            return false;
        case kSaveButton:
            if (code == BN_CLICKED) Save();
            return false;
        case kDeleteButton:
            if (code == BN_CLICKED) Delete();
            return false;
        case kCloseButton:
        case kCancelCommand:
            Close();
            return true;
        default: return false;
    }
}

void CustomPaperDialog::Save() {
    // 31 characters leave room for the terminator in the 32 given to CopyWideString below.
    std::u16string name = c_.Text(kNameCombo).substr(0, 31);
    if (name == kUntitled) return;
    // A combo position, not a slot index; the slot is reached through the item's data.
    int existing = -1;
    for (int i = 0; i < c_.Count(kNameCombo); ++i) {
        const std::intptr_t slot = c_.Data(kNameCombo, i);
        if (slot >= 0 && slot < list_.capacity && SameNameNoCase(name, list_.entries[slot].name)) existing = i;
    }
    // The limit keeps new names out; replacing a paper that is there stays possible.
    if (existing < 0 && c_.Count(kNameCombo) >= kDialogLimit) {
        env_.Message("custom paper setting item has over.please delete other exist item",
                     "Custom Paper size setting num Problem", kYesNo);
        return;
    }
    // Clamping also rewrites the edits, so the user sees the size that is stored. This happens
    // before the replace question, even if the answer is no.
    const DWORD width = static_cast<DWORD>(ClampedEdit(c_, kWidthEdit, kMinWidth, kMaxWidth)) * 100;
    const DWORD length = static_cast<DWORD>(ClampedEdit(c_, kLengthEdit, kMinLength, kMaxLength)) * 100;
    if (existing >= 0) {
        // A reference, so replacing changes only the size; the stored name, paper id and link
        // remain.
        CUSTOM_PAPER& slot = list_.entries[c_.Data(kNameCombo, existing)];
        const int answer = env_.Message(
            "A custom paper already exist with that name. Do you want to replace the exist item?",
            "Custom Paper size Problem", kYesNo);
        if (answer == kAnswerYes) {
            slot.width = width;
            slot.length = length;
            if (context_.replacePaper != nullptr) context_.replacePaper(context_.paperHandle, &slot);
        } else {
            // The answer was no: the edits go back to the stored size of the paper with that name.
            ShowEntry(static_cast<int>(c_.Data(kNameCombo, existing)));
        }
        return;
    }
    const int free = list_.FreeSlot();
    if (free < 0 || context_.addPaper == nullptr) return;
    CUSTOM_PAPER record{};
    render::CopyWideString(record.name, name.c_str(), 32);
    record.width = width;
    record.length = length;
    SHORT paperId = 0;
    // The slot is filled only after the callback succeeds, so a failed add leaves list and combo
    // unchanged.
    if (!context_.addPaper(context_.paperHandle, &record, &paperId)) return;
    record.paperId = paperId;
    record.link = -3;
    list_.entries[free] = record;
    const int index = c_.Add(kNameCombo, record.name, free);
    c_.Select(kNameCombo, index);
}

void CustomPaperDialog::Delete() {
    if (c_.Text(kNameCombo) == kUntitled) return;
    const int sel = c_.Selected(kNameCombo);
    // A typed name without a selection names no stored paper.
    if (sel < 0) return;
    const std::intptr_t slot = c_.Data(kNameCombo, sel);
    if (slot < 0 || slot >= list_.capacity) return;
    // Copied before the link changes, so the callback gets the record as it was while listed.
    CUSTOM_PAPER record = list_.entries[slot];
    // -2 is what FreeSlot looks for; the rest of the slot stays until a later Save overwrites it.
    list_.entries[slot].link = -2;
    if (context_.deletePaper != nullptr) context_.deletePaper(context_.paperHandle, &record);
    c_.Remove(kNameCombo, sel);
    if (c_.Count(kNameCombo) == 0) {
        c_.Select(kNameCombo, -1);
        ShowUntitled();
        return;
    }
    // Selects the entry before the removed one: removing position 3 selects 2. Removing position 0
    // selects the new position 0.
    const int next = std::max(0, sel - 1);
    c_.Select(kNameCombo, next);
    const std::intptr_t shown = c_.Data(kNameCombo, next);
    c_.SetText(kNameCombo, list_.entries[shown].name);
    ShowEntry(static_cast<int>(shown));
}

// Relinks the slots in combo order. Items with data 4, 0, 7 give first 4, then links 4 to 0, 0 to
// 7, and -1 in slot 7 as the end.
void CustomPaperDialog::Close() {
    const int n = c_.Count(kNameCombo);
    list_.first = n > 0 ? static_cast<int>(c_.Data(kNameCombo, 0)) : -1;
    for (int i = 0; i < n; ++i) {
        const std::intptr_t slot = c_.Data(kNameCombo, i);
        list_.entries[slot].link = i + 1 < n ? static_cast<LONG>(c_.Data(kNameCombo, i + 1)) : -1;
    }
    list_.chosen = c_.Selected(kNameCombo);
}

}  // namespace ui
