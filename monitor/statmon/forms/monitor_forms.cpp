/*
 * Carries the monitor logic's window requests onto the form layer and brings window messages,
 * timer ticks and button clicks back to it. Bind joins the two directions, and its handlers look
 * at monitor_ on every event, so Bind(nullptr) cuts the logic off before it is destroyed. window_
 * doubles as the open flag: while it is null, text and button requests do nothing. The main form
 * stays hidden and serves as the address for posted messages.
 */
#include "monitor_forms.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "forms/application.h"
#include "forms/beep.h"
#include "status_link.h"
#include "status_monitor.h"
#include "statmon_resources.h"
#include "win/root.h"
#include "win/window.h"

namespace statmon {

void Trace(const std::string& line) {
    if (plat::RootSetting("statmon.trace") != "1") return;
    const std::string text = "RT552CSM " + std::to_string(::getpid()) + ": " + line + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    // The temporary stream is closed at the end of the statement, so each line is handed to the
    // file before the program goes on.
    std::ofstream(plat::Root() / "statmon-trace.log", std::ios::app) << text;
}

MainForm::MainForm() : plat::forms::Form(statuslink::kWindowClass, statuslink::kWindowTitle) {
    // Redrawn on size changes, white background; never shown.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

void MainForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (onMessage) onMessage(message, wParam, lParam);
}

MonitorForms::MonitorForms(std::function<void()> onQuit)
    : main_(std::make_unique<MainForm>()), onQuit_(std::move(onQuit)) {
    // An empty callback is replaced here, which lets Quit call onQuit_ without a check.
    if (!onQuit_) onQuit_ = [] { plat::forms::Terminate(); };
}

MonitorForms::~MonitorForms() {
    timer_.SetEnabled(false);
    // Only a window still open is left to delete; CloseStatusWindow sets the pointer to null and
    // leaves a closed one to the event loop.
    delete window_;
}

void MonitorForms::Bind(StatusMonitor* monitor) {
    monitor_ = monitor;
    main_->onMessage = [this](UINT message, WPARAM, LPARAM lParam) {
        if (monitor_ == nullptr) return;
        if (message == WM_TIMER) monitor_->OnTimer();
        if (message == statuslink::WM_LM2SM_STATUS) monitor_->OnStatus(lParam);
        if (message == statuslink::WM_LM2SM_CLOSE) monitor_->OnJobClosed();
    };
    timer_.SetHandler([this] {
        if (monitor_ != nullptr) monitor_->OnTimer();
    });
}

bool MonitorForms::StatusWindowOpen() const { return window_ != nullptr; }

void MonitorForms::OpenStatusWindow() {
    if (window_ != nullptr) return;
    window_ = new StatusWindow(
        [this](int id) {
            if (monitor_ == nullptr) return;
            if (id == IDC_CONTINUE) monitor_->OnContinue();
            if (id == IDC_DELETE) monitor_->OnDelete();
        },
        [this] {
            if (monitor_ != nullptr) monitor_->OnCloseWindow();
        });
    window_->show();
    window_->SetStayOnTop(true);
    window_->BringToForeground();
}

void MonitorForms::CloseStatusWindow() {
    if (window_ == nullptr) return;
    StatusWindow* closing = window_;
    // Cleared before hiding, so that anything called from hide() already finds the window closed
    // and a new one can be opened at once.
    window_ = nullptr;
    closing->hide();
    closing->deleteLater();
}

void MonitorForms::SetTexts(const std::string& title, const std::string& detail) {
    if (window_ == nullptr) return;
    window_->SetText(IDC_TITLE, title);
    window_->SetText(IDC_DETAIL, detail);
    // The button's state is read from the window itself, so EnableContinue has to come before
    // SetTexts for the trace to show the new state.
    Trace("shows \"" + title + "\" / \"" + detail + "\", Continue " +
          (window_->Enabled(IDC_CONTINUE) ? "enabled" : "disabled"));
}

void MonitorForms::EnableContinue(bool on) {
    if (window_ != nullptr) window_->Enable(IDC_CONTINUE, on);
}

void MonitorForms::Beep() { plat::forms::MessageBeep(0); }

void MonitorForms::PostToSelf(UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageA(main_->Handle(), message, wParam, lParam);
}

void MonitorForms::StartTimer(unsigned ms) {
    timer_.SetInterval(ms);
    timer_.SetEnabled(true);
}

void MonitorForms::StopTimer() { timer_.SetEnabled(false); }

void MonitorForms::Quit() {
    Trace("ends");
    onQuit_();
}

}  // namespace statmon
