// Forms of a printer: the built-in ones and those added to the service's table.
#include <cstring>

#include "spooler_client.h"
#include "spooler_pack.h"
#include "spooler_client/spooler_records_wire.h"
#include "win/codepage.h"
#include "win/testing/spooler.h"

using namespace plat;
using namespace plat::spool;

namespace {

// Number of coming EnumFormsW calls that are to fail, set by FailEnumForms.
std::atomic<int> g_failEnumForms{0};

// Uses up one planned failure if there is one left. A failed exchange reloads n, so the loop goes
// on with the current count and stops at zero: after a count of 2, two calls give true and the
// third gives false.
bool Take(std::atomic<int>& counter) {
    int n = counter.load();
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

BOOL SendForm(HANDLE printer, wire::Op op, DWORD level, LPBYTE form) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    auto* f = reinterpret_cast<FORM_INFO_1W*>(form);
    // The level is tested first, so that a buffer of another level is never read as a
    // FORM_INFO_1W.
    if (level != 1 || f == nullptr || f->pName == nullptr || f->pName[0] == 0) {
        SetLastError(level != 1 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller's own flags are not passed on: a form sent from here is marked FORM_USER whatever
    // its record says.
    FormEntry e{WideToUtf8(std::u16string_view(f->pName)), FORM_USER, f->Size.cx, f->Size.cy, f->ImageableArea.left,
                f->ImageableArea.top, f->ImageableArea.right, f->ImageableArea.bottom};
    wire::Writer w(op);
    wire::Put(w, e);
    return p->Call(w) ? TRUE : FALSE;
}

}  // namespace

extern "C" {

BOOL WINAPI EnumFormsW(HANDLE printer, DWORD level, LPBYTE forms, DWORD size, LPDWORD needed, LPDWORD returned) {
    auto p = PrinterOf(printer);
    if (!p || Take(g_failEnumForms)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // PackRecordsWith writes through both pointers without testing them, so null has to be turned
    // away here.
    if (level != 1 || needed == nullptr || returned == nullptr) {
        SetLastError(level != 1 ? ERROR_INVALID_LEVEL : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto answer = p->Call(wire::Writer(wire::kListForms));
    if (!answer) return FALSE;
    wire::Reader r(*answer);
    auto decoded = wire::GetList(r, wire::GetForm);
    if (!decoded) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const std::vector<FormEntry> all = std::move(*decoded);
    // Each t[0] points at the name's copy behind the records, in the caller's buffer. A name such
    // as "A4" adds 3 char16_t, 6 bytes, to *needed. With no forms *needed is 0 and even a null
    // buffer succeeds.
    return PackRecordsWith<FORM_INFO_1W, char16_t>(
        all.size(), [&](size_t i) { return std::vector<std::u16string>{Utf8ToWide(all[i].name)}; },
        [](size_t) { return std::string(); },
        [&](size_t i, FORM_INFO_1W& info, const std::vector<char16_t*>& t, LPBYTE) {
            const auto& f = all[i];
            info = FORM_INFO_1W{f.flags, t[0], {f.cx, f.cy}, {f.left, f.top, f.right, f.bottom}};
        },
        forms, size, needed, returned);
}

BOOL WINAPI AddFormW(HANDLE printer, DWORD level, LPBYTE form) { return SendForm(printer, wire::kAddForm, level, form); }

BOOL WINAPI SetFormW(HANDLE printer, LPWSTR formName, DWORD level, LPBYTE form) {
    auto* f = reinterpret_cast<FORM_INFO_1W*>(form);
    // A form can't be renamed here: names that differ in more than case are refused. A null on
    // either side skips the comparison, and SendForm then rejects a null form or pName.
    if (f != nullptr && formName != nullptr && f->pName != nullptr &&
        !EqualNoCaseUtf8(WideToUtf8(std::u16string_view(formName)), WideToUtf8(std::u16string_view(f->pName)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SendForm(printer, wire::kSetForm, level, form);
}

BOOL WINAPI DeleteFormW(HANDLE printer, LPWSTR formName) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    wire::Writer w(wire::kDeleteForm);
    // A null name goes out as an empty text, which leaves the verdict to the service.
    w.Text(formName == nullptr ? std::string() : WideToUtf8(std::u16string_view(formName)));
    return p->Call(w) ? TRUE : FALSE;
}

}  // extern "C"

namespace plat::test {

void FailEnumForms(int count) { g_failEnumForms = count; }

}  // namespace plat::test
