// The process entry of Kestrune: "1" removes the driver silently, "2"
// installs the driver information files silently (neither needs a display),
// anything else shows the dialog.
#include <string>

#include "driver_removal.h"
#include "forms/application.h"
#include "removal_dlg.h"

namespace {

// The command line behind the program name, as the system hands it over.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const kestrune::DriverRemoval removal(kestrune::CurrentVersion(), kestrune::InstallIniPath());
    switch (kestrune::ModeOf(CommandLine(argc, argv))) {
        case kestrune::Mode::Remove:
            removal.RemoveDriver();
            return 0;
        case kestrune::Mode::InstallInf:
            removal.InstallInfFiles();
            return 0;
        case kestrune::Mode::Dialog:
            break;
    }
    plat::forms::Application application(argc, argv);
    plat::forms::SetApplicationTitle("Kestrune");
    kestrune::CRemovalDlg dialog(removal);
    dialog.ShowModal();
    return 0;
}
