// The status monitor's windows on the form layer: the hidden main form that
// the language monitor finds and posts to, its timer, and the status window
// opened and closed as the logic asks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "forms/form.h"
#include "forms/timer.h"
#include "services.h"
#include "status_window.h"

namespace statmon {

class StatusMonitor;

// With the root setting "statmon.trace" = 1: prints a line of what the
// program does (its start, each state shown, its end), prefixed with the
// program's name and process id, and appends it to statmon-trace.log in the
// root, since the copy the language monitor starts inside the spooler
// service has no output of its own.
void Trace(const std::string& line);

class MainForm : public plat::forms::Form {
public:
    MainForm();
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;

protected:
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class MonitorForms : public Windows {
public:
    // onQuit ends the message loop (default: the application's).
    explicit MonitorForms(std::function<void()> onQuit = {});
    ~MonitorForms() override;

    // Routes the main form's messages, the timer and the status window's
    // commands to the monitor.
    void Bind(StatusMonitor* monitor);
    MainForm& Main() { return *main_; }
    StatusWindow* Window() const { return window_; }

    bool StatusWindowOpen() const override;
    void OpenStatusWindow() override;
    void CloseStatusWindow() override;
    void SetTexts(const std::string& title, const std::string& detail) override;
    void EnableContinue(bool on) override;
    void Beep() override;
    void PostToSelf(UINT message, WPARAM wParam, LPARAM lParam) override;
    void StartTimer(unsigned ms) override;
    void StopTimer() override;
    void Quit() override;

private:
    std::unique_ptr<MainForm> main_;
    plat::forms::Timer timer_;
    StatusWindow* window_ = nullptr;  // deleted later when closed: it may be closing from its own handler
    StatusMonitor* monitor_ = nullptr;
    std::function<void()> onQuit_;
};

}  // namespace statmon
