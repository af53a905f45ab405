// Internal: the state the form layer keeps for the whole process.
#pragma once

#include <mutex>
#include <string>

class QApplication;

namespace plat::forms {

struct AppState {
    std::mutex lock;
    QApplication* app = nullptr;  // the running application, or null
    std::string title;            // system code page
    bool terminating = false;     // Terminate() was called: modal loops end too
    bool hourglass = false;
};

AppState& State();
bool Terminating();

}  // namespace plat::forms
