/*
 * Puts a driver's settings pages on a property sheet and carries their changes back to one print
 * queue. Open must succeed first: it fills settings_, and AddPages then gives the pages library a
 * context that points into that buffer and back to this host. The library calls the static
 * functions, which recover the host or the sheet from the handle they receive. Settings reach the
 * queue only through Commit, while paper changes go to its forms at once.
 */
#include "sheet_host.h"

#include <algorithm>
#include <cstring>

#include "win/codepage.h"
#include "win/error.h"
#include "win/devmode.h"
#include "win/module.h"
#include "win/spooler.h"

namespace plat::printui {
namespace {

// The settings record the pages edit: the public part and the driver's private part.
constexpr size_t kRecordSize = 220 + 880;

// The first call only reports the size, the second fills the buffer; empty means failure. The
// structure's pointers lead into the same block, so they hold only while the vector lives.
std::vector<BYTE> PrinterInfo(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
    return buffer;
}

// The pointers in custom lead into buffer, so buffer must stay unchanged for as long as they are
// used.
struct Forms {
    std::vector<BYTE> buffer;
    std::vector<const FORM_INFO_1W*> custom;  // the marked forms, in the queue's order
};

bool ReadForms(HANDLE printer, Forms& forms) {
    DWORD needed = 0, count = 0;
    if (!EnumFormsW(printer, 1, nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    forms.buffer.assign(std::max<DWORD>(needed, 1), 0);
    if (!EnumFormsW(printer, 1, forms.buffer.data(), needed, &needed, &count)) return false;
    const auto* all = reinterpret_cast<const FORM_INFO_1W*>(forms.buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (all[i].ImageableArea.left == kCustomFormMarker) forms.custom.push_back(&all[i]);
    return true;
}

// form.pName points into name, which the caller must keep unchanged until the spooler call
// returns. A paper name filling all 32 characters has no terminator, hence the bounded search.
FORM_INFO_1W FormOf(const CUSTOM_PAPER& paper, std::u16string& name, SHORT code) {
    name.assign(paper.name, std::find(paper.name, paper.name + 32, u'\0'));
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = name.data();
    form.Size = {static_cast<LONG>(paper.width), static_cast<LONG>(paper.length)};
    // Left and top carry the marker and the code instead of margins: code 300 on a 210000 by
    // 297000 paper gives {3, 300, 210000, 297000}.
    form.ImageableArea = {kCustomFormMarker, code, static_cast<LONG>(paper.width), static_cast<LONG>(paper.length)};
    return form;
}

}  // namespace

QueueSheetHost::QueueSheetHost() = default;

QueueSheetHost::~QueueSheetHost() {
    if (library_ != nullptr) FreeLibrary(library_);
    if (printer_ != nullptr) ClosePrinter(printer_);
}

bool QueueSheetHost::Open(const std::u16string& queue) {
    std::u16string name = queue;
    if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
        printer_ = nullptr;
        error_ = "cannot open the queue";
        return false;
    }
    std::vector<BYTE> info = PrinterInfo(printer_);
    if (info.empty()) {
        error_ = "cannot read the queue";
        return false;
    }
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    // The total must be exactly 220 + 880 = 1100 bytes, because the copy below takes kRecordSize
    // bytes whatever the record's own sizes say.
    if (p->pDevMode == nullptr || p->pDevMode->dmSize + p->pDevMode->dmDriverExtra != kRecordSize) {
        error_ = "the queue holds no settings record of its driver";
        return false;
    }
    settings_.assign(reinterpret_cast<const BYTE*>(p->pDevMode), reinterpret_cast<const BYTE*>(p->pDevMode) + kRecordSize);
    return true;
}

LONG QueueSheetHost::AddPages(plat::forms::PropertySheet& sheet, DWORD flags, const std::string& library) {
    if (printer_ == nullptr) return -2;
    std::string path = library;
    if (path.empty()) {
        DWORD needed = 0;
        GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(std::max<DWORD>(needed, 1));
        if (needed == 0 || !GetPrinterDriverW(printer_, nullptr, 2, buffer.data(), needed, &needed)) {
            error_ = "cannot read the queue's driver";
            return -2;
        }
        const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
        if (driver->pConfigFile == nullptr || driver->pConfigFile[0] == 0) {
            error_ = "the driver names no settings pages";
            return -2;
        }
        path = plat::WideToAnsi(driver->pConfigFile);
    }
    // Loaded once per host: a later call reuses this library, whatever path it names. The pages
    // run its code, so the host, whose destructor unloads it, must outlive their use.
    if (library_ == nullptr) library_ = LoadLibraryA(path.c_str());
    if (library_ == nullptr) {
        error_ = "cannot load the settings pages " + path;
        return -2;
    }
    auto entry = reinterpret_cast<UiPropSheetsFunction>(GetProcAddress(library_, "UI_PropSheets"));
    if (entry == nullptr) {
        error_ = "the settings pages library has no UI_PropSheets";
        return -2;
    }
    context_ = UI_SHEET_CONTEXT{};
    // The pages hold this raw address, so settings_ must not be resized while they are in use.
    context_.settings = settings_.data();
    context_.commit = Commit;
    context_.enumeratePapers = EnumeratePapers;
    context_.addPaper = AddPaper;
    context_.deletePaper = DeletePaper;
    context_.replacePaper = ReplacePaper;
    context_.addPage = AddPage;
    context_.addPageHandle = &sheet;
    context_.flags = flags;
    // Both lead back to the host: paperHandle as the first argument of the paper functions, caller
    // through the context in Commit.
    context_.paperHandle = this;
    context_.caller = this;
    return entry(&context_);
}

// Counts attempts, so commits_ rises even when the write fails.
void WINAPI QueueSheetHost::Commit(UI_SHEET_CONTEXT* context) {
    auto* host = static_cast<QueueSheetHost*>(context->caller);
    ++host->commits_;
    if (!host->WriteBack()) host->error_ = "cannot write the settings record to the queue";
}

// Reads the queue afresh and swaps in only the settings pointer, so the other level 2 fields go
// back as they are now, not as they were at Open.
bool QueueSheetHost::WriteBack() {
    std::vector<BYTE> info = PrinterInfo(printer_);
    if (info.empty()) return false;
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    p->pDevMode = reinterpret_cast<DEVMODEW*>(settings_.data());
    return SetPrinterW(printer_, 2, info.data(), 0) != FALSE;
}

BOOL WINAPI QueueSheetHost::AddPage(HANDLE sheet, DWORD, PROPSHEETPAGEW* page, LPARAM) {
    if (sheet == nullptr || page == nullptr) return FALSE;
    return static_cast<plat::forms::PropertySheet*>(sheet)->AddPage(*page) ? TRUE : FALSE;
}

// A null or short buffer gets FALSE with needed and count already set, so a caller can ask for the
// size first. A failed read leaves both at 0.
BOOL WINAPI QueueSheetHost::EnumeratePapers(HANDLE host, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    Forms forms;
    if (needed != nullptr) *needed = 0;
    if (count != nullptr) *count = 0;
    if (!ReadForms(static_cast<QueueSheetHost*>(host)->printer_, forms)) return FALSE;
    const DWORD bytes = static_cast<DWORD>(forms.custom.size()) * kCustomPaperRecordSize;
    if (needed != nullptr) *needed = bytes;
    if (count != nullptr) *count = static_cast<DWORD>(forms.custom.size());
    if (buffer == nullptr || size < bytes) return FALSE;
    for (size_t i = 0; i < forms.custom.size(); ++i) {
        const FORM_INFO_1W& form = *forms.custom[i];
        CUSTOM_PAPER paper{};
        // Stops at 31 characters, so the zeroed last one still ends the name.
        for (size_t k = 0; k < 31 && form.pName != nullptr && form.pName[k] != 0; ++k) paper.name[k] = form.pName[k];
        paper.width = static_cast<DWORD>(form.Size.cx);
        paper.length = static_cast<DWORD>(form.Size.cy);
        paper.paperId = static_cast<SHORT>(form.ImageableArea.top);
        std::memcpy(buffer + i * kCustomPaperRecordSize, &paper, kCustomPaperRecordSize);
    }
    return TRUE;
}

BOOL WINAPI QueueSheetHost::AddPaper(HANDLE host, const CUSTOM_PAPER* paper, SHORT* paperId) {
    auto* self = static_cast<QueueSheetHost*>(host);
    Forms forms;
    if (paper == nullptr || !ReadForms(self->printer_, forms)) return FALSE;
    LONG code = kFirstCustomPaperCode;
    // Takes one above the highest code in use: with 300 and 305 taken the next is 306, so gaps are
    // not refilled. After 32767 the result no longer fits a SHORT and is refused below.
    for (const FORM_INFO_1W* form : forms.custom) code = std::max(code, form->ImageableArea.top + 1);
    if (code > 0x7FFF) return FALSE;
    std::u16string name;
    FORM_INFO_1W form = FormOf(*paper, name, static_cast<SHORT>(code));
    if (!AddFormW(self->printer_, 1, reinterpret_cast<LPBYTE>(&form))) return FALSE;
    if (paperId != nullptr) *paperId = static_cast<SHORT>(code);
    return TRUE;
}

BOOL WINAPI QueueSheetHost::DeletePaper(HANDLE host, const CUSTOM_PAPER* paper) {
    if (paper == nullptr) return FALSE;
    std::u16string name(paper->name, std::find(paper->name, paper->name + 32, u'\0'));
    return DeleteFormW(static_cast<QueueSheetHost*>(host)->printer_, name.data());
}

// Keeps the code the caller passes in paperId, where AddPaper assigns a new one. The form is found
// by its name.
BOOL WINAPI QueueSheetHost::ReplacePaper(HANDLE host, const CUSTOM_PAPER* paper) {
    if (paper == nullptr) return FALSE;
    std::u16string name;
    FORM_INFO_1W form = FormOf(*paper, name, paper->paperId);
    return SetFormW(static_cast<QueueSheetHost*>(host)->printer_, name.data(), 1, reinterpret_cast<LPBYTE>(&form));
}

}  // namespace plat::printui
