/*
 * Ties a Qt widget to a WindowHost, so that a form can be found and driven through a window
 * handle. Requests from the host are queued to the UI thread, while Qt's show, hide, state and
 * title events flow back to the host through PublishState and SetTitle. A locked map leads from
 * handles to live forms. Modal results, border flags and key presses are handled on the same
 * widget events.
 */
#include "forms/form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <map>
#include <mutex>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "form_registry.h"
#include "services.h"
#include "win/window.h"

namespace plat::forms {

namespace {
// The lock must be held for every use of the map. QPointer turns null by itself when its form is
// destroyed.
struct FormsByHandle {
    std::mutex lock;
    std::map<HWND, QPointer<Form>> forms;
};
FormsByHandle& Registry() {
    static FormsByHandle registry;
    return registry;
}
}  // namespace

Form::Form(std::string className, std::string_view ansiCaption, QWidget* owner)
    : QWidget(owner, Qt::Window), className_(std::move(className)) {
    setWindowTitle(Text(ansiCaption));
    // Window callbacks run on the window's service thread; the form's
    // handlers run on the UI thread. Queued calls die with the form.
    plat::WindowCallbacks callbacks;
    // The message values are copied into the queued call, since the callback returns before
    // OnWindowMessage runs.
    callbacks.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        QMetaObject::invokeMethod(
            this, [this, message, wParam, lParam] { OnWindowMessage(message, wParam, lParam); }, Qt::QueuedConnection);
    };
    callbacks.onShow = [this](int command) {
        QMetaObject::invokeMethod(this, [this, command] { OnShowCommand(command); }, Qt::QueuedConnection);
    };
    // The caption is passed here because the setWindowTitle above ran while window_ was still
    // null, so changeEvent had nothing to forward it to.
    window_ = std::make_unique<plat::WindowHost>(className_, std::string(ansiCaption), std::move(callbacks));
    window_->SetForegroundHandler([this] {
        QMetaObject::invokeMethod(this, [this] { BringToForeground(); }, Qt::QueuedConnection);
    });
    // A form without a handle is not registered and cannot be found by FormOfHandle.
    if (HWND handle = Handle()) {
        std::lock_guard guard(Registry().lock);
        Registry().forms[handle] = this;
    }
}

Form::~Form() {
    // The entry must go before window_ is reset, because Handle() returns null afterwards and the
    // key would be lost.
    if (HWND handle = Handle()) {
        std::lock_guard guard(Registry().lock);
        Registry().forms.erase(handle);
    }
    // Withdraw the window first: no callback can queue work for a dying form.
    window_.reset();
}

const std::string& Form::ClassName() const { return className_; }

HWND Form::Handle() const { return window_ ? window_->Handle() : nullptr; }

void Form::SetCaption(std::string_view ansiCaption) {
    setWindowTitle(Text(ansiCaption));
    if (window_) window_->SetTitle(std::string(ansiCaption));
}

std::string Form::Caption() const { return AnsiText(windowTitle()); }

void Form::Close() { close(); }

int Form::ShowModal() { return CurrentModalService()->Run(*this); }

void Form::SetModalResult(int result) {
    modalResult_ = result;
    // Hiding instead of closing means closeEvent and OnClose do not run. Outside a modal run the
    // result is only stored.
    if (inModal_ && result != mrNone) hide();
}

int Form::ModalResultValue() const { return modalResult_; }

bool Form::InModal() const { return inModal_; }

namespace {
constexpr Qt::WindowFlags kBorderIcons =
    Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
}

void Form::SetBorderIcons(bool on) {
    Qt::WindowFlags flags = windowFlags();
    if (on) {
        // Without CustomizeWindowHint Qt may choose the decorations itself, so switching icons off
        // has to set it and switching them on clears it.
        flags &= ~Qt::CustomizeWindowHint;
        flags |= kBorderIcons;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        flags &= ~kBorderIcons;
    }
    ApplyFlags(flags);
}

bool Form::BorderIcons() const {
    Qt::WindowFlags flags = windowFlags();
    // Without the customize hint the default decorations count as having icons. With it, the close
    // button stands for the whole group.
    return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint);
}

