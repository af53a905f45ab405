// VELTO and mfpsim as real processes: the device's scan key opens the scan
// dialog modeless on the document application's entry when entry 3 is it,
// else on the first entry; the program prints the dialog while the root's
// trace setting is on.
#include <gtest/gtest.h>

#include <string>

#include "velto_process_fixture.h"
#include "win/codepage.h"
#include "win/profile.h"
#include "win/window.h"

namespace {

using paneltest::RunMfpsim;
using paneltest::WaitFor;

class VeltoScanKeyTest : public paneltest::VeltoProcessTest {
protected:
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

    // The dialog's lines from "scan dialog:" on.
    std::string DialogTrace() const {
        const std::string text = Output();
        const auto at = text.find("scan dialog:");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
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
