// velto-demo: starts the panel's forms in the current root as the panel
// program does, for the program installed by velto-install-root (which
// must not be running), presses the panel's 2-in-1 copy button, then its
// 1-in-1 copy button, as a user would, and ends. What each copy job
// printed is where the copy printing puts it (see copy_print_standin.h).
#include <cstdio>
#include <memory>
#include <string>

#include "forms/application.h"
#include "forms/timer.h"
#include "install_root.h"
#include "later_forms.h"
#include "logo_form.h"
#include "main_form.h"

namespace {

// Time for the panel to show itself and bind the driver before the first press.
constexpr int kSettleMilliseconds = 2000;

int Run(int argc, char** argv, const std::string& program) {
    plat::forms::Application application(argc, argv);
    plat::forms::SetApplicationTitle("Velto");
    velto::TLogoForm logo(program);
    velto::TMainForm main(logo);
    logo.SetMainForm(&main);
    velto::TPhBkForm phBk;
    velto::TEditForm edit;
    velto::TAddSpeedDialForm addSpeedDial;
    velto::TEditApForm editAp;
    velto::TSetupForm setup;
    phBk.Bind(logo, edit, addSpeedDial);
    logo.SetDialogs(&phBk, &editAp, &setup);
    logo.show();

    plat::forms::Timer press;
    press.SetInterval(kSettleMilliseconds);
    press.SetHandler([&] {
        press.SetEnabled(false);
        std::printf("velto-demo: 2-in-1 copy button\n");
        std::fflush(stdout);
        logo.Copy2BtnClick();
        std::printf("velto-demo: 1-in-1 copy button\n");
        std::fflush(stdout);
        logo.Image21Click();
        plat::forms::Terminate();
    });
    press.SetEnabled(true);
    application.Run();
    logo.SetMainForm(nullptr);
    logo.SetDialogs(nullptr, nullptr, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv, std::string(veltoinstall::kProgramFolder) + "\\VELTO");
    } catch (...) {
        std::fprintf(stderr, "velto-demo: the panel's forms failed\n");
        return 1;
    }
}
