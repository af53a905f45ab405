/*
 * Fills the paper page's combo boxes from the settings record, reacts to the user's choices and
 * writes the result back on leaving. Create puts the fixed paper table first and the custom papers
 * after it, so a combo index of kListedPapers or more means a custom paper, whose item data is its
 * slot in list_.entries. Command adjusts what is shown and reports changes; KillActive writes the
 * record and then runs the conflict checks on it. list_.chosen carries the selection into the
 * custom paper dialog and back, as a position among the custom papers and not as a slot.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controls_ids.h"
#include "device_tables.h"
#include "pages.h"

namespace ui {
namespace {

constexpr int kListedPapers = static_cast<int>(render::kPaperTable.size());  // 11

// The value goes into the combo as item data, so a selection turns back into a devmode value by
// lookup.
struct Entry {
    UINT nameId;
    int value;
};
// Media in the order the page lists them.
constexpr Entry kMedia[] = {{1180, 1}, {1181, 257}, {1183, 258}, {1182, 2}};
// Duplex entries in combo index order: none, manual, flipped up (short
// edge), flipped left (long edge).
constexpr Entry kDuplex[] = {
    {1170, 0}, {1173, render::kDuplexManual}, {1171, render::kDuplexShortEdge}, {1172, render::kDuplexLongEdge}};
constexpr UINT kSourceNameId = 1131;  // in the companion library
constexpr int kSourceValue = 14;

// A value no item carries gives the first entry. Media type 3, for example, is shown as index 0
// and leaves the page as 1.
int IndexOfData(const Controls& c, int id, int value) {
    for (int i = 0; i < c.Count(id); ++i)
        if (c.Data(id, i) == value) return i;
    return 0;
}

}  // namespace

int DuplexIndexOf(int dmDuplex) {
    for (int i = 0; i < static_cast<int>(std::size(kDuplex)); ++i)
        if (kDuplex[i].value == dmDuplex) return i;
    return 0;
}

// An index outside the table, such as the -1 of a combo without a selection, gives 0, no duplex.
int DuplexValueOf(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kDuplex)) ? kDuplex[index].value : 0;
}

// Sizes are in thousandths of a millimetre and are cut, not rounded, to one decimal: 215950 gives
// 215 and 950 / 100 = 9, shown as 215.9.
std::u16string SizeText(DWORD width, DWORD length) {
    char text[64];
    std::snprintf(text, sizeof text, " %d.%01d x %d.%01d mm", static_cast<int>(width / 1000),
                  static_cast<int>(width % 1000 / 100), static_cast<int>(length / 1000),
                  static_cast<int>(length % 1000 / 100));
    return std::u16string(text, text + std::strlen(text));
}

void PaperPage::Create() {
    DrawPagePicture(c_, kPaperPicture, r_.dm.dmOrientation, r_.dm.dmScale, env_);
    c_.Clear(kPaperCombo);
    int selected = 0;
    for (int row = 0; row < kListedPapers; ++row) {
        const render::PaperRow& paper = render::kPaperTable[static_cast<size_t>(row)];
        // Nothing may be added before these rows: ShowSize and KillActive use the combo index
        // itself as the row of the table.
        c_.Add(kPaperCombo, ModuleString(env_.Self(), static_cast<UINT>(paper.secondId)), row);
        if (paper.code == r_.dm.dmPaperSize) selected = row;
    }
    LoadCustomPapers();
    list_.chosen = -1;
    const std::vector<int> order = list_.Order();
    for (size_t i = 0; i < order.size(); ++i) {
        const CUSTOM_PAPER& paper = list_.entries[order[i]];
        const int index = c_.Add(kPaperCombo, paper.name, order[i]);
        // This runs after the table rows, so a custom paper with the record's id wins over a table
        // row. Id 301 in the second custom paper gives index 12 and chosen 12 - 11 = 1.
        if (paper.paperId == r_.dm.dmPaperSize) {
            selected = index;
            list_.chosen = index - kListedPapers;
        }
    }
    c_.Select(kPaperCombo, selected);
    ShowSize();

    c_.Clear(kSourceCombo);
    c_.Add(kSourceCombo, CompanionString(env_.Companion(), kSourceNameId), kSourceValue);
    // With one entry in the combo this is index 0 for any dmDefaultSource, and leaving the page
    // writes kSourceValue.
    c_.Select(kSourceCombo, IndexOfData(c_, kSourceCombo, r_.dm.dmDefaultSource));
    c_.Clear(kMediaCombo);
    for (const Entry& e : kMedia) c_.Add(kMediaCombo, ModuleString(env_.Self(), e.nameId), e.value);
    c_.Select(kMediaCombo, IndexOfData(c_, kMediaCombo, static_cast<int>(r_.dm.dmMediaType)));
    c_.Clear(kDuplexCombo);
    for (const Entry& e : kDuplex) c_.Add(kDuplexCombo, ModuleString(env_.Self(), e.nameId), e.value);
    c_.Select(kDuplexCombo, DuplexIndexOf(r_.dm.dmDuplex));
    DrawLogo(c_, env_);
}

// Asks for the size first and for the records second. Without a callback, or when a call brings
// nothing, the list stays empty: links at -2, the mark of a free slot, and first at -1.
void PaperPage::LoadCustomPapers() {
    for (int i = 0; i < list_.capacity; ++i) {
        list_.entries[i] = CUSTOM_PAPER{};
        list_.entries[i].link = -2;
    }
    list_.first = -1;
    if (context_.enumeratePapers == nullptr) return;
    DWORD needed = 0, count = 0;
    // The result is not looked at, since a call without a buffer may report failure and still
    // deliver the size; needed and count decide.
    context_.enumeratePapers(context_.paperHandle, nullptr, 0, &needed, &count);
    if (count == 0 || needed == 0) return;
    std::vector<BYTE> buffer(needed);
    DWORD needed2 = 0, count2 = 0;
    if (!context_.enumeratePapers(context_.paperHandle, buffer.data(), needed, &needed2, &count2)) return;
    // The caller's answer is not trusted: no more records than it delivered
    // bytes for, nor than the list holds.
    const DWORD records = std::min({count2, needed / kCustomPaperRecordSize, static_cast<DWORD>(list_.capacity)});
    for (DWORD i = 0; i < records; ++i) {
        CUSTOM_PAPER& slot = list_.entries[i];
        std::memcpy(&slot, buffer.data() + i * kCustomPaperRecordSize, kCustomPaperRecordSize);
        slot.name[31] = 0;
        // The link that came with the record is replaced. Three records get the links 1, 2 and -1,
        // where -1 ends the chain.
        slot.link = i + 1 < records ? static_cast<LONG>(i + 1) : -1;
    }
    if (records > 0) list_.first = 0;
}

void PaperPage::ShowSize() {
    int selected = c_.Selected(kPaperCombo);
    if (selected < 0) {
        selected = 1;
        c_.Select(kPaperCombo, selected);
    }
    DWORD width = 0, length = 0;
    if (selected >= kListedPapers) {
        // The slot can differ from the row: after slot 0 is deleted, slot 1 stands in row 11.
        const std::intptr_t slot = c_.Data(kPaperCombo, selected);
        if (slot < 0 || slot >= list_.capacity) return;
        width = list_.entries[slot].width;
        length = list_.entries[slot].length;
    } else {
        const render::PaperRow& paper = render::kPaperTable[static_cast<size_t>(selected)];
        // The table holds hundredths of a millimetre, custom papers thousandths: 14800 becomes
        // 148000 and shows as 148.0.
        width = static_cast<DWORD>(paper.width) * 10;
        length = static_cast<DWORD>(paper.length) * 10;
    }
    c_.SetText(kSizeText, SizeText(width, length));
}

// Removing from the end leaves the table rows and their indices alone. A selected custom row goes
// too, so the caller has to select again.
void PaperPage::AddCustomEntries() {
    while (c_.Count(kPaperCombo) > kListedPapers) c_.Remove(kPaperCombo, c_.Count(kPaperCombo) - 1);
    for (int slot : list_.Order()) c_.Add(kPaperCombo, list_.entries[slot].name, slot);
}

void PaperPage::Command(int id, int code) {
    switch (id) {
        case kPaperCombo:
            if (code != CBN_SELCHANGE) return;
            ShowSize();
            env_.Changed();
            return;
        case kCustomButton: {
            if (code != BN_CLICKED) return;
            // Read before the dialog runs, because AddCustomEntries removes the row this asks
            // about.
            const bool customBefore = c_.Selected(kPaperCombo) >= kListedPapers;
            list_.chosen = c_.Selected(kPaperCombo) - kListedPapers;
            if (list_.chosen < 0) list_.chosen = -1;
            env_.RunCustomPaperDialog();
            AddCustomEntries();
            // A choice made in the dialog is selected. Without one, a lost custom row falls back
            // to row 1, while a selected table row simply stays.
            if (list_.chosen >= 0 && list_.chosen + kListedPapers < c_.Count(kPaperCombo))
                c_.Select(kPaperCombo, list_.chosen + kListedPapers);
            else if (customBefore)
                c_.Select(kPaperCombo, 1);
            ShowSize();
            env_.Changed();
            return;
        }
        case kSourceCombo:
            if (code != CBN_SELCHANGE) return;
            if (c_.Selected(kSourceCombo) > 2 && !OptionInstalled(r_, kAdditionalTray)) {
                ShowOptionMissing(kAdditionalTray, env_);
                c_.Select(kSourceCombo, 2);
            }
            env_.Changed();
            return;
        case kDuplexCombo:
            if (code != CBN_SELCHANGE) return;
            // Entries 2 and 3 are machine duplex. Without the unit the choice falls back to manual
            // duplex, and no change is reported.
            if (c_.Selected(kDuplexCombo) >= 2 && !OptionInstalled(r_, kDuplexUnit)) {
                ShowOptionMissing(kDuplexUnit, env_);
                c_.Select(kDuplexCombo, 1);
            } else {
                env_.Changed();
            }
            return;
        case kMediaCombo:
            if (code == CBN_SELCHANGE) env_.Changed();
            return;
        default: return;
    }
}

// The record is written before the checks, so it holds the new values even when 1 is returned. The
// first check that fails ends the method, and so the order decides which message the user sees.
int PaperPage::KillActive() {
    const int selected = c_.Selected(kPaperCombo);
    if (selected >= kListedPapers) {
        const std::intptr_t slot = c_.Data(kPaperCombo, selected);
        if (slot >= 0 && slot < list_.capacity) {
            const CUSTOM_PAPER& paper = list_.entries[slot];
            // The devmode counts in tenths of a millimetre: 80000 becomes 800.
            r_.dm.dmPaperWidth = static_cast<SHORT>(paper.width / 100);
            r_.dm.dmPaperLength = static_cast<SHORT>(paper.length / 100);
            render::CopyWideString(r_.dm.dmFormName, paper.name, 32);
            r_.dm.dmPaperSize = paper.paperId;
        }
    } else if (selected >= 0) {
        r_.dm.dmPaperSize = render::kPaperTable[static_cast<size_t>(selected)].code;
        // Code 256 keeps the width and length already in the record.
        if (r_.dm.dmPaperSize != 256) {
            r_.dm.dmPaperLength = 0;
            r_.dm.dmPaperWidth = 0;
        }
        // A listed paper replaces a custom one whole: its name goes too.
        std::memset(r_.dm.dmFormName, 0, sizeof r_.dm.dmFormName);
    }
    const int source = c_.Selected(kSourceCombo);
    r_.dm.dmDefaultSource = static_cast<SHORT>(source >= 0 ? c_.Data(kSourceCombo, source) : kSourceValue);
    r_.dm.dmDuplex = static_cast<SHORT>(DuplexValueOf(c_.Selected(kDuplexCombo)));
    const int media = c_.Selected(kMediaCombo);
    // Without a selection the media type in the record stays as it was.
    if (media >= 0) r_.dm.dmMediaType = static_cast<DWORD>(c_.Data(kMediaCombo, media));

    if (CheckBookletPaper(r_, env_)) return 1;
    if (r_.dm.dmPaperSize == 265 && CheckLongPaper(r_, env_)) return 1;
    // Manual duplex is left out of this condition, so Legal paper passes with it.
    if ((r_.dm.dmDuplex == render::kDuplexShortEdge || r_.dm.dmDuplex == render::kDuplexLongEdge) &&
        CheckDuplexPapers(r_, env_))
        return 1;
    if (CheckTrayMedia(r_, env_)) return 1;
    if (CheckPosterDuplex(r_, env_)) return 1;
    if (CheckBookletNeedsDuplex(r_, env_)) return 1;
    return 0;
}

}  // namespace ui
