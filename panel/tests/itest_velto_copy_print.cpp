// The copy job end to end with real processes: velto-demo presses the
// panel's 2-in-1 and 1-in-1 copy buttons with three sheets in mfpsim's
// feeder; the sheets print on the installed queue through the spooler
// service and the driver loaded by the device context, and mfpsim's printer
// checks and decodes every job. Two copies of the two 2-up sheets print
// 1, 2, 1, 2 with collation and 1, 1, 2, 2 without (the same sheet decodes to
// the same page); every page header says 1 copy and the paper of the A5
// copy; this test, as a second process, sees the queue hold scale 50, one
// copy and A5 while the job runs, and the old values afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "child_process.h"
#include "destinations/ap_list.h"
#include "destinations/copy_presets.h"
#include "destinations/settings_file.h"
#include "install_printer.h"
#include "install_root.h"
#include "temp_root.h"
#include "win/gdi.h"
#include "win/spooler.h"

namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

std::string Bin(const char* name) { return (mfptest::BinDir() / name).string(); }

// Runs a program with its standard output into a file; its exit status.
int RunTo(const std::string& program, const std::vector<std::string>& args, const fs::path& out, int timeoutMs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) ::_exit(127);
        ::dup2(fd, 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid > 0 ? mfptest::WaitPid(pid, timeoutMs) : -1;
}

struct QueueSettings {
    SHORT scale = 0, copies = 0, paper = 0;
    bool operator==(const QueueSettings&) const = default;
};

QueueSettings ReadQueue() {
    std::string name = veltoinstall::kPrinterName;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA use{nullptr, nullptr, PRINTER_ACCESS_USE};
    QueueSettings s;
    if (!OpenPrinterA(name.data(), &h, &use)) return s;
    DWORD needed = 0;
    GetPrinterA(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (needed > 0 && GetPrinterA(h, 2, buffer.data(), needed, &needed))
        if (const auto* dm = static_cast<const DEVMODEA*>(reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())->pDevMode))
            s = {dm->dmScale, dm->dmCopies, dm->dmPaperSize};
    ClosePrinter(h);
    return s;
}

struct DecodedPage {
    int copies = -1, paper = -1;
    std::string pbm;
};

// The jobs of `mfpsim ctl printed`, each as its pages.
std::vector<std::vector<DecodedPage>> PrintedJobs(const fs::path& listing) {
    std::vector<std::vector<DecodedPage>> jobs;
    std::ifstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("job", 0) == 0) jobs.emplace_back();
        if (line.rfind("page ", 0) != 0 || jobs.empty()) continue;
        DecodedPage p;
        const auto number = [&](const std::string& key) {
            const std::size_t at = line.find(key);
            return at == std::string::npos ? -1 : std::stoi(line.substr(at + key.size()));
        };
        p.copies = number(", copies ");
        p.paper = number(", paper ");
        const std::size_t pbm = line.rfind(", ");
        if (pbm != std::string::npos && line.size() > 4 && line.substr(line.size() - 4) == ".pbm") p.pbm = line.substr(pbm + 2);
        jobs.back().push_back(p);
    }
    return jobs;
}

std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class VeltoCopyPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(veltoinstall::InstallIntoRoot(veltoinstall::TypicalMachine(mfptest::BinDir())), "");
        device_ = mfptest::Spawn(Bin("mfpsim"), {"serve"});
        ASSERT_GT(device_, 0);
        ASSERT_TRUE(WaitFor([] { return RunTo(Bin("mfpsim"), {"ctl", "ping"}, "/dev/null", 10000) == 0; }));
    }
    void TearDown() override {
        RunTo(Bin("mfpsim"), {"ctl", "quit"}, "/dev/null", 10000);
        mfptest::WaitPid(device_);
    }

    // The settings file the panel finds: the default list, and the 2-in-1
    // preset at 2 copies of A5 at 50 per cent.
    void WriteSettings(bool collate) {
        const destinations::SettingsFile settings("c:\\Program Files\\Velto\\VELTO.INI");
        if (!settings.Exists()) destinations::WriteDefaultApList(settings, {"Scans", "Velto"}, 2);
        const std::string section = destinations::CopyPresetSection(2, 0);
        settings.WriteInteger("copy", "2", 0);
        settings.WriteInteger(section, "CopyPage", 2);
        settings.WriteBool(section, "Collate", collate);
        settings.WriteInteger(section, "Scale", 50);
        settings.WriteInteger(section, "ScanSize", 3);
        settings.WriteInteger(section, "Resolution", 0);
    }

    pid_t device_ = -1;
    mfptest::TempRoot root_;
};

TEST_F(VeltoCopyPrintTest, TheCopyJobsPrintInCollationOrderWithTheQueueSetForTheirTime) {
    const QueueSettings before = ReadQueue();
    ASSERT_NE(before.scale, 0);
    ASSERT_NE(before, (QueueSettings{50, 1, 11}));
    std::size_t jobsBefore = 0;
    for (const bool collate : {true, false}) {
        SCOPED_TRACE(collate ? "collated" : "not collated");
        WriteSettings(collate);
        ASSERT_EQ(RunTo(Bin("mfpsim"), {"ctl", "service", "sheets", "3"}, "/dev/null", 10000), 0);
        // Watch the queue from this process while velto-demo runs.
        std::atomic<bool> running{true}, seenCopySettings{false};
        std::thread watcher([&] {
            while (running)
                if (ReadQueue() == QueueSettings{50, 1, 11}) seenCopySettings = true;
        });
        const int demo = RunTo(Bin("velto-demo"), {}, root_.path() / "velto-demo.out", 300000);
        running = false;
        watcher.join();
        ASSERT_EQ(demo, 0);
        EXPECT_TRUE(seenCopySettings);
        EXPECT_EQ(ReadQueue(), before);
        std::ifstream out(root_.path() / "velto-demo.out");
        const std::string text((std::istreambuf_iterator<char>(out)), {});
        EXPECT_NE(text.find("queue settings before the copies: scale " + std::to_string(before.scale)), std::string::npos)
            << text;

        // The 2-in-1 job (two sheets, two copies) and the 1-in-1 job.
        std::vector<std::vector<DecodedPage>> jobs;
        ASSERT_TRUE(WaitFor([&] {
            RunTo(Bin("mfpsim"), {"ctl", "printed"}, root_.path() / "printed.txt", 10000);
            jobs = PrintedJobs(root_.path() / "printed.txt");
            return jobs.size() >= jobsBefore + 2;
        }));
        ASSERT_EQ(jobs.size(), jobsBefore + 2);
        const auto& copies = jobs[jobsBefore];
        ASSERT_EQ(copies.size(), 4u);
        std::vector<std::string> pages;
        for (const DecodedPage& p : copies) {
            EXPECT_EQ(p.copies, 1);
            EXPECT_EQ(p.paper, 6);  // the device's code of A5
            pages.push_back(Bytes(p.pbm));
            EXPECT_GT(pages.back().size(), 1000u);
        }
        if (collate) {
            EXPECT_EQ(pages[0], pages[2]);
            EXPECT_EQ(pages[1], pages[3]);
        } else {
            EXPECT_EQ(pages[0], pages[1]);
            EXPECT_EQ(pages[2], pages[3]);
        }
        EXPECT_NE(pages[0], collate ? pages[1] : pages[2]);
        EXPECT_EQ(jobs[jobsBefore + 1].size(), 1u);
        jobsBefore = jobs.size();
    }
}

}  // namespace
