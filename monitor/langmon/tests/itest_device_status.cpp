// The language monitor in the spooler service in front of the simulated
// printer with its status: pages go only as the device's memory allows, a
// jam, paper out and a toner warning hold the job until they are cleared or
// Continue is pressed, a job deleted in the spooler ends with the cancel
// sequence, the device's cancel key stops the job's data, and a device that
// goes off holds the data until Continue. The jam, paper out and the
// deleted job run on both interfaces (USB and the parallel port).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "exchange_file_reader.h"
#include "monitored_queues.h"
#include "print_jobs.h"
#include "mfpsim_ctl.h"
#include "programs.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

using langmontest::InstallMonitorQueues;
using langmontest::PrintRaw;

using mfpsimtest::Ctl;

bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class DeviceStatusChain : public ::testing::Test {
protected:
    void Start(DWORD attributes, std::vector<std::vector<std::string>> settings) {
        InstallMonitorQueues(root_, attributes);
        if (HasFatalFailure()) return;
        device_ = std::make_unique<mfpsimtest::Server>(std::vector<std::string>{"--lpt", "1"});
        ASSERT_TRUE(device_->Ready()) << device_->Errors();
        for (const auto& s : settings) {
            std::vector<std::string> words{"printer"};
            words.insert(words.end(), s.begin(), s.end());
            Ctl(words);
        }
    }
    void Print(int pages) {
        const auto job = mfpsimtest::MakePrintJob(pages);
        ASSERT_FALSE(job.empty());
        ASSERT_TRUE(PrintRaw(queue_.c_str(), job));
    }
    std::map<std::string, std::map<std::string, std::string>> Ini() {
        return langmontest::ReadIni(exchange_);
    }
    // The exchange file shows this state and value.
    bool Shows(const std::string& state, const std::string& value) {
        auto ini = Ini();
        return ini["lm printer status"]["currentprinterstatus"] == state && ini["lm printer status"]["valuecode"] == value;
    }
    void PressContinue() {
        ASSERT_TRUE(WritePrivateProfileStringA("Button Event", "ContinueGo", "1", exchangeName_.c_str()));
    }
    // The printer port's writes in the device log that carry more than a
    // probe (2 zero bytes, while the data is held).
    std::size_t DeviceWrites() {
        std::istringstream in(Ctl({"log"}));
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string seq, where, kind, length;
            words >> seq >> where >> kind >> length;
            if (kind == "write" && !length.empty() && length.back() == ':' && std::stoul(length) > 2) ++n;
        }
        return n;
    }
    // The queue's job ids.
    std::vector<DWORD> Jobs() {
        std::string name = queue_;
        HANDLE h = nullptr;
        if (!OpenPrinterA(name.data(), &h, nullptr)) return {};
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0, count = 0;
        std::vector<DWORD> ids;
        if (EnumJobsW(h, 0, 16, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count))
            for (DWORD i = 0; i < count; ++i) ids.push_back(reinterpret_cast<JOB_INFO_1W*>(buffer.data())[i].JobId);
        ClosePrinter(h);
        return ids;
    }
    bool DeleteJob() {
        const auto ids = Jobs();
        if (ids.empty()) return false;
        std::string name = queue_;
        HANDLE h = nullptr;
        if (!OpenPrinterA(name.data(), &h, nullptr)) return false;
        const bool ok = SetJobW(h, ids[0], 0, nullptr, JOB_CONTROL_DELETE) != 0;
        ClosePrinter(h);
        return ok;
    }

    mfptest::TempRoot root_;
    std::string queue_ = "Mon USB";  // "Mon LPT" prints through the parallel port
    std::unique_ptr<mfpsimtest::Server> device_;
    std::filesystem::path exchange_ = root_.c() / "windows" / "system32" / "RT552CSM.dat";
    std::string exchangeName_ = "c:\\windows\\system32\\RT552CSM.dat";
};