void Form::SetStayOnTop(bool on) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    ApplyFlags(flags);
}

bool Form::StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void Form::ApplyFlags(Qt::WindowFlags flags) {
    // Unchanged flags return early, which spares a visible window the hide and show below.
    if (flags == windowFlags()) return;
    // Qt hides a window whose flags change; it is shown again as it was.
    bool wasVisible = isVisible();
    bool wasMinimized = isMinimized();
    // While this is set, showEvent and hideEvent still publish the state but do not call OnShow or
    // OnHide, so handlers see no false hide and show.
    reflagging_ = true;
    setWindowFlags(flags);
    if (wasVisible) {
        if (wasMinimized)
            showMinimized();
        else
            show();
    }
    reflagging_ = false;
    PublishState();
}

void Form::BringToForeground() {
    if (isVisible()) {
        raise();
        activateWindow();
    }
    if (window_) window_->Activate();
}

void Form::PressKey(char key) {
    // Escape and Return need Qt's own codes. Other characters may pass unchanged because
    // keyPressEvent reads them from the text: 'a' arrives as 97 either way.
    int code = key == 27 ? int(Qt::Key_Escape) : key == 13 ? int(Qt::Key_Return) : int(key);
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, QString(QChar(static_cast<unsigned char>(key))));
    // sendEvent delivers at once, so the handlers have run on return and the event can live on the
    // stack.
    QCoreApplication::sendEvent(this, &event);
}

void Form::OnShowCommand(int command) {
    switch (command) {
        case SW_HIDE:
            hide();
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            showMinimized();
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            showNormal();
            break;
        case SW_MAXIMIZE:
            showMaximized();
            break;
        case SW_SHOW:
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            // A plain show command keeps a minimized form minimized; only the restore group brings
            // it back to normal size.
            if (isMinimized())
                showMinimized();
            else
                show();
            break;
        default:
            break;
    }
}

void Form::PublishState() {
    // A hidden form is never reported as minimized, even if Qt still holds that state.
    if (window_) window_->SetState(isVisible(), isVisible() && isMinimized());
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PublishState();
    // Spontaneous events come from the window system, such as the user restoring the window, and
    // do not count as the program showing the form.
    if (!reflagging_ && !event->spontaneous()) OnShow();
}

void Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    PublishState();
    if (!reflagging_ && !event->spontaneous()) OnHide();
}

void Form::closeEvent(QCloseEvent* event) {
    // OnClose may change this default: None keeps the form open, Free also destroys it.
    CloseAction action = CloseAction::Hide;
    OnClose(action);
    if (action == CloseAction::None) {
        event->ignore();
        return;
    }
    // A modal form closed without a result reports mrCancel, while a result set earlier, for
    // instance in OnClose, is kept.
    if (inModal_ && modalResult_ == mrNone) modalResult_ = mrCancel;
    event->accept();
    // Deletion waits for the event loop because Qt is still working with this form inside the
    // close event.
    if (action == CloseAction::Free) deleteLater();
}

void Form::keyPressEvent(QKeyEvent* event) {
    QString text = event->text();
    // Zero means there is no character to offer. Arrow keys and non-ASCII text therefore skip
    // OnKeyPress and go straight to Qt.
    char key = 0;
    if (event->key() == Qt::Key_Escape)
        key = 27;
    else if (text.size() == 1 && text[0].unicode() < 128)
        key = static_cast<char>(text[0].unicode());
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The handler can set key to 0 to consume the press; any other value lets Qt process it as
    // well.
    OnKeyPress(key);
    if (key == 0)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void Form::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) PublishState();
    // A title set straight on the widget is the title other processes find.
    if (event->type() == QEvent::WindowTitleChange && window_) window_->SetTitle(AnsiText(windowTitle()));
}

Form* FormOfHandle(HWND window) {
    if (window == nullptr) return nullptr;
    std::lock_guard guard(Registry().lock);
    auto it = Registry().forms.find(window);
    // Unknown handles give null. The lock covers only the lookup and does not keep the returned
    // form alive.
    return it == Registry().forms.end() ? nullptr : it->second.data();
}

}  // namespace plat::forms
