// The one Qt application of a widget test program, and waiting on the event
// loop for something to happen.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include "forms/application.h"

namespace formstest {

inline plat::forms::Application& App() {
    static int argc = 1;
    static char name[] = "forms_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new plat::forms::Application(argc, argv);  // lives until the process ends
    return *app;
}

// Runs the event loop until done() holds or timeoutMs pass; done()'s last value.
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace formstest