// The rows that run on either interface: the queue on USB001 or on LPT1.
class DeviceStatusOnEachPort : public DeviceStatusChain, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { queue_ = GetParam(); }
    void TearDown() override {
        // The job went through the queue's interface: status reads by the
        // vendor get command on USB; on the parallel port by reads, each
        // followed by the monitor's 4 zero bytes.
        if (!device_) return;
        const std::string log = Ctl({"log"});
        if (queue_ == "Mon LPT") {
            EXPECT_NE(log.find(" read asked 64 "), std::string::npos) << log;
            EXPECT_NE(log.find(" write 4: 00 00 00 00"), std::string::npos) << log;
            EXPECT_EQ(log.find("usbprint0#"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(" control 0x0022003C "), std::string::npos) << log;
            EXPECT_EQ(log.find("lpt1#"), std::string::npos) << log;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Ports, DeviceStatusOnEachPort, ::testing::Values("Mon USB", "Mon LPT"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

TEST_F(DeviceStatusChain, PagesGoOnlyAsTheDevicesMemoryAllows) {
    Start(PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, {{"memory", "1"}, {"pagetime", "1500"}});
    if (HasFatalFailure()) return;
    Print(3);
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(90000));
    const std::string log = Ctl({"log"});
    // The monitor saw the memory full and held the next page until it was not.
    EXPECT_NE(log.find(" 74 81 00;"), std::string::npos) << log;
    const std::string printed = Ctl({"printed"});
    EXPECT_NE(printed.find("job: 3 page(s)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("complete"), std::string::npos) << printed;
    EXPECT_NE(Ctl({"printer", "status"}).find("printed 3"), std::string::npos);
}

TEST_P(DeviceStatusOnEachPort, AJamOnPageTwoHoldsTheJobUntilClearedThenEveryPageDecodes) {
    Start(PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, {{"jam", "drum", "page", "2"}, {"pagetime", "300"}});
    if (HasFatalFailure()) return;
    Print(2);
    ASSERT_TRUE(WaitFor([&] { return Shows("33", "132"); }, 30000)) << Ctl({"log"});
    EXPECT_FALSE(plat::test::WaitForIdleSpooler(1000));
    EXPECT_NE(Ctl({"printer", "status"}).find("jam 132"), std::string::npos);
    Ctl({"printer", "jam", "clear"});
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
    const std::string printed = Ctl({"printed"});
    EXPECT_NE(printed.find("job: 2 page(s)"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("broken"), std::string::npos) << printed;
    EXPECT_TRUE(std::filesystem::exists(root_.path() / "printed" / "job1-page2.pbm"));
    EXPECT_NE(Ctl({"printer", "status"}).find("printed 2"), std::string::npos);
}

TEST_P(DeviceStatusOnEachPort, PaperOutHoldsTheLastPageUntilPaperIsLoaded) {
    Start(PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, {{"paper", "mpf", "empty"}});
    if (HasFatalFailure()) return;
    Print(2);
    ASSERT_TRUE(WaitFor([&] { return Shows("32", "129"); }, 30000)) << Ctl({"log"});
    EXPECT_FALSE(plat::test::WaitForIdleSpooler(1500));
    EXPECT_NE(Ctl({"printer", "status"}).find("printed 0"), std::string::npos);
    Ctl({"printer", "paper", "mpf", "loaded"});
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
    EXPECT_NE(Ctl({"printed"}).find("job: 2 page(s)"), std::string::npos);
    EXPECT_NE(Ctl({"printer", "status"}).find("printed 2"), std::string::npos);
}

// The warning wins only while the memory is neither empty nor full (else
// the memory's state decides), so it shows at page 2 with page 1 printing,
// and holds page 3 until Continue.
TEST_F(DeviceStatusChain, TonerLowHoldsTheJobUntilContinue) {
    Start(PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, {{"toner", "low"}, {"pagetime", "3000"}});
    if (HasFatalFailure()) return;
    Print(3);
    ASSERT_TRUE(WaitFor([&] { return Shows("7", "129"); }, 30000)) << Ctl({"log"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::size_t writes = DeviceWrites();
    EXPECT_FALSE(plat::test::WaitForIdleSpooler(2000));
    EXPECT_EQ(DeviceWrites(), writes) << "data went on while the warning held it";
    EXPECT_EQ(Count(Ctl({"printed"}), "job: "), 0u);
    PressContinue();
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(40000));
    EXPECT_NE(Ctl({"printed"}).find("job: 3 page(s)"), std::string::npos);
    EXPECT_EQ(Ini()["button event"]["continuego"], "0");
}

// The page in the device's memory prints for a minute, so the monitor holds
// page 2 at its start.
TEST_P(DeviceStatusOnEachPort, AJobDeletedMidPageEndsWithTheCancelSequence) {
    Start(0, {{"memory", "1"}, {"pagetime", "60000"}});
    if (HasFatalFailure()) return;
    Print(3);
    ASSERT_TRUE(WaitFor([&] { return Ctl({"log"}).find(" 74 81 00") != std::string::npos; }, 30000));
    ASSERT_TRUE(DeleteJob());
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
    const std::string printed = Ctl({"printed"});
    EXPECT_NE(printed.find("job: 1 page(s)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("cancelled (cancel sequence), page 2 cut and dropped"), std::string::npos) << printed;
    EXPECT_EQ(Count(printed, "job: "), 1u) << printed;
    EXPECT_EQ(Ini()["job information"]["jobcancel"], "1");
}

TEST_F(DeviceStatusChain, TheCancelKeyStopsTheJobsData) {
    Start(0, {{"memory", "1"}, {"pagetime", "60000"}});
    if (HasFatalFailure()) return;
    Print(3);
    ASSERT_TRUE(WaitFor([&] { return Ctl({"log"}).find(" 74 81 00") != std::string::npos; }, 30000));
    Ctl({"printer", "cancelkey"});
    ASSERT_TRUE(WaitFor([&] { return Ini()["job information"]["pjlstatusstr"] == "10007"; }, 30000))
        << Ctl({"log"});
    const std::size_t writes = DeviceWrites();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(DeviceWrites(), writes) << "data went on after the cancel";
    ASSERT_TRUE(DeleteJob());
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
    const std::string printed = Ctl({"printed"});
    EXPECT_NE(printed.find("job: 1 page(s)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("cancelled (cancel key)"), std::string::npos) << printed;
    EXPECT_EQ(Count(printed, "job: "), 1u) << printed;
}

TEST_F(DeviceStatusChain, PowerOffHoldsTheDataUntilContinue) {
    Start(PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, {{"memory", "1"}, {"pagetime", "4000"}});
    if (HasFatalFailure()) return;
    Print(2);
    ASSERT_TRUE(WaitFor([&] { return Ctl({"log"}).find(" 74 81 00") != std::string::npos; }, 30000));
    Ctl({"printer", "off"});
    ASSERT_TRUE(WaitFor([&] { return Ctl({"log"}).find("no answer (power off)") != std::string::npos; }, 10000));
    // The failed probe after the failed read marks the port dead.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Ctl({"printer", "on"});
    // Back on, the port failure holds the data until Continue.
    const std::size_t writes = DeviceWrites();
    EXPECT_FALSE(plat::test::WaitForIdleSpooler(6000));
    EXPECT_EQ(DeviceWrites(), writes);
    PressContinue();
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
    EXPECT_NE(Ctl({"printed"}).find("job: 2 page(s)"), std::string::npos);
}

}  // namespace

namespace {

// A parallel port that takes only part of each write: the monitor holds the
// rest, reads the status (then writes its 4 zero bytes) and sends the rest
// after its pad, wherever in the page the cut fell.
TEST_F(DeviceStatusChain, PagesDecodeWhenTheParallelPortTakesPartOfEachWrite) {
    queue_ = "Mon LPT";
    Start(PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST, {{"pace", "1000"}});
    if (HasFatalFailure()) return;
    Print(2);
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(60000));
    const std::string printed = Ctl({"printed"});
    EXPECT_NE(printed.find("job: 2 page(s)"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("broken"), std::string::npos) << printed;
    EXPECT_TRUE(std::filesystem::exists(root_.path() / "printed" / "job1-page2.pbm"));
}

}  // namespace
