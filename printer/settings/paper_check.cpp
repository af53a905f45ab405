/*
 * Settles the paper of a settings record, steered by the paper field bits that MergeDevmode leaves
 * in it. A custom size is only clamped and needs no printer; otherwise the form list is searched
 * by paper code or, without that field, by form name. A match rewrites size, code and name
 * together, and no match puts in A4 or Letter by the metric flag.
 */
#include <algorithm>
#include <cstring>

#include "form_list.h"
#include "settings_record.h"

namespace render {

namespace {

constexpr DWORD kPaperBits = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;

// An empty name names no form: the driver's own papers carry empty names in
// the list and must not be found by one.
bool SameName(const WCHAR* a, const WCHAR* b, size_t count) {
    if (b[0] == 0) return false;
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

}  // namespace

int ValidatePaperSize(HANDLE printer, SettingsRecord* record) {
    DEVMODEW& dm = record->dm;
    if ((dm.dmFields & kPaperBits) == kPaperBits && (dm.dmPaperSize == DMPAPER_USER || dm.dmPaperSize == 0)) {
        // In tenths of a millimetre: a width of 3000 becomes 2159, a length of 1000 becomes 1270.
        dm.dmPaperWidth = std::clamp<SHORT>(dm.dmPaperWidth, 762, 2159);
        dm.dmPaperLength = std::clamp<SHORT>(dm.dmPaperLength, 1270, 3556);
        return 1;
    }
    auto list = BuildFormList(printer, false);
    if (!list) return 2;

    const FORM_LIST_ENTRY* match = nullptr;
    for (size_t i = 0; i < list->size() && match == nullptr; ++i) {
        const FORM_LIST_ENTRY& e = (*list)[i];
        if (dm.dmFields & DM_PAPERSIZE) {
            // The first hit wins, so a driver paper goes before a printer form with the same code.
            if (e.paperCode == dm.dmPaperSize) match = &e;
        } else if (dm.dmFields & DM_FORMNAME) {
            if (SameName(e.name, dm.dmFormName, CCHFORMNAME)) match = &e;
        }
    }
    if (match == nullptr) {
        const bool metric = MetricFlag();
        dm.dmPaperSize = metric ? DMPAPER_A4 : DMPAPER_LETTER;
        dm.dmPaperWidth = metric ? 2100 : 2159;
        dm.dmPaperLength = metric ? 2970 : 2794;
        std::memset(dm.dmFormName, 0, sizeof dm.dmFormName);
        dm.dmFields |= DM_PAPERSIZE;
        return 2;
    }
    // Thousandths of a millimetre become tenths: 210000 gives 2100.
    dm.dmPaperWidth = static_cast<SHORT>(match->form.Size.cx / 100);
    dm.dmPaperLength = static_cast<SHORT>(match->form.Size.cy / 100);
    dm.dmPaperSize = static_cast<SHORT>(match->paperCode);
    // The list was built without names, so a driver paper clears dmFormName here.
    CopyWideString(dm.dmFormName, match->name, CCHFORMNAME);
    return 0;
}

}  // namespace render
