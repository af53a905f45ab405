// VELTO and mfpsim as real processes: the device's scan key opens the scan
// dialog modeless on the document application's entry when entry 3 is it,
// else on the first entry; the program prints the dialog while the root's
// trace setting is on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "install_root.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/profile.h"
#include "win/window.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

std::string Mfpsim() { return (mfptest::BinDir() / "mfpsim").string(); }

int RunMfpsim(const std::vector<std::string>& args) {
    const pid_t pid = mfptest::Spawn(Mfpsim(), args);
    return pid > 0 ? mfptest::WaitPid(pid) : -1;
}

class VeltoScanKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        veltoinstall::Options options;
        options.binDir = mfptest::BinDir();
        ASSERT_EQ(veltoinstall::InstallIntoRoot(options), "");
        program_ = veltoinstall::InstalledProgram();
        std::ofstream(root_.path() / "platform.conf", std::ios::app) << "velto.trace=1\n";
        device_ = mfptest::Spawn(Mfpsim(), {"serve"});
        ASSERT_GT(device_, 0);
        ASSERT_TRUE(WaitFor([] { return RunMfpsim({"ctl", "ping"}) == 0; }));
    }

    void TearDown() override {
        if (panel_) {
            const pid_t quit = mfptest::Spawn(program_.string(), {"0"});
            mfptest::WaitPid(quit);
            panel_->Wait(20000);
        }
        RunMfpsim({"ctl", "quit"});
        mfptest::WaitPid(device_);
    }

    // The settings file the panel finds at its start: the folder and e-mail
    // entries, two programs, and entry 3 with this name.
    void WriteSettings(const std::string& entry3) {
        auto write = [&](const char* section, const char* key, const std::string& value) {
            const std::string windowsFile = "c:\\Program Files\\Velto\\VELTO.INI";
            WritePrivateProfileStringA(section, key, value.c_str(), windowsFile.c_str());
        };
        write("ApInfo", "ApNumber", "4");
        write("0", "FName", "To File|0");
        write("1", "FName", "Email|1");
        write("2", "FName", "Paint|2");
        write("3", "FName", entry3);
        write("Papy", "Find", "0");
    }

    // Starts the panel with its output into a file of the root.
    void StartPanel() {
        out_ = root_.path() / "velto.out";
        const std::string program = program_.string();
        const std::string out = out_.string();
        panel_ = std::make_unique<mfptest::ForkedChild>([program, out] {
            if (!std::freopen(out.c_str(), "w", stdout)) return 126;
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            return 127;
        });
    }

    std::string Output() const {
        std::ifstream in(out_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The dialog's lines from "scan dialog:" on.
    std::string DialogTrace() const {
        const std::string text = Output();
        const auto at = text.find("scan dialog:");
        return at == std::string::npos ? std::string() : text.substr(at);
    }

    mfptest::TempRoot root_;
    std::filesystem::path program_;
    std::filesystem::path out_;
    pid_t device_ = -1;
    std::unique_ptr<mfptest::ForkedChild> panel_;
};

TEST_F(VeltoScanKeyTest, ScanKeyOpensTheDialogOnTheDocumentApplication) {
    struct Case {
        const char* entry3;
        const char* selectedLine;
    };
    for (const Case& c : {Case{"Papyrant|3", "  * 3 Papyrant\n"}, Case{"Viewer|3", "  * 0 To File\n"}}) {
        SCOPED_TRACE(c.entry3);
        WriteSettings(c.entry3);
        StartPanel();
        // The button thread runs from the panel's first show, which ends by
        // printing the user buttons.
        ASSERT_TRUE(WaitFor([&] { return Output().find("button 6:") != std::string::npos; })) << Output();
        ASSERT_EQ(RunMfpsim({"ctl", "key", "0", "0", "1", "0"}), 0);
        ASSERT_TRUE(WaitFor([&] { return DialogTrace().find(c.selectedLine) != std::string::npos; })) << Output();
        const std::string caption = plat::Utf8ToAnsi("應用程式");
        const HWND dialog = FindWindowA("TMainForm", caption.c_str());
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_NE(DialogTrace().find("  1 Email\n"), std::string::npos);

        // The quit request may find the panel still showing itself after its
        // start, beside the dialog: it ends the program all the same.
        const pid_t quit = mfptest::Spawn(program_.string(), {"0"});
        EXPECT_EQ(mfptest::WaitPid(quit), 0);
        EXPECT_EQ(panel_->Wait(20000), 0);
        panel_.reset();
    }
}

}  // namespace
