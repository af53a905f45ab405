#include "forms/application.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "app_state.h"
#include "qt_translation.h"
#include "win/codepage.h"

namespace plat::forms {

AppState& State() {
    static AppState state;
    return state;
}

struct Application::Impl {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QTranslator> qtTexts;  // Qt's own texts in the system's language, when installed
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
    // Without a display the forms still run, on Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    impl_->app = std::make_unique<QApplication>(argc, argv);
    impl_->qtTexts = InstallQtTranslation(*impl_->app);
    std::lock_guard lock(State().lock);
    State().app = impl_->app.get();
    State().terminating = false;
}

Application::~Application() {
    {
        std::lock_guard lock(State().lock);
        State().app = nullptr;
        State().hourglass = false;
    }
    impl_->qtTexts.reset();
    impl_->app.reset();
}

int Application::Run() {
    {
        std::lock_guard lock(State().lock);
        if (State().terminating) return 0;
    }
    return QApplication::exec();
}

void SetApplicationTitle(std::string_view ansiTitle) {
    std::lock_guard lock(State().lock);
    State().title.assign(ansiTitle);
}

std::string ApplicationTitle() {
    std::lock_guard lock(State().lock);
    return State().title;
}

void Terminate() {
    std::lock_guard lock(State().lock);
    State().terminating = true;
    // exit(), not quit(): quit() first asks every window to close and is
    // dropped when one stays open, and a form may refuse to close (the
    // panel's close only hides it to the tray).
    if (State().app != nullptr) QMetaObject::invokeMethod(State().app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool Terminating() {
    std::lock_guard lock(State().lock);
    return State().terminating;
}

void ProcessMessages() {
    if (IsUiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProcessMessagesWithoutInput() {
    if (IsUiThread()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void WaitProcessingMessagesWithoutInput(unsigned milliseconds) {
    const auto length = std::chrono::milliseconds(milliseconds);
    QElapsedTimer waited;
    waited.start();
    if (IsUiThread()) {
        // A nested loop sleeps in the event dispatcher until an event or the
        // timer comes, so a window shown just before is mapped and painted
        // at once instead of at the end of the wait.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(length);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The loop returns at once after the application's exit; the rest of
    // the time is slept.
    const auto left = length - std::chrono::milliseconds(waited.elapsed());
    if (left > std::chrono::milliseconds::zero()) std::this_thread::sleep_for(left);
}

bool IsUiThread() {
    std::lock_guard lock(State().lock);
    return State().app != nullptr && QThread::currentThread() == State().app->thread();
}

void RunOnUiThread(std::function<void()> fn) {
    std::lock_guard lock(State().lock);
    if (State().app == nullptr || !fn) return;
    QMetaObject::invokeMethod(State().app, std::move(fn), Qt::QueuedConnection);
}

bool RunOnUiThreadAndWait(const std::function<void()>& fn) {
    if (IsUiThread()) {
        fn();
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard lock(State().lock);
        if (State().app == nullptr) return false;
        // The promise is kept by the queued call only: when the application
        // ends before running it, the call is dropped and the wait ends.
        QMetaObject::invokeMethod(
            State().app, [fn, done] {
                fn();
                done->set_value();
            },
            Qt::QueuedConnection);
    }
    done.reset();
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

void SetHourglass(bool on) {
    if (!IsUiThread()) {
        RunOnUiThread([on] { SetHourglass(on); });
        return;
    }
    std::lock_guard lock(State().lock);
    if (State().hourglass == on) return;
    State().hourglass = on;
    if (on)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

bool Hourglass() {
    std::lock_guard lock(State().lock);
    return State().hourglass;
}

QString Text(std::string_view ansi) {
    std::string utf8 = AnsiToUtf8(ansi);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string AnsiText(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace plat::forms
