// Documents on a printer handle: data reaches the port only at the
// document's end, an aborted document leaves nothing, a cancel through
// SetJobW is seen by the job's owner, and the printer's driver is found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "temp_root.h"
#include "win/error.h"
#include "win/spooler.h"

namespace {

// A file that cannot be opened reads as an empty string, so the test checks for a missing file
// with exists() instead.
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SpoolerJobs, DocumentsReachThePortAtTheirEndAndAbortsLeaveNothing) {
    mfptest::TempRoot root;
    PRINTER_INFO_2W info{};
    // The port is a file path, and drive C lies under the temporary root, so the output is looked
    // for at root.c() / "jobs.prn".
    std::u16string name = u"Jobs", port = u"c:\\jobs.prn";
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    HANDLE p = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(p, nullptr);
    std::u16string doc = u"one";
    // Only the document name is given; with no output file named, the data goes to the queue's
    // port. The same record serves each start below.
    DOC_INFO_1W di{doc.data(), nullptr, nullptr};
    const DWORD first = StartDocPrinterW(p, 1, reinterpret_cast<LPBYTE>(&di));
    ASSERT_NE(first, 0u);
    // The refused start leaves the first document open, as the write that follows shows.
    EXPECT_EQ(StartDocPrinterW(p, 1, reinterpret_cast<LPBYTE>(&di)), 0u);  // one document at a time
    char data[] = "abcdef";
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(p, data, 6, &written));
    EXPECT_EQ(written, 6u);
    EXPECT_FALSE(std::filesystem::exists(root.c() / "jobs.prn"));
    ASSERT_TRUE(AbortPrinter(p));
    EXPECT_FALSE(std::filesystem::exists(root.c() / "jobs.prn"));

    const DWORD second = StartDocPrinterW(p, 1, reinterpret_cast<LPBYTE>(&di));
    ASSERT_NE(second, 0u);
    // The aborted job's number is not handed out again at once, so a late cancel for it cannot hit
    // the new document.
    EXPECT_NE(second, first);
    EXPECT_FALSE(plat::JobCancelled(second));
    HANDLE other = nullptr;
    // The cancel comes through a second handle, so the job is found by its number and not by the
    // handle that started it.
    ASSERT_TRUE(OpenPrinterW(name.data(), &other, nullptr));
    ASSERT_TRUE(SetJobW(other, second, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_TRUE(plat::JobCancelled(second));
    // A cancel only raises a flag. Writing and ending still succeed and the data still reaches the
    // port, so the owner has to ask JobCancelled and stop by itself.
    ASSERT_TRUE(WritePrinter(p, data, 3, &written));
    ASSERT_TRUE(EndDocPrinter(p));
    EXPECT_FALSE(plat::JobCancelled(second));  // the document's end clears it
    // Exactly the 3 bytes of the second document: nothing of the aborted abcdef comes before them.
    EXPECT_EQ(Read(root.c() / "jobs.prn"), "abc");
    EXPECT_FALSE(EndDocPrinter(p));
    ClosePrinter(other);
    ClosePrinter(p);
}

TEST(SpoolerJobs, ThePrinterDriverIsFoundByTheQueue) {
    mfptest::TempRoot root;
    std::string driverName = "Test Driver", path = "c:\\drivers\\TESTDRV.DLL";
    DRIVER_INFO_2A d{3, driverName.data(), nullptr, path.data(), path.data(), path.data()};
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&d)));
    PRINTER_INFO_2W info{};
    // The queue names its driver in lower case while it was registered as Test Driver, so the
    // lookup must ignore case.
    std::u16string name = u"Q", port = u"USB001", drv = u"test driver", none = u"None";
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = drv.data();
    HANDLE p = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(p, nullptr);
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(p, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(p, nullptr, 2, buffer.data(), needed, &needed));
    const auto* out = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    // The path was registered through the A call and comes back here as wide text.
    EXPECT_EQ(std::u16string(out->pDriverPath), u"c:\\drivers\\TESTDRV.DLL");
    EXPECT_EQ(out->cVersion, 3u);
    // The record is reused with its port unchanged, so both queues share USB001. No driver called
    // None is registered, and that shows only when the driver is asked for.
    info.pPrinterName = none.data();
    info.pDriverName = none.data();
    HANDLE q = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    // The buffer already held a full answer above, so the unknown driver is the reason for the
    // failure and not the size.
    EXPECT_FALSE(GetPrinterDriverW(q, nullptr, 2, buffer.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
    ClosePrinter(q);
    ClosePrinter(p);
}

}  // namespace
