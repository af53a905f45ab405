// The process entry of Kestrune: "1" removes the driver silently, "2"
// installs the driver information files silently (neither needs a display),
// anything else shows the dialog.
#include <string>

#include "driver_removal.h"
#include "forms/application.h"
#include "removal_dlg.h"
#include "win/process.h"

int main(int argc, char** argv) {
    const kestrune::DriverRemoval removal(kestrune::CurrentVersion(), kestrune::InstallIniPath());
    switch (kestrune::ModeOf(plat::CommandLineTail(argc, argv))) {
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
