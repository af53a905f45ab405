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
#include "print_jobs.h"
#include "programs.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/monitor.h"
#include "win/spooler.h"

namespace {

namespace fs = std::filesystem;

// The monitor installed as the installer does it, and a queue on each port
// whose driver names it.
void InstallMonitorQueues(const mfptest::TempRoot& root) {
    fs::create_directories(root.c() / "windows" / "system32");
    fs::create_directories(root.c() / "windows" / "system");
    fs::copy_file(mfptest::BinDir() / "libRT552CLM.so", root.c() / "windows" / "system32" / "libRT552CLM.so");
    std::u16string monitor = u"RT552C Language Monitor", library = u"RT552CLM.DLL";
    MONITOR_INFO_2W info{monitor.data(), nullptr, library.data()};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    std::u16string driver = u"Monitored Driver", path = u"DV47K2DR.DLL", raw = u"RAW";
    std::u16string dependents(u"\0\0", 2);
    DRIVER_INFO_3W d{3, driver.data(), nullptr, path.data(), path.data(), path.data(), nullptr,
                     dependents.data(), monitor.data(), raw.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    for (auto [name, port] : {std::pair{u"Mon USB", u"USB001"}, std::pair{u"Mon LPT", u"LPT1"}}) {
        std::u16string n = name, p = port;
        PRINTER_INFO_2W queue{};
        queue.pPrinterName = n.data();
        queue.pPortName = p.data();
        queue.pDriverName = driver.data();
        queue.Attributes = PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
}

bool PrintRaw(const char* queue, const std::vector<std::uint8_t>& job) {
    std::string name = queue;
    HANDLE h = nullptr;
    if (!OpenPrinterA(name.data(), &h, nullptr)) return false;
    std::string doc = std::string("job for ") + queue;
    DOC_INFO_1A info{doc.data(), nullptr, nullptr};
    bool ok = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
    for (std::size_t at = 0; ok && at < job.size();) {
        DWORD written = 0;
        ok = WritePrinter(h, const_cast<std::uint8_t*>(job.data() + at), static_cast<DWORD>(job.size() - at),
                          &written) != 0;
        at += written;
    }
    ok = EndDocPrinter(h) && ok;
    ClosePrinter(h);
    return ok;
}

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
    InstallMonitorQueues(root);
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
    InstallMonitorQueues(root);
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
