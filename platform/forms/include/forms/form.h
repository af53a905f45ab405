// A form: a top-level Qt widget that is also a window of the root, so that
// other processes find it by class and title (FindWindowA), show or hide it
// (ShowWindow) and post messages to it (PostMessageA). Posted messages and
// ShowWindow commands reach the virtual handlers below on the UI thread.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat {
class WindowHost;
}

namespace plat::forms {

// Results of ShowModal.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// What Close() does after OnClose has had its say.
enum class CloseAction { None, Hide, Free };

class Form : public QWidget {
public:
    // className is the window class FindWindowA compares ("TLogoForm"); the
    // caption is the title. The window is published at once, hidden. Create
    // forms on the UI thread, after the Application.
    explicit Form(std::string className, std::string_view ansiCaption = {}, QWidget* owner = nullptr);
    ~Form() override;

    const std::string& ClassName() const;
    HWND Handle() const;  // null when the window could not be published
    // Caption in the system code page; also the title FindWindowA compares
    // (a title set with QWidget::setWindowTitle is followed as well).
    void SetCaption(std::string_view ansiCaption);
    std::string Caption() const;

    // Show/hide: QWidget::show(), hide(), showMinimized(), showNormal().
    // Enabled state: QWidget::setEnabled().

    // Close as the window's close box does: OnClose chooses the action
    // (default Hide). Ends a running ShowModal with mrCancel unless a result
    // was set.
    void Close();
    // Shows the form modally through the modal-dialog service (tests install
    // a scripted one) and returns its modal result.
    int ShowModal();
    // Inside ShowModal: a result other than mrNone ends it and hides the form.
    void SetModalResult(int result);
    int ModalResultValue() const;
    bool InModal() const;

    // Border icons (system menu, minimise, maximise, close) on or off; the
    // title bar stays.
    void SetBorderIcons(bool on);
    bool BorderIcons() const;
    // Stays above normal windows while on.
    void SetStayOnTop(bool on);
    bool StayOnTop() const;

    // Raises the form above the others and makes it the active window (what
    // SetForegroundWindow from any process asks for); a hidden form stays
    // hidden.
    void BringToForeground();

    // Delivers a key as typed into the form (through the same path as real
    // input): OnKeyPress sees it.
    void PressKey(char key);

protected:
    // Every show (also the first), after the form became visible.
    virtual void OnShow() {}
    virtual void OnHide() {}
    // Decide what closing does; default Hide.
    virtual void OnClose(CloseAction& action) { (void)action; }
    // A typed character (ESC is 27, Enter 13); set key to 0 to swallow it.
    virtual void OnKeyPress(char& key) { (void)key; }
    // A message posted to this window from any process or thread.
    virtual void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        (void)message, (void)wParam, (void)lParam;
    }
    // A ShowWindow command from any process. Default: SW_HIDE hides;
    // SW_MINIMIZE, SW_SHOWMINIMIZED and SW_SHOWMINNOACTIVE minimise;
    // SW_RESTORE, SW_SHOWNORMAL and SW_SHOWDEFAULT show the form in its normal
    // size; SW_SHOW, SW_SHOWNA and SW_SHOWNOACTIVATE make it visible and keep
    // it minimised when it was; SW_MAXIMIZE maximises.
    virtual void OnShowCommand(int command);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend struct ModalAccess;
    void PublishState();
    void ApplyFlags(Qt::WindowFlags flags);

    std::string className_;
    std::unique_ptr<plat::WindowHost> window_;
    int modalResult_ = mrNone;
    bool inModal_ = false;
    bool reflagging_ = false;  // hide and show while window flags change are not reported
};

}  // namespace plat::forms

PLAT_API_END
