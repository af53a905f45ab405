// Stands in for the outside printer interface library that calls a driver's
// settings pages: for one queue it reads the settings record (GetPrinterW
// level 2), loads the pages library the driver's configuration file names,
// builds the sheet context and adds the pages to a property sheet. The commit
// writes the record back (SetPrinterW level 2). Custom papers live as the
// queue's forms, marked by an imageable-area left edge of 3 with the paper
// code in the imageable-area top; new codes count from 300.
#pragma once

#include <string>
#include <vector>

#include "forms/prop_sheet.h"
#include "win/printui.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::printui {

inline constexpr LONG kCustomFormMarker = 3;
inline constexpr SHORT kFirstCustomPaperCode = 300;

class QueueSheetHost {
public:
    QueueSheetHost();
    ~QueueSheetHost();
    QueueSheetHost(const QueueSheetHost&) = delete;
    QueueSheetHost& operator=(const QueueSheetHost&) = delete;

    // Opens the queue and reads its settings record; false with Error().
    bool Open(const std::u16string& queue);
    // Loads the pages library (the driver's configuration file, or `library`
    // when given) and asks it for its pages on `sheet`; the library's answer
    // (1, 0 or -1), or -2 with Error() when the library cannot be used.
    LONG AddPages(plat::forms::PropertySheet& sheet, DWORD flags, const std::string& library = {});

    const std::string& Error() const { return error_; }
    // The settings record as the pages edit it.
    std::vector<BYTE>& Settings() { return settings_; }
    UI_SHEET_CONTEXT& Context() { return context_; }
    int Commits() const { return commits_; }
    HANDLE Printer() const { return printer_; }

private:
    static void WINAPI Commit(UI_SHEET_CONTEXT* context);
    static BOOL WINAPI AddPage(HANDLE sheet, DWORD one, PROPSHEETPAGEW* page, LPARAM zero);
    static BOOL WINAPI EnumeratePapers(HANDLE host, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count);
    static BOOL WINAPI AddPaper(HANDLE host, const CUSTOM_PAPER* paper, SHORT* paperId);
    static BOOL WINAPI DeletePaper(HANDLE host, const CUSTOM_PAPER* paper);
    static BOOL WINAPI ReplacePaper(HANDLE host, const CUSTOM_PAPER* paper);
    bool WriteBack();

    HANDLE printer_ = nullptr;
    HMODULE library_ = nullptr;
    std::vector<BYTE> settings_;
    UI_SHEET_CONTEXT context_{};
    int commits_ = 0;
    std::string error_;
};

}  // namespace plat::printui

PLAT_API_END
