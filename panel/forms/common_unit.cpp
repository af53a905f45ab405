#include "common_unit.h"

#include <QFont>

#include "error_message.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "logo_form.h"
#include "status_form.h"
#include "wait_seconds.h"

namespace velto {

void ShowErrorMessage(const TLogoForm& logo, plat::forms::Form* owner, BYTE statusCode, int textId, int kind,
                      int style) {
    const ErrorBox box = ComposeErrorMessage(logo.Texts(), statusCode, textId, kind, style);
    if (!box.shown) return;
    const HWND ownerWindow = owner ? owner->Handle() : nullptr;
    const std::string caption = plat::forms::ApplicationTitle();
    // The box must not open behind a progress window that stays on top.
    auto lowerProgressWindow = [] {
        if (TStatusForm* status = StatusForm(); status && status->isVisible() && status->StayOnTop())
            status->SetStayOnTop(false);
    };
    if (plat::forms::IsUiThread())
        lowerProgressWindow();
    else
        plat::forms::RunOnUiThread(lowerProgressWindow);
    MessageBoxExA(ownerWindow, box.text.c_str(), caption.c_str(), box.flags, 0);
}

void DrawFormBaseline(plat::forms::Form& form) {
    // The line drawn here is painted over by the form's own first paint, so
    // it never shows; nothing is left to do.
    (void)form;
}

void SetFormFont(plat::forms::Form& form) {
    QFont font = form.font();
    font.setPixelSize(11);  // height -11 at 96 pixels per inch
    form.setFont(font);
}

void ScaleFormToScreen(plat::forms::Form& form) {
    // Multiplier and divisor are both the screen width: every size stays.
    (void)form;
}

void ApplyFormHelpers(plat::forms::Form& form) {
    DrawFormBaseline(form);
    SetFormFont(form);
    ScaleFormToScreen(form);
}

void WaitShowingSeconds(DWORD milliseconds) {
    WaitHooks hooks;
    hooks.tickCount = [] { return GetTickCount(); };
    // Between seconds the windows are mapped, exposed and repainted as the
    // display asks; input waits for the job's next full message run.
    hooks.sleep = [](DWORD ms) { plat::forms::WaitProcessingMessagesWithoutInput(ms); };
    hooks.showSeconds = [](DWORD seconds) {
        if (TStatusForm* status = StatusForm()) {
            status->StatusText->setText(QString::number(seconds));
            status->StatusText->adjustSize();
            status->repaint();
        }
    };
    // The jobs hide the count when they open the progress window; the
    // seconds show for the wait and the window is left as it was.
    TStatusForm* status = StatusForm();
    const bool countHidden = status != nullptr && status->StatusText->isHidden();
    if (countHidden) status->StatusText->show();
    velto::WaitShowingSeconds(milliseconds, hooks);
    if (countHidden && StatusForm() == status) status->StatusText->hide();
}

int PrintProgress(int percent) {
    return PrintProgressCallback(percent, StatusForm(), [] { plat::forms::ProcessMessages(); });
}

}  // namespace velto
