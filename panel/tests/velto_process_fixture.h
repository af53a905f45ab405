// VELTO and mfpsim as real processes in a test's own root: the root set up
// as the installer would (with the panel's trace setting on), the simulated
// device serving it, the panel started offscreen with its output into a
// file of the root, and both ended afterwards.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "install_root.h"
#include "temp_root.h"

namespace paneltest {

// Polls a condition without an event loop (this process has no windows).
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

inline std::string Mfpsim() { return (mfptest::BinDir() / "mfpsim").string(); }

// The mfpsim program with these arguments, to its end; its exit code.
inline int RunMfpsim(const std::vector<std::string>& args) {
    const pid_t pid = mfptest::Spawn(Mfpsim(), args);
    return pid > 0 ? mfptest::WaitPid(pid) : -1;
}

class VeltoProcessTest : public ::testing::Test {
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
            BeforePanelQuits();
            const pid_t quit = mfptest::Spawn(program_.string(), {"0"});
            mfptest::WaitPid(quit);
            panel_->Wait(20000);
        }
        RunMfpsim({"ctl", "quit"});
        mfptest::WaitPid(device_);
    }

    // What a test waits for before the panel is asked to quit at the end.
    virtual void BeforePanelQuits() {}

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

    // What the panel has printed so far.
    std::string Output() const {
        std::ifstream in(out_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    mfptest::TempRoot root_;
    std::filesystem::path program_;
    std::filesystem::path out_;
    pid_t device_ = -1;
    std::unique_ptr<mfptest::ForkedChild> panel_;
};

}  // namespace paneltest
