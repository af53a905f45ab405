// A job written through WritePrinter to a queue on the USB port reaches the
// simulated printer's endpoint, which checks and decodes it.
#include <gtest/gtest.h>

#include "mfpsim/device.h"
#include "pdev.h"
#include "printer_state.h"
#include "settings_record.h"
#include "stream_writer.h"
#include "child_process.h"
#include "temp_root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

// Drives the driver's functions directly instead of going through a printer DC: enable, complete,
// surface, job, then the teardown in reverse order.
TEST(PrinterPort, BlankPageJobThroughTheUsbPortIsDecodedByTheDevice) {
    mfptest::TempRoot root;
    mfpsim::Device device;
    std::string error;
    // The device is up before the queue is used, so the USB001 port has an endpoint to write to.
    ASSERT_TRUE(device.Start(root.path(), &error)) << error;

    PRINTER_INFO_2W info{};
    std::u16string name = u"Device Queue", port = u"USB001";
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr);

    render::SetMetricFlag(true);
    render::SettingsRecord s;
    render::SetDefaultDevmode(&s, name.c_str());
    GDIINFO gdi{};
    DEVINFO dev{};
    DHPDEV h = render::EnablePDEV(&s.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, s.dm.dmDeviceName, printer);
    ASSERT_NE(h, nullptr);
    render::DeviceRecord& r = *render::RecordOf(h);
    // The value is only a token for the device handle GDI would pass.
    render::CompletePDEV(h, reinterpret_cast<HDEV>(0x77));
    ASSERT_NE(render::EnableSurface(h), nullptr);
    ASSERT_TRUE(render::BeginJob(&r));
    // No page entry runs here, so the test counts the side itself before writing it; the decoded
    // page is expected to be number 1.
    ++r.sidesOutput;
    ASSERT_TRUE(render::WriteBlankPage(&r));
    ASSERT_TRUE(render::EndJob(&r));
    render::DisableSurface(h);
    render::DisablePDEV(h);
    ClosePrinter(printer);
    // EndJob and ClosePrinter only hand the job to the spooler, which delivers it on its own time;
    // reading the device's jobs sooner could find none.
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(20000));

    std::vector<mfpsim::print::JobReport> jobs;
    // The list is copied inside the callback, so the checks below work on the test's own copy and
    // not on the running device's state.
    device.WithState([&](mfpsim::DeviceState& state) { jobs = state.Part<mfpsim::print::PrinterPart>().jobs; });
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_FALSE(jobs[0].error) << jobs[0].error->rule;
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    EXPECT_EQ(jobs[0].pages[0].pageNumber, 1);
    EXPECT_EQ(jobs[0].pages[0].decodedBlack, 0u);
    EXPECT_TRUE(std::filesystem::exists(jobs[0].pages[0].pbmFile));
    std::string out;
    ASSERT_TRUE(device.Control("printed", out));
    EXPECT_NE(out.find("1 page(s)"), std::string::npos) << out;
    device.Stop();
}

}  // namespace

namespace {

// Three results are told apart: 0 for a whole stream, 1 for one that is cut short, 2 for a file
// that does not exist.
TEST(PrintCheckCommand, ExitStatusTellsAGoodStreamFromABrokenOne) {
    mfptest::TempRoot root;
    const auto bin = mfptest::BinDir();
    // A blank job from printblank through a queue on a file port.
    const auto good = root.path() / "good.prn";
    {
        PRINTER_INFO_2W info{};
        std::u16string name = u"File Queue", port = u"c:\\good.prn";
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer, nullptr);
        ClosePrinter(printer);
        // printblank is a process of its own and finds the queue by name, so the handle can be
        // closed before it starts.
        ASSERT_EQ(mfptest::WaitPid(mfptest::Spawn((bin / "printblank").string(), {"File Queue"})), 0);
        // The file may still be growing until the spooler is idle; only then is it moved.
        ASSERT_TRUE(plat::test::WaitForIdleSpooler(20000));
        std::filesystem::rename(root.c() / "good.prn", good);
    }
    const auto pages = root.path() / "pages";
    EXPECT_EQ(mfptest::WaitPid(mfptest::Spawn((bin / "mfpprintcheck").string(), {good.string(), pages.string()})), 0);
    EXPECT_TRUE(std::filesystem::exists(pages / "page1.pbm"));
    // Cutting the last 10 bytes damages the end of the job and leaves everything before it intact.
    std::filesystem::resize_file(good, std::filesystem::file_size(good) - 10);
    EXPECT_EQ(mfptest::WaitPid(mfptest::Spawn((bin / "mfpprintcheck").string(), {good.string()})), 1);
    EXPECT_EQ(mfptest::WaitPid(mfptest::Spawn((bin / "mfpprintcheck").string(), {(root.path() / "none").string()})), 2);
}

}  // namespace
