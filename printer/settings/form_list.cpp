/*
 * Builds one searchable list out of the driver's paper table and the marked forms the printer
 * reports. The forms are read and counted first, so the list has its full size before an entry is
 * filled and no name pointer is invalidated by growth. Without names the table papers keep empty
 * names, while the printer's forms carry theirs either way.
 */
#include "form_list.h"

#include <cstring>

#include "device_tables.h"
#include "resource_library.h"
#include "settings_record.h"
#include "win/error.h"

namespace render {

namespace {

// The printer's forms at level 1, or nothing.
std::optional<std::vector<BYTE>> ReadForms(HANDLE printer, DWORD* count) {
    DWORD needed = 0;
    *count = 0;
    // The call without a buffer is expected to fail and to put the byte count in needed. A
    // different error ends the read; success at this point means there are no forms to fetch.
    if (!EnumFormsW(printer, 1, nullptr, 0, &needed, count)) {
        if (GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) return std::nullopt;
    }
    // Keep the buffer aligned for FORM_INFO_1W.
    std::vector<BYTE> buffer(needed + alignof(FORM_INFO_1W));
    if (needed == 0) return buffer;
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, count)) return std::nullopt;
    return buffer;
}

}  // namespace

std::optional<FormList> BuildFormList(HANDLE printer, bool withNames) {
    DWORD formCount = 0;
    auto buffer = ReadForms(printer, &formCount);
    if (!buffer) return std::nullopt;
    std::optional<ResourceLibrary> library;
    if (withNames) {
        library.emplace();
        if (!library->Loaded()) return std::nullopt;
    }
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer->data());
    size_t marked = 0;
    for (DWORD i = 0; i < formCount; ++i)
        if (forms[i].ImageableArea.left == kCustomFormMarker) ++marked;

    FormList list(kPaperTable.size() + marked);
    size_t n = 0;
    for (const PaperRow& row : kPaperTable) {
        FORM_LIST_ENTRY& e = list[n++];
        std::memset(&e, 0, sizeof e);
        e.form.Size = {row.width * 10, row.length * 10};
        e.paperCode = row.code;
        if (library) library->String(static_cast<UINT>(row.nameId), e.name, 32);
        e.form.pName = e.name;
    }
    for (DWORD i = 0; i < formCount; ++i) {
        if (forms[i].ImageableArea.left != kCustomFormMarker) continue;
        FORM_LIST_ENTRY& e = list[n++];
        std::memset(&e, 0, sizeof e);
        e.form = forms[i];
        e.paperCode = forms[i].ImageableArea.top;
        CopyWideString(e.name, forms[i].pName, 32);
        // The copied pName still points into buffer, which is freed on return, so it is turned to
        // the entry's own copy.
        e.form.pName = e.name;
    }
    return list;
}

}  // namespace render
