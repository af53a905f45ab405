// The form list the paper check searches: the driver's own papers in table
// order, then the printer's custom papers (forms marked by an imageable-area
// left edge of 3, whose imageable-area top holds their paper code).
#pragma once

#include <optional>
#include <vector>

#include "win/spooler.h"

namespace render {

struct FORM_LIST_ENTRY {
    FORM_INFO_1W form;  // pName points at this entry's own name
    LONG paperCode;
    WCHAR name[32];
};

// The list owns its entries; moving it keeps every name pointer valid.
class FormList {
public:
    explicit FormList(size_t count) : entries_(count) {}
    FormList(FormList&&) = default;
    FormList& operator=(FormList&&) = default;
    FormList(const FormList&) = delete;
    FormList& operator=(const FormList&) = delete;

    size_t size() const { return entries_.size(); }
    FORM_LIST_ENTRY& operator[](size_t i) { return entries_[i]; }
    const FORM_LIST_ENTRY& operator[](size_t i) const { return entries_[i]; }

private:
    std::vector<FORM_LIST_ENTRY> entries_;
};

inline constexpr LONG kCustomFormMarker = 3;

// Nothing when the printer's forms cannot be read or, with names asked for,
// the companion library does not load.
std::optional<FormList> BuildFormList(HANDLE printer, bool withNames);

}  // namespace render
