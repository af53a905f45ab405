/*
 * Adds queues and drivers through the spooler calls, then checks how they are listed, how the
 * default printer is picked and what stands in the way of a delete. Queues go in through the W
 * call and come back through the A calls, so their names also pass through the system code page.
 * Listings take two calls, one with no buffer to learn the size and one to fill it. Each test sets
 * up its TempRoot first, because it counts on starting with no printers or drivers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_root.h"
#include "win/error.h"
#include "win/profile.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"
#include "win/system.h"
#include "win/testing/system.h"

namespace {

// The info record takes pointers to writable text, so the names are copied into locals that
// outlive the call. Closing the handle leaves the queue in place for the test to find. A failed
// ASSERT here leaves only this helper, and the calling test runs on.
void AddPrinter(const std::u16string& name, const std::u16string& port, const std::u16string& driver) {
    PRINTER_INFO_2W info{};
    std::u16string n = name, p = port, d = driver;
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.pDriverName = d.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr);
    ClosePrinter(h);
}

// Returns the call's own result so that a test can expect a refusal and then read GetLastError. A
// null environment stays null in the record, which files the driver under the running system's own
// environment.
BOOL AddDriver(const char* name, const char* environment = nullptr) {
    std::string n = name, path = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\drv.dll";
    std::string env = environment ? environment : "";
    DRIVER_INFO_2A info{3, n.data(), environment ? env.data() : nullptr, path.data(), path.data(), path.data()};
    return AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

std::vector<std::string> Drivers(const char* environment = nullptr) {
    DWORD needed = 0, count = 0;
    std::string env = environment ? environment : "";
    EnumPrinterDriversA(nullptr, environment ? env.data() : nullptr, 1, nullptr, 0, &needed, &count);
    // The extra byte keeps data() a real pointer when no driver is listed and needed is 0; the
    // call is still told the exact size.
    std::vector<BYTE> buffer(needed + 1);
    EXPECT_TRUE(EnumPrinterDriversA(nullptr, environment ? env.data() : nullptr, 1, buffer.data(), needed, &needed,
                                    &count));
    std::vector<std::string> names;
    auto* info = reinterpret_cast<DRIVER_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) names.emplace_back(info[i].pName);
    return names;
}

TEST(SpoolerEnum, PrintersLevelTwoWithTheirTextsInOneBuffer) {
    mfptest::TempRoot root;
    // Both start at 7 so that the zeros checked below must have been written by the call.
    DWORD needed = 7, count = 7;
    EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));  // none yet
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(count, 0u);

    AddPrinter(u"Office", u"USB001", u"Office Driver");
    AddPrinter(u"\u6A19\u7C64", u"LPT1:", u"Label Driver");  // a name in the system code page
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 0u);
    std::vector<BYTE> buffer(needed);
    // One byte short must fail as a whole. That call writes needed again, and the next one relies
    // on it still being the full size.
    DWORD small = needed - 1;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), small, &needed, &count));
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count));
    ASSERT_EQ(count, 2u);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    EXPECT_STREQ(info[0].pPrinterName, "Office");
    EXPECT_STREQ(info[0].pPortName, "USB001");
    EXPECT_STREQ(info[0].pDriverName, "Office Driver");
    EXPECT_EQ(info[0].pServerName, nullptr);
    EXPECT_STREQ(info[1].pPrinterName, "\xBC\xD0\xC5\xD2");  // code page 950
    EXPECT_STREQ(info[1].pPortName, "LPT1:");
    for (DWORD i = 0; i < count; ++i) {  // every text lies inside the buffer
        // pDatatype is checked too although AddPrinter never sets it, so the listing has to supply
        // a text for it; a null would fail the lower bound.
        for (LPSTR text : {info[i].pPrinterName, info[i].pPortName, info[i].pDriverName, info[i].pDatatype}) {
            EXPECT_GE(reinterpret_cast<BYTE*>(text), buffer.data() + 2 * sizeof(PRINTER_INFO_2A));
            EXPECT_LT(reinterpret_cast<BYTE*>(text), buffer.data() + needed);
        }
    }
    // The buffer is known to be large enough here, so the level alone causes the refusal.
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

// The older systems' default printer: win.ini [windows] device names it.
TEST(SpoolerEnum, DefaultPrinterIsTheOneWinIniNames) {
    mfptest::TempRoot root;
    // Takes level 5 or 2 only, since any level but 5 is read as PRINTER_INFO_2A. The names are
    // copied out because the records point into a buffer that ends with the call.
    auto defaults = [](DWORD level) {
        DWORD needed = 0, count = 0;
        EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, level, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1);
        EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, level, buffer.data(), needed, &needed, &count));
        std::vector<std::string> names;
        for (DWORD i = 0; i < count; ++i)
            names.emplace_back(level == 5 ? reinterpret_cast<PRINTER_INFO_5A*>(buffer.data())[i].pPrinterName
                                          : reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())[i].pPrinterName);
        return names;
    };
    AddPrinter(u"Office", u"USB001", u"Office Driver");
    AddPrinter(u"Labels", u"LPT1:", u"Label Driver");
    EXPECT_TRUE(defaults(5).empty());  // no device line

    // The queue is matched by the text before the first comma, ignoring case: LABELS finds the
    // queue added as Labels, and the result has the queue's spelling.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "LABELS,Label Driver,LPT1:"));
    EXPECT_EQ(defaults(5), std::vector<std::string>{"Labels"});
    EXPECT_EQ(defaults(2), std::vector<std::string>{"Labels"});
    // A device line naming a queue that does not exist gives an empty list and no fallback to
    // Office or Labels.
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "Gone,Some Driver,LPT2:"));
    EXPECT_TRUE(defaults(5).empty());
}

TEST(SpoolerDrivers, DeleteRefusesADriverInUseOrUnknown) {
    mfptest::TempRoot root;
    ASSERT_TRUE(AddDriver("Mono Laser"));
    // Names are compared without case, but only within one environment, so the add for Windows 4.0
    // below is no duplicate.
    EXPECT_FALSE(AddDriver("MONO LASER"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_ALREADY_INSTALLED));
    ASSERT_TRUE(AddDriver("Mono Laser", "Windows 4.0"));  // the same name for another system
    AddPrinter(u"Queue A", u"USB001", u"Mono Laser");
    // The lower-case spelling matters: once Queue A is gone, this is the only queue holding the
    // driver, so the in-use check must ignore case as well.
    AddPrinter(u"Queue B", u"USB002", u"mono laser");

    char name[] = "Mono Laser";
    auto deleteQueue = [](const char* queue) {
        std::string q = queue;
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterA(q.data(), &h, nullptr));
        EXPECT_TRUE(DeletePrinter(h));
        ClosePrinter(h);
    };
    deleteQueue("Queue A");
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, nullptr, name));  // Queue B still prints with it
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DRIVER_IN_USE));
    deleteQueue("Queue B");
    EXPECT_TRUE(DeletePrinterDriverA(nullptr, nullptr, name));
    EXPECT_TRUE(Drivers().empty());
    EXPECT_EQ(Drivers("Windows 4.0"), std::vector<std::string>{"Mono Laser"});  // only this system's went
    // The Windows 4.0 entry of the same name is still there, yet a null environment does not reach
    // it under the current version.
    EXPECT_FALSE(DeletePrinterDriverA(nullptr, nullptr, name));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));

    // The same call that has just failed as unknown now succeeds, because the null environment
    // follows the reported version and 4.10 leads it to the Windows 4.0 entry.
    plat::test::SetVersion("4.10");  // on Windows 9x the default environment is the older one
    EXPECT_TRUE(DeletePrinterDriverA(nullptr, nullptr, name));
    plat::test::SetVersion("");
    EXPECT_TRUE(Drivers("Windows 4.0").empty());
}

TEST(SpoolerDrivers, TestKnobsRefuseOpenAndDelete) {
    mfptest::TempRoot root;
    AddPrinter(u"Kept", u"USB001", u"x");
    // The refusal matches the queue name without case and lasts until the knob is set again.
    plat::test::RefusePrinterOpen("KEPT");
    char name[] = "Kept";
    HANDLE h = nullptr;
    EXPECT_FALSE(OpenPrinterA(name, &h, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    plat::test::RefusePrinterOpen("");
    ASSERT_TRUE(OpenPrinterA(name, &h, nullptr));
    // The count is used up by one failed delete. The handle and the queue survive that failure, so
    // the second delete works on the same handle.
    plat::test::FailDeletePrinter(1);
    EXPECT_FALSE(DeletePrinter(h));
    EXPECT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
}

}  // namespace
