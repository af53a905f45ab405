/*
 * A window of tabbed pages, each a DialogCore that hears of events through PSN_ codes sent as
 * WM_NOTIFY. Changing the page, OK and Apply first ask the current page with PSN_KILLACTIVE, and a
 * nonzero answer stops them. Buttons, keys and the close box all end in the Press methods; once OK
 * or Cancel has set closed_, those two, Apply and page changes do nothing more. switching_ marks
 * tab changes made by the code itself, so that the tab widget's signal does not start another page
 * change.
 */
#include "forms/prop_sheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "win/resource.h"

namespace plat::forms {
namespace {

// The texts Qt gives the sheet's standard buttons in the system's language,
// the same a message box's buttons of those kinds read ("確定" for OK on
// code page 950).
struct SheetButtonTexts {
    QString ok, cancel, apply;
};
SheetButtonTexts StandardButtonTexts() {
    // Built only to read the texts and never shown. The strings are copies, so they outlive it.
    const QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    return {box.button(QDialogButtonBox::Ok)->text(), box.button(QDialogButtonBox::Cancel)->text(),
            box.button(QDialogButtonBox::Apply)->text()};
}

}  // namespace

// Allocated separately so that the record keeps its address while pages_ grows: the page and its
// callback hold pointers to it.
struct PropertySheet::PageSlot {
    PROPSHEETPAGEW record{};
    DialogCore* page = nullptr;
    bool released = false;
};

PropertySheet::PropertySheet(const QString& caption) : Form("#32770") {
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    // In the system's order, whatever order the desktop gives dialog buttons.
    const SheetButtonTexts texts = StandardButtonTexts();
    ok_ = new QPushButton(texts.ok, this);
    cancel_ = new QPushButton(texts.cancel, this);
    apply_ = new QPushButton(texts.apply, this);
    // Nothing to apply until a page reports a change through Changed.
    apply_->setEnabled(false);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { PressOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { PressCancel(); });
    connect(apply_, &QPushButton::clicked, this, [this] { PressApply(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // The tab widget has already switched when this signal comes. Going from page 0 to 2, the
        // tab is first put back to 0, so that page 0 is on view while it is asked, and SelectPage
        // moves to 2 only if it agrees.
        if (switching_ || index == current_) return;
        switching_ = true;
        tabs_->setCurrentIndex(current_);
        switching_ = false;
        SelectPage(index);
    });
}

PropertySheet::~PropertySheet() { ReleasePages(); }

bool PropertySheet::AddPage(const PROPSHEETPAGEW& record) {
    if (closed_) return false;
    auto slot = std::make_unique<PageSlot>();
    slot->record = record;
    PROPSHEETPAGEW* copy = &slot->record;
    const bool callback = (copy->dwFlags & PSP_USECALLBACK) != 0 && copy->pfnCallback != nullptr;
    // A callback answering 0 refuses the page before anything has been added to the sheet.
    if (callback && copy->pfnCallback(nullptr, PSPCB_CREATE, copy) == 0) return false;
    const UINT id = IS_INTRESOURCE(copy->pszTemplate)
                        ? static_cast<UINT>(reinterpret_cast<std::uintptr_t>(copy->pszTemplate))
                        : 0;
    // The page gets the address of the sheet's own copy, so the caller's record need not outlive
    // this call.
    slot->page = new DialogCore(copy->hInstance, id, copy->pfnDlgProc, reinterpret_cast<LPARAM>(copy), nullptr);
    PageSlot* raw = slot.get();
    pages_.push_back(std::move(slot));
    // Adding the first tab makes it current and emits the signal while current_ is still -1. The
    // guard keeps that from selecting a page that is not initialized yet.
    switching_ = true;
    tabs_->addTab(raw->page, raw->page->Caption());
    switching_ = false;
    raw->page->Initialize();
    // The first page becomes active only after its initialization; there is no earlier page to
    // ask.
    if (current_ < 0) {
        current_ = 0;
        NotifyPage(raw->page, PSN_SETACTIVE, 0);
    }
    return true;
}

int PropertySheet::PageCount() const { return static_cast<int>(pages_.size()); }

DialogCore* PropertySheet::Page(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)]->page;
}

int PropertySheet::CurrentIndex() const { return current_; }
DialogCore* PropertySheet::CurrentPage() const { return Page(current_); }

