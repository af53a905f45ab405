// RT552CSM, the status monitor program. Started by the language monitor with
// the launch token it runs in job mode for one job; started otherwise it
// watches the printer and prints status-query jobs while the queue is idle.
// One copy runs per root: a second start hides the first one's window, asks
// it to the foreground and ends.
#include <memory>
#include <string>

#include "forms/application.h"
#include "monitor_forms.h"
#include "status_link.h"
#include "status_monitor.h"
#include "system_services.h"
#include "win/process.h"
#include "win/window.h"

int main(int argc, char** argv) {
    plat::forms::Application application(argc, argv);
    std::unique_ptr<statmon::MonitorForms> forms;
    {
        // Held from the search until the main window exists, so that two
        // starts at the same time cannot both become the monitor.
        plat::WindowNameLock lock;
        if (HWND running = FindWindowA(statuslink::kWindowClass, statuslink::kWindowTitle)) {
            ShowWindow(running, SW_HIDE);
            SetForegroundWindow(running);
            return 0;
        }
        forms = std::make_unique<statmon::MonitorForms>();
    }
    if (forms->Main().Handle() == nullptr) return 1;

    statmon::Options options;
    options.ntFamily = statmon::NtFamily();
    statmon::ProfileExchangeFile file(statmon::ExchangeFilePath(options.ntFamily));
    options.jobMode = statmon::IsJobMode(plat::CommandLineTail(argc, argv), statuslink::LaunchToken());
    options.testMode =
        file.ReadInt(statuslink::kJobSection, "TestMode", 0) == statmon::kTestModeValue;
    statmon::SystemSpooler spooler;
    statmon::SystemQueryPrinter query;
    statmon::SystemClock clock;
    statmon::Trace(std::string("starts ") + (options.jobMode ? "in job mode" : "interactively") +
                   (options.testMode ? " (test mode)" : "") + ", its main window " +
                   (IsWindowVisible(forms->Main().Handle()) ? "shown" : "hidden"));
    statmon::StatusMonitor monitor({file, spooler, query, *forms, clock}, options);
    forms->Bind(&monitor);
    monitor.OnCreate();
    application.Run();
    forms->Bind(nullptr);
    return 0;
}
