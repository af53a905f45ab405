// The form layer's application: the Qt event loop that runs every form, the
// application title, work handed to the UI thread from other threads, and
// the hourglass cursor.
//
// Texts cross this layer in the system code page (the narrow strings of the
// system); Text() and AnsiText() convert to and from Qt's Unicode.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

// Owns the process's Qt application. Create one before any form. On a
// machine without a display (neither DISPLAY nor WAYLAND_DISPLAY set) and
// with QT_QPA_PLATFORM unset it runs on Qt's offscreen platform.
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the event loop until Terminate(); returns its exit code.
    int Run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The application title (caption of message boxes and progress windows).
void SetApplicationTitle(std::string_view ansiTitle);
std::string ApplicationTitle();

// Ends the event loop: Run() returns once the current handler is done,
// whatever windows are open; no form is asked to close. Callable from any
// thread.
void Terminate();
// Lets pending events run (input, timers, posted window messages, work from
// RunOnUiThread); the long loops of a job call it between blocks.
void ProcessMessages();
// The same without keyboard and mouse input, which waits until the next full
// ProcessMessages: windows repaint, timers and posted messages run, but a
// key typed now (ESC) is not seen yet.
void ProcessMessagesWithoutInput();
// Waits `milliseconds` while events other than keyboard and mouse input run
// as they come (windows are mapped and repaint, timers and posted messages
// run); input waits until the next full ProcessMessages. Off the UI thread,
// or once the event loop has ended, it only sleeps.
void WaitProcessingMessagesWithoutInput(unsigned milliseconds);

// True on the thread that runs the event loop.
bool IsUiThread();
// Queues fn to run on the UI thread and returns at once. Callable from any
// thread, also before Run(); dropped when the application ends first.
void RunOnUiThread(std::function<void()> fn);
// Runs fn on the UI thread and waits until it is done (at once when called
// on the UI thread). The caller must hold nothing the UI thread may wait for.
// Returns false when no application runs any more and fn did not run.
bool RunOnUiThreadAndWait(const std::function<void()>& fn);

// The hourglass cursor over every window of the application while on.
// Switching it on twice needs one switch off (it is a state, not a count).
void SetHourglass(bool on);
bool Hourglass();

// Conversions between the system code page and Qt's Unicode.
QString Text(std::string_view ansi);
std::string AnsiText(const QString& text);

}  // namespace plat::forms

PLAT_API_END
