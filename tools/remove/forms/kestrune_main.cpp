// The process entry of Kestrune: "1" removes the driver silently, "2"
// installs the driver information files silently (neither needs a display),
// anything else shows the dialog. A silent mode exits with status 1 when it
// left an item in place (named on standard error), 0 otherwise.
#include <cstdio>
#include <string>

#include "driver_removal.h"
#include "forms/application.h"
#include "removal_dlg.h"
#include "win/process.h"

namespace {

// The silent modes show nothing, but tell their caller what they left in
// place: one line each on standard error, and exit status 1.
int ReportLeftovers(const kestrune::Leftovers& left) {
    for (const auto& item : left) std::fprintf(stderr, "Kestrune: %s\n", kestrune::Describe(item).c_str());
    return left.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const kestrune::DriverRemoval removal(kestrune::CurrentVersion(), kestrune::InstallIniPath());
    switch (kestrune::ModeOf(plat::CommandLineTail(argc, argv))) {
        case kestrune::Mode::Remove:
            return ReportLeftovers(removal.RemoveDriver());
        case kestrune::Mode::InstallInf: {
            kestrune::Leftovers left;
            removal.InstallInfFiles(&left);
            return ReportLeftovers(left);
        }
        case kestrune::Mode::Dialog:
            break;
    }
    plat::forms::Application application(argc, argv);
    plat::forms::SetApplicationTitle("Kestrune");
    kestrune::CRemovalDlg dialog(removal);
    dialog.ShowModal();
    return 0;
}
