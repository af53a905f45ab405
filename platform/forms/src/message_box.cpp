// Message boxes: the Win32 calls, and the built-in Qt service.
#include <QAbstractButton>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "forms/application.h"
#include "forms/testing/dialogs.h"
#include "form_registry.h"
#include "services.h"
#include "win/codepage.h"

namespace plat::forms {
namespace {

// Buttons of a box type, in the order they are offered; the first is the
// default answer.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(UINT flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_ABORTRETRYIGNORE:
            return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        case MB_YESNOCANCEL:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_YESNO:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        case MB_RETRYCANCEL:
            return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        default:
            return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT flags) {
    switch (flags & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// The box for a call, not shown yet.
std::unique_ptr<QMessageBox> NewBox(const MessageBoxCall& call) {
    // Owned by the caller's form, so it stays above it and centred on it.
    auto box = std::make_unique<QMessageBox>(IconOf(call.flags), Text(call.caption), Text(call.text),
                                             QMessageBox::NoButton, FormOfHandle(call.owner));
    // Standard buttons: Qt gives them their texts in the system's language.
    auto buttons = ButtonsOf(call.flags);
    for (auto& [button, id] : buttons) box->addButton(button);
    box->setDefaultButton(buttons.front().first);
    if (call.flags & (MB_SYSTEMMODAL | MB_TOPMOST)) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

class QtBoxes : public MessageBoxService {
public:
    int Show(const MessageBoxCall& call) override {
        auto buttons = ButtonsOf(call.flags);
        if (AutoAnswer()) {
            std::fprintf(stderr, "message box [%s]: %s\n", AnsiToUtf8(call.caption).c_str(),
                         AnsiToUtf8(call.text).c_str());
            return buttons.front().second;
        }
        int answer = 0;
        RunOnUiThreadAndWait([&] {
            std::unique_ptr<QMessageBox> box = NewBox(call);
            box->exec();
            QMessageBox::StandardButton chosen = box->standardButton(box->clickedButton());
            answer = IDCANCEL;
            for (auto& [button, id] : buttons)
                if (button == chosen) answer = id;
            // A box without Cancel closed by its close box answers like its only button.
            if (answer == IDCANCEL && buttons.size() == 1) answer = buttons.front().second;
        });
        return answer;
    }
};

}  // namespace

std::unique_ptr<QMessageBox> test::BuiltInMessageBox(const MessageBoxCall& call) { return NewBox(call); }

std::shared_ptr<MessageBoxService> QtMessageBoxes() {
    static auto service = std::make_shared<QtBoxes>();
    return service;
}

}  // namespace plat::forms

extern "C" {

int WINAPI MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags, WORD languageId) {
    (void)languageId;  // texts are shown as given
    plat::forms::MessageBoxCall call;
    call.owner = owner;
    call.text = text ? text : "";
    call.caption = caption ? caption : "Error";
    call.flags = flags;
    return plat::forms::CurrentMessageBoxService()->Show(call);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    return MessageBoxExA(owner, text, caption, flags, 0);
}

}  // extern "C"