LRESULT PropertySheet::NotifyPage(DialogCore* page, UINT code, LPARAM lParam) {
    if (page == nullptr) return 0;
    PSHNOTIFY notify{{reinterpret_cast<HWND>(this), 0, code}, lParam};
    page->Send(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    // The page's answer is read from Result, not from what Send returns. A missing page counts as
    // 0, which is consent.
    return page->Result();
}

bool PropertySheet::SelectPage(int index) {
    if (index < 0 || index >= PageCount() || closed_) return false;
    if (index == current_) return true;
    if (NotifyPage(CurrentPage(), PSN_KILLACTIVE, 0) != 0) return false;
    // The index changes only after the old page has agreed, and before PSN_SETACTIVE, so a page
    // asking for the current page in that notification finds itself.
    current_ = index;
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    NotifyPage(CurrentPage(), PSN_SETACTIVE, 0);
    return true;
}

bool PropertySheet::PressOk() {
    if (closed_) return false;
    if (NotifyPage(CurrentPage(), PSN_KILLACTIVE, 0) != 0) return false;
    // Every page is told, not just the current one. The 1 says that the sheet is closing;
    // PressApply sends 0.
    for (auto& slot : pages_) NotifyPage(slot->page, PSN_APPLY, 1);
    closed_ = true;
    okPressed_ = true;
    SetModalResult(mrOk);
    hide();
    return true;
}

bool PropertySheet::PressApply() {
    if (closed_) return false;
    if (NotifyPage(CurrentPage(), PSN_KILLACTIVE, 0) != 0) return false;
    for (auto& slot : pages_) NotifyPage(slot->page, PSN_APPLY, 0);
    apply_->setEnabled(false);
    return true;
}

void PropertySheet::PressCancel() {
    if (closed_) return;
    // Cancel asks no page for consent, so it cannot be refused.
    for (auto& slot : pages_) NotifyPage(slot->page, PSN_RESET, 0);
    closed_ = true;
    SetModalResult(mrCancel);
    hide();
}

void PropertySheet::PressHelp() { NotifyPage(CurrentPage(), PSN_HELP, 0); }

bool PropertySheet::ApplyEnabled() const { return apply_->isEnabled(); }

void PropertySheet::Changed() {
    if (!closed_) apply_->setEnabled(true);
}

bool PropertySheet::Run() {
    ShowModal();
    // The modal run can also end without OK or Cancel, as when the application terminates. That
    // counts as Cancel, so the pages still get PSN_RESET.
    if (!closed_) PressCancel();
    return okPressed_;
}

void PropertySheet::ReleasePages() {
    for (auto& slot : pages_) {
        if (slot->released) continue;
        slot->released = true;
        // Deleted here rather than by the tab widget, so that the release callback runs after its
        // page is gone but while the record still exists.
        delete slot->page;
        slot->page = nullptr;
        PROPSHEETPAGEW* record = &slot->record;
        if ((record->dwFlags & PSP_USECALLBACK) != 0 && record->pfnCallback != nullptr)
            record->pfnCallback(nullptr, PSPCB_RELEASE, record);
    }
    // The slots stay in the list with null pages; with -1 CurrentPage returns null.
    current_ = -1;
}

void PropertySheet::OnClose(CloseAction& action) {
    if (!closed_) PressCancel();
    action = CloseAction::Hide;
}

void PropertySheet::OnKeyPress(char& key) {
    if (key == 27) PressCancel();
    if (key == 13) PressOk();
    if (key == 27 || key == 13) key = 0;
}

PropertySheet* PropSheetOf(HWND page) {
    if (page == nullptr) return nullptr;
    // Looks at the top-level window around the page, so a dialog that is not in a sheet gives
    // null.
    return dynamic_cast<PropertySheet*>(DialogCore::FromHandle(page)->window());
}

void PropSheetChanged(HWND page) {
    if (PropertySheet* sheet = PropSheetOf(page)) sheet->Changed();
}

HWND PropSheetCurrentPage(HWND page) {
    PropertySheet* sheet = PropSheetOf(page);
    if (sheet == nullptr || sheet->CurrentPage() == nullptr) return nullptr;
    return sheet->CurrentPage()->Handle();
}

}  // namespace plat::forms
