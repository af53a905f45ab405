// velto-demo: starts the panel's forms in the current root as the panel
// program does, for the program installed by velto-install-root (which
// must not be running), presses the panel's 2-in-1 copy button, then its
// 1-in-1 copy button, as a user would; then, with scripted answers to the
// modal forms, adds a destination through the list editor's preferences
// dialog and changes the current 2-in-1 copy preset, names the settings
// file's sections they wrote, and ends. The copy jobs print on the device's
// queue; its scale, copies and paper are named before and after each job.
#include <cstdio>
#include <memory>
#include <string>

#include "destinations/copy_presets.h"
#include "edit_ap_form.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "forms/timer.h"
#include "install_printer.h"
#include "install_root.h"
#include "later_forms.h"
#include "logo_form.h"
#include "main_form.h"
#include "setup_form.h"
#include "win/devmode.h"
#include "win/spooler.h"

namespace {

// Time for the panel to show itself and bind the driver before the first press.
constexpr int kSettleMilliseconds = 2000;

// The destination added: the paint program velto-install-root installs.
constexpr const char* kNewPath = "c:\\WINDOWS\\system32\\mspaint.exe";
constexpr const char* kNewName = "Sketch Pad";
constexpr const char* kNewDName = "Sketch";
// The 2-in-1 preset's new resolution position and brightness.
constexpr int kPresetResolution = 4;
constexpr int kPresetBrightness = -2;

// The device queue's scale, copies and paper, as the copy printing reads them.
void PrintQueueSettings(const char* when) {
    std::string name = veltoinstall::kPrinterName;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
    std::string line = "unreadable";
    if (OpenPrinterA(name.data(), &h, &use)) {
        DWORD needed = 0;
        GetPrinterA(h, 2, nullptr, 0, &needed);
        std::string buffer(needed, '\0');
        if (needed > 0 && GetPrinterA(h, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
            if (const auto* dm = static_cast<const DEVMODEA*>(info->pDevMode))
                line = "scale " + std::to_string(dm->dmScale) + ", copies " + std::to_string(dm->dmCopies) +
                       ", paper " + std::to_string(dm->dmPaperSize);
        }
        ClosePrinter(h);
    }
    std::printf("velto-demo: queue settings %s: %s\n", when, line.c_str());
    std::fflush(stdout);
}

// Opens the list editor from the tray menu, presses New and fills in the
// preferences dialog, then opens the 2-in-1 copy settings and changes the
// chosen preset through the same dialog; every modal form is answered by a
// script. Returns the sections the dialog wrote, in order.
std::string ChangePreferences(velto::TLogoForm& logo, velto::TMainForm& main, velto::TEditApForm& editAp,
                              velto::TSetupForm& setup) {
    plat::forms::test::ScriptedModals modals;
    std::string sections;
    modals.Script("TEditApForm", [&](plat::forms::Form&) {
        const int entry = main.FuncCombox->count();
        editAp.AddBtnClick();
        sections = "ApInfo " + std::to_string(entry) + " " + kNewDName;
        editAp.OkBtnClick();
        return plat::forms::mrOk;
    });
    modals.Script("TMainForm", [&](plat::forms::Form&) {
        const int preset = main.CopyCombox->currentIndex() < 0 ? 0 : main.CopyCombox->currentIndex();
        main.CopyCombox->setCurrentIndex(preset);
        main.SetupBtnClick();
        sections += ' ';
        sections += destinations::CopyPresetSection(logo.CopyMode, preset);
        return plat::forms::mrCancel;  // the copy settings themselves stay as they were
    });
    modals.Script("TSetupForm", [&](plat::forms::Form&) {
        if (main.PreferencesMode == 2) {
            setup.FuncResComboBox->setCurrentIndex(kPresetResolution);
            setup.FuncBrightTrackBar->setValue(kPresetBrightness);
        } else {
            setup.PathEdit->setText(plat::forms::Text(kNewPath));
            setup.NameEdit->setText(plat::forms::Text(kNewName));
            setup.DeviceEdit->setText(plat::forms::Text(kNewDName));
        }
        setup.OKButtonClick();
        return plat::forms::mrOk;
    });
    std::printf("velto-demo: list editor, New destination %s\n", kNewDName);
    std::fflush(stdout);
    logo.SetupConfigurationClick();
    std::printf("velto-demo: 2-in-1 copy settings, preset preferences\n");
    std::fflush(stdout);
    logo.Print2ConfigurationClick();
    return sections;
}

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
        PrintQueueSettings("before the copies");
        std::printf("velto-demo: 2-in-1 copy button\n");
        std::fflush(stdout);
        logo.Copy2BtnClick();
        PrintQueueSettings("after the 2-in-1 copy");
        std::printf("velto-demo: 1-in-1 copy button\n");
        std::fflush(stdout);
        logo.Image21Click();
        PrintQueueSettings("after the 1-in-1 copy");
        const std::string sections = ChangePreferences(logo, main, editAp, setup);
        std::printf("velto-demo: sections written: %s\n", sections.c_str());
        std::fflush(stdout);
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
