// A property sheet: pages built from templates, on tabs, with OK, Cancel and
// Apply. Pages arrive as page records; each page gets PSPCB_CREATE when it is
// added and PSPCB_RELEASE when the sheet goes, and its dialog procedure the
// sheet notifications: PSN_SETACTIVE, PSN_KILLACTIVE (an answer of 1 keeps
// the user on the page; sent on a tab change and before OK and Apply),
// PSN_APPLY (lParam 1 for OK, 0 for Apply), PSN_RESET (Cancel) and PSN_HELP.
// A page reports a change with PropSheetChanged, which enables Apply.
#pragma once

#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <vector>

#include "forms/dialog.h"
#include "forms/form.h"
#include "win/export.h"

PLAT_API_BEGIN

#define PSP_DEFAULT 0x00000000u
#define PSP_DLGINDIRECT 0x00000001u
#define PSP_USECALLBACK 0x00000080u

#define PSPCB_RELEASE 1u
#define PSPCB_CREATE 2u

#define PSN_FIRST (0u - 200u)
#define PSN_SETACTIVE (PSN_FIRST - 0u)
#define PSN_KILLACTIVE (PSN_FIRST - 1u)
#define PSN_APPLY (PSN_FIRST - 2u)
#define PSN_RESET (PSN_FIRST - 3u)
#define PSN_HELP (PSN_FIRST - 5u)

#define PSM_CHANGED (WM_USER + 104u)

struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT(WINAPI*)(HWND window, UINT message, PROPSHEETPAGEW* page);

// The page record: the template is an id (MAKEINTRESOURCEW) of hInstance.
struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate;
    void* hIcon;
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    LPFNPSPCALLBACKW pfnCallback;
    UINT* pcRefParent;
};

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};

namespace plat::forms {

class PropertySheet : public Form {
public:
    explicit PropertySheet(const QString& caption);
    // Releases the pages that are still there.
    ~PropertySheet() override;

    // Copies the record, sends PSPCB_CREATE (a FALSE answer refuses the
    // page), builds the page from its template and sends WM_INITDIALOG with
    // the copy as lParam. False when the page was not added.
    bool AddPage(const PROPSHEETPAGEW& page);

    int PageCount() const;
    DialogCore* Page(int index) const;
    int CurrentIndex() const;
    DialogCore* CurrentPage() const;
    // The tab change a person makes: false when the page being left kept the user.
    bool SelectPage(int index);

    // The buttons. Ok and Apply answer false when the current page refused.
    bool PressOk();
    bool PressApply();
    void PressCancel();
    void PressHelp();
    bool ApplyEnabled() const;
    // True once OK or Cancel closed the sheet.
    bool Closed() const { return closed_; }

    // Shows the sheet modally until OK or Cancel; true for OK.
    bool Run();
    // Destroys the page windows and sends each PSPCB_RELEASE (at once on the
    // first call; the destructor calls it too).
    void ReleasePages();

    // A page's report of a change.
    void Changed();

protected:
    void OnClose(CloseAction& action) override;
    void OnKeyPress(char& key) override;

private:
    struct PageSlot;
    LRESULT NotifyPage(DialogCore* page, UINT code, LPARAM lParam);
    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    std::vector<std::unique_ptr<PageSlot>> pages_;
    int current_ = -1;
    bool closed_ = false;
    bool okPressed_ = false;
    bool switching_ = false;
};

// The sheet of a page (null when the page is on none).
PropertySheet* PropSheetOf(HWND page);
// PSM_CHANGED: the page reports a change; Apply becomes enabled.
void PropSheetChanged(HWND page);
// The page on top of the page's sheet (PSM_GETCURRENTPAGEHWND).
HWND PropSheetCurrentPage(HWND page);

}  // namespace plat::forms

PLAT_API_END
