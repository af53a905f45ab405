// The process entry of VELTO: one panel per root. A second start shows the
// running panel, or with the command line "0" asks it to quit, and ends.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "later_forms.h"
#include "logo_form.h"
#include "main_form.h"
#include "win/paths.h"
#include "win/window.h"
#include "win/process.h"

namespace {

// Acts on the running panel; false when none runs.
bool SignalRunningPanel(const std::string& commandLine) {
    const HWND running = FindWindowA("TLogoForm", "Velto");
    if (!running) return false;
    if (IsIconic(running))
        ShowWindow(running, SW_SHOW);
    else if (commandLine == "0")
        PostMessageA(running, velto::WM_PANEL_REQUEST, 0, 0);
    else
        ShowWindow(running, SW_SHOW);
    return true;
}

std::string ProgramPath() {
    char path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length < sizeof path ? length : 0);
}

struct Forms {
    std::unique_ptr<velto::TLogoForm> LogoForm;
    std::unique_ptr<velto::TMainForm> MainForm;
    std::unique_ptr<velto::TPhBkForm> PhBkForm;
    std::unique_ptr<velto::TEditForm> EditForm;
    std::unique_ptr<velto::TAddSpeedDialForm> AddSpeedDialForm;
    std::unique_ptr<velto::TEditApForm> EditApForm;
    std::unique_ptr<velto::TSetupForm> SetupForm;
};

int Run(int argc, char** argv) {
    plat::forms::Application application(argc, argv);
    Forms forms;
    {
        // Held from the search until the panel's window exists, so that two
        // starts at the same time cannot both become the panel.
        plat::WindowNameLock lock;
        if (SignalRunningPanel(plat::CommandLineTail(argc, argv))) return 0;
        plat::forms::SetApplicationTitle("Velto");
        forms.LogoForm = std::make_unique<velto::TLogoForm>(ProgramPath());
    }
    forms.MainForm = std::make_unique<velto::TMainForm>(*forms.LogoForm);
    forms.LogoForm->SetMainForm(forms.MainForm.get());
    forms.PhBkForm = std::make_unique<velto::TPhBkForm>();
    forms.EditForm = std::make_unique<velto::TEditForm>();
    forms.AddSpeedDialForm = std::make_unique<velto::TAddSpeedDialForm>();
    forms.EditApForm = std::make_unique<velto::TEditApForm>();
    forms.SetupForm = std::make_unique<velto::TSetupForm>();
    forms.PhBkForm->Bind(*forms.LogoForm, *forms.EditForm, *forms.AddSpeedDialForm);
    forms.LogoForm->SetDialogs(forms.PhBkForm.get(), forms.EditApForm.get(), forms.SetupForm.get());
    // The main form shows itself at start, as an application's main form does.
    forms.LogoForm->show();
    application.Run();
    forms.LogoForm->SetMainForm(nullptr);
    forms.LogoForm->SetDialogs(nullptr, nullptr, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        MessageBoxA(nullptr, error.what(), "Velto", MB_OK | MB_ICONHAND);
    } catch (...) {
        MessageBoxA(nullptr, "Unknown error", "Velto", MB_OK | MB_ICONHAND);
    }
    return 0;
}
