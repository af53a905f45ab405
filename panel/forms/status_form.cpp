/*
 * Builds the fixed-size progress window, turns ESC into cancel flags and holds the pointer to the
 * window now shown. Constructing a window does not publish it: SetStatusForm does that separately,
 * while the destructor withdraws the pointer. Cancelling only sets flags, so a job stops when it
 * looks at them.
 */
#include "status_form.h"

#include <QFont>

#include "common_unit.h"
#include "forms/application.h"
#include "status_form_texts.h"
#include "logo_form.h"
#include "main_form.h"

namespace velto {

namespace {
std::atomic<TStatusForm*> shownStatusForm{nullptr};
}

TStatusForm* StatusForm() { return shownStatusForm.load(); }
void SetStatusForm(TStatusForm* form) { shownStatusForm.store(form); }

TStatusForm::TStatusForm(TLogoForm& logo, QWidget* owner)
    : Form("TStatusForm", plat::forms::ApplicationTitle(), owner), logo_(logo) {
    setWindowFlag(Qt::Dialog, true);
    SetBorderIcons(false);
    setFixedSize(272, 174);
    PathLbl = new QLabel(this);
    PathLbl->setGeometry(16, 0, 241, 41);
    PathLbl->setWordWrap(true);
    StatusLabel = new QLabel(this);
    StatusLabel->setGeometry(10, 40, 250, 33);
    StatusLabel->setAlignment(Qt::AlignCenter);
    QFont statusFont = StatusLabel->font();
    statusFont.setPixelSize(13);
    StatusLabel->setFont(statusFont);
    StatusText = new QLabel(this);
    StatusText->move(104, 72);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(10, 89, 249, 23);
    ProgressBar1->setRange(0, 100);
    CancelLbl = new QLabel(this);
    CancelLbl->setGeometry(88, 128, 129, 21);
    // Runs last because it writes to CancelLbl, which must exist by then.
    FormCreate();
}

TStatusForm::~TStatusForm() {
    TStatusForm* self = this;
    // Clears the pointer only if it still names this window; one published later by another window
    // stays.
    shownStatusForm.compare_exchange_strong(self, nullptr);
}

void TStatusForm::FormCreate() {
    CancelLbl->setText(plat::forms::Text(logo_.LoadRcString(kStatusFormTexts.cancelLbl)));
    Cancelled = 0;
}

// With the bar at y 89 the height becomes 84, which also hides CancelLbl at y 128.
void TStatusForm::CutAboveProgressBar() { setFixedHeight(ProgressBar1->y() - 5); }

void TStatusForm::OnShow() { ApplyFormHelpers(*this); }

void TStatusForm::OnKeyPress(char& key) {
    // 27 is the ESC character.
    if (key != 27) return;
    Cancelled = 1;
    if (TMainForm* main = logo_.MainForm()) main->CancelRequested = 1;
}

}  // namespace velto
