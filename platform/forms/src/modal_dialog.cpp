// DialogBoxParamW and EndDialog: a template dialog inside a modal form.
#include <QVBoxLayout>

#include "forms/dialog.h"
#include "forms/dialogs.h"

namespace plat::forms {
namespace {

// A form filled by one DialogCore. EndDialog leaves its result here, because an INT_PTR may not
// fit the int of a modal result.
class ModalDialog : public Form {
public:
    ModalDialog(HMODULE module, UINT templateId, DLGPROC proc, LPARAM param)
        : Form("#32770") {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        core = new DialogCore(module, templateId, proc, param, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(core);
        setWindowTitle(core->Caption());
    }
    DialogCore* core;
    INT_PTR endResult = 0;
    // Tells a result of 0 from no result: EndDialog(dialog, 0) sets this too.
    bool ended = false;

protected:
    void OnKeyPress(char& key) override {
        if (key == 27) core->Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        if (key == 13) core->Send(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (key == 27 || key == 13) key = 0;
    }
    void OnClose(CloseAction& action) override {
        // The close box is Esc, which the dialog's code answers.
        if (!ended) {
            core->Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            // Checked again because the command just sent may have led to EndDialog. If it did
            // not, the dialog refuses to close.
            if (!ended) action = CloseAction::None;
        }
    }
};

ModalDialog* ModalOf(HWND dialog) {
    if (dialog == nullptr) return nullptr;
    // The handle is that of the core, whose parent is the ModalDialog. A core placed in some other
    // widget gives null.
    return dynamic_cast<ModalDialog*>(DialogCore::FromHandle(dialog)->parentWidget());
}

}  // namespace

INT_PTR DialogBoxParamW(HMODULE module, UINT templateId, HWND owner, DLGPROC proc, LPARAM param) {
    if (res::FindDialog(module, templateId) == nullptr) return -1;
    ModalDialog dialog(module, templateId, proc, param);
    if (owner != nullptr) {
        QWidget* ownerWindow = DialogCore::FromHandle(owner)->window();
        // The flags must be passed again: setParent without them would turn the dialog into a
        // child widget inside the owner's window.
        dialog.setParent(ownerWindow, dialog.windowFlags());
    }
    dialog.core->Initialize();
    const int answer = dialog.ShowModal();
    // Without EndDialog, for instance when the application terminates, the modal answer is all
    // there is.
    return dialog.ended ? dialog.endResult : answer;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    ModalDialog* modal = ModalOf(dialog);
    if (modal == nullptr) return FALSE;
    modal->endResult = result;
    modal->ended = true;
    modal->SetModalResult(mrOk);
    if (!modal->InModal()) modal->hide();
    return TRUE;
}

DialogCore* ModalDialogCore(Form& form) {
    auto* modal = dynamic_cast<ModalDialog*>(&form);
    return modal != nullptr ? modal->core : nullptr;
}

}  // namespace plat::forms
