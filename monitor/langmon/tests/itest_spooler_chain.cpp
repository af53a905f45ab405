// The language monitor in the spooler service, in front of the simulated
// device's USB and parallel printer ports: jobs sent at once to a queue on
// each never interleave at the device, the second starting only after the
// first one's end, each arrives whole and is decoded, and every job leaves
// the exchange file reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "exchange_file_reader.h"
#include "monitored_queues.h"
#include "print_jobs.h"
#include "programs.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/monitor.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

namespace fs = std::filesystem;
using langmontest::InstallMonitorQueues;
using langmontest::PrintRaw;

struct DeviceWrite {
    std::string endpoint;
    std::size_t length = 0;
};

// The printer ports' writes in the device log, in order.
std::vector<DeviceWrite> PrinterWrites(const std::string& log) {
    std::vector<DeviceWrite> writes;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string seq, where, kind, length;
        words >> seq >> where >> kind >> length;
        if (kind != "write" || length.empty() || length.back() != ':') continue;
        const std::string endpoint = where.substr(0, where.find('#'));
        if (endpoint != "usbprint0" && endpoint != "lpt1") continue;
        writes.push_back({endpoint, std::stoul(length.substr(0, length.size() - 1))});
    }
    return writes;
}

TEST(LanguageMonitorChain, JobsOnTwoPortsRunOneAfterTheOtherAndArriveWhole) {
    mfptest::TempRoot root;
    InstallMonitorQueues(root, PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST);
    if (HasFatalFailure()) return;
    const auto usbJob = mfpsimtest::MakePrintJob(2);
    const auto lptJob = mfpsimtest::MakePrintJob(3);
    ASSERT_FALSE(usbJob.empty() || lptJob.empty());
    mfpsimtest::Server device({"--lpt", "1"});
    ASSERT_TRUE(device.Ready()) << device.Errors();
    // Small takes make each job many writes, so jobs that ran at once would
    // show interleaved in the log.
    ASSERT_EQ(mfpsimtest::Run("mfpsim", {"ctl", "printer", "pace", "8192"}).exitCode, 0);

    auto usb = std::async(std::launch::async, [&] { return PrintRaw("Mon USB", usbJob); });
    auto lpt = std::async(std::launch::async, [&] { return PrintRaw("Mon LPT", lptJob); });
    EXPECT_TRUE(usb.get());
    EXPECT_TRUE(lpt.get());
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(60000));

    const auto writes = PrinterWrites(mfpsimtest::Run("mfpsim", {"ctl", "log"}).out);
    ASSERT_GT(writes.size(), 4u);
    int switches = 0;
    std::map<std::string, std::size_t> bytes;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i > 0 && writes[i].endpoint != writes[i - 1].endpoint) ++switches;
        bytes[writes[i].endpoint] += writes[i].length;
    }
    EXPECT_EQ(switches, 1) << "the jobs interleaved at the device";
    // The job with the monitor's pads at its page boundaries (and, on the
    // parallel port, the zero bytes after each status read).
    EXPECT_GT(bytes["usbprint0"], usbJob.size());
    EXPECT_GT(bytes["lpt1"], lptJob.size());

    const std::string printed = mfpsimtest::Run("mfpsim", {"ctl", "printed"}).out;
    EXPECT_NE(printed.find("job: 2 page(s)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("job: 3 page(s)"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("broken"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("incomplete"), std::string::npos) << printed;

    auto ini = langmontest::ReadIni(root.c() / "windows" / "system32" / "RT552CSM.dat");
    EXPECT_EQ(ini["job information"]["lmrun"], "0");
    EXPECT_EQ(ini["job information"]["jobid"], "0");
    EXPECT_EQ(ini["job information"]["wdocname"], "0000-");
    const std::string name = ini["printer information"]["printername"];
    EXPECT_TRUE(name == "004D-006F-006E-0020-0055-0053-0042-0000" || name == "004D-006F-006E-0020-004C-0050-0054-0000")
        << name;
}

// On Windows 9x the spooler hands the monitor 8-bit names: the port is still
// known as USB, the printer name takes the 9x form, the exchange file lies in
// the system folder, and the job reaches the device.
TEST(LanguageMonitorChain, OnWindows9xTheNamesAreEightBitText) {
    mfptest::TempRoot root;
    std::ofstream(root.path() / "platform.conf") << "version=4.10\n";
    InstallMonitorQueues(root, PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST);
    if (HasFatalFailure()) return;
    const auto job = mfpsimtest::MakePrintJob(1);
    ASSERT_FALSE(job.empty());
    mfpsimtest::Server device({"--lpt", "1"});
    ASSERT_TRUE(device.Ready()) << device.Errors();
    EXPECT_TRUE(PrintRaw("Mon USB", job));
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(60000));
    const std::string printed = mfpsimtest::Run("mfpsim", {"ctl", "printed"}).out;
    EXPECT_NE(printed.find("job: 1 page(s)"), std::string::npos) << printed;
    EXPECT_FALSE(fs::exists(root.c() / "windows" / "system32" / "RT552CSM.dat"));
    auto ini = langmontest::ReadIni(root.c() / "windows" / "system" / "RT552CSM.dat");
    EXPECT_EQ(ini["printer information"]["printername"], "4D-6F-6E-20-55-53-42-00");
    EXPECT_EQ(ini["job information"]["lmrun"], "0");
}

}  // namespace
