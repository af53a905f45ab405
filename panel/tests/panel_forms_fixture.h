// The panel and the scan dialog as WinMain creates them, on the offscreen
// platform, with the job entries recording their calls, settings-file
// fixtures and stand-ins for the dialogs the panel opens modally.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/testing/dialogs.h"
#include "later_forms.h"
#include "logo_form.h"
#include "main_form.h"
#include "panel_ui_support.h"

namespace paneltest {

// One call of a job entry with the panel state it saw.
struct JobCall {
    std::string entry;
    int argument = -1;
    int jobKind = 0;
    int jobOrigin = 0;
    int copyMode = 0;
    int selected = -1;
    bool listShown = false;
};

class PanelFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        plat::forms::SetApplicationTitle("Velto");
    }

    void Start(const std::string& driver = "complete") {
        MakeProgramFolder(root_);
        SetDriverPath(FakeDriver(driver));
        logo_ = std::make_unique<velto::TLogoForm>(kProgramPath);
        main_ = std::make_unique<velto::TMainForm>(*logo_);
        logo_->SetMainForm(main_.get());
        phBk_ = std::make_unique<plat::forms::Form>("TPhBkForm");
        editAp_ = std::make_unique<velto::TEditApForm>();
        setup_ = std::make_unique<velto::TSetupForm>();
        logo_->SetDialogs(phBk_.get(), editAp_.get(), setup_.get());
        auto record = [this](const char* entry) {
            return [this, entry] { Record(entry, -1); };
        };
        main_->JobHooks.ScanToDestination = record("ScanToDestination");
        main_->JobHooks.RunCopyJob = record("RunCopyJob");
        main_->JobHooks.FillDevicePrinterList = record("FillDevicePrinterList");
        main_->JobHooks.OpenDestination = [this](int entry) { Record("OpenDestination", entry); };
    }

    void TearDown() override {
        if (logo_) {
            logo_->SetMainForm(nullptr);
            logo_->SetDialogs(nullptr, nullptr, nullptr);
        }
        main_.reset();
        logo_.reset();
    }

    void Record(const char* entry, int argument) {
        calls_.push_back({entry, argument, logo_->JobKind, logo_->JobOrigin, logo_->CopyMode,
                          main_->FuncCombox->currentIndex(), !main_->FuncCombox->isHidden()});
    }
    std::vector<JobCall> CallsOf(const std::string& entry) const {
        std::vector<JobCall> found;
        for (const JobCall& call : calls_)
            if (call.entry == entry) found.push_back(call);
        return found;
    }

    destinations::SettingsFile Settings() const { return logo_->Settings(); }

    // A program file in the root; returns its Windows path.
    std::string MakeProgram(const std::string& name) {
        std::filesystem::create_directories(root_.c() / "tools");
        std::ofstream(root_.c() / "tools" / name) << "program";
        return "c:\\tools\\" + name;
    }

    // Entries 0 and 1 of the default list, then programs at 2.. with these
    // paths ("" for a program that is not there): names "App<i>|<i>".
    void WriteEntries(const std::vector<std::string>& programPaths) {
        const destinations::SettingsFile settings = Settings();
        for (std::size_t k = 0; k < programPaths.size(); ++k) {
            const std::string section = std::to_string(k + 2);
            settings.WriteString(section, "FName", "App" + section + "|" + section);
            settings.WriteString(section, "DName", "App" + section);
            settings.WriteString(section, "Path", programPaths[k].empty() ? "c:\\tools\\missing.exe" : programPaths[k]);
        }
        settings.WriteInteger("ApInfo", "ApNumber", static_cast<int>(programPaths.size()) + 2);
    }

    QString RcText(int id) const { return plat::forms::Text(logo_->LoadRcString(id)); }

    mfptest::TempRoot root_;
    plat::forms::test::ScriptedMessageBoxes boxes_;
    std::unique_ptr<velto::TLogoForm> logo_;
    std::unique_ptr<velto::TMainForm> main_;
    std::unique_ptr<plat::forms::Form> phBk_;
    std::unique_ptr<velto::TEditApForm> editAp_;
    std::unique_ptr<velto::TSetupForm> setup_;
    std::vector<JobCall> calls_;
};

// Where the tests leave their screenshots.
inline std::filesystem::path ScreenshotDir() {
    const std::filesystem::path dir = mfptest::BinDir().parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace paneltest
