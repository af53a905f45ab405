#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "temp_root.h"
#include "win/error.h"
#include "win/root.h"
#include "win/spooler.h"

namespace {

HANDLE Add(const char16_t* name, const char16_t* port) {
    PRINTER_INFO_2W info{};
    std::u16string n = name, p = port;
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

TEST(Spooler, PrintersAreSharedByNameWithoutCase) {
    mfptest::TempRoot root;
    HANDLE a = Add(u"Office Printer", u"c:\\out.prn");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Add(u"office printer", u"USB001"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
    EXPECT_EQ(Add(u"Two\nLines", u"USB001"), nullptr);  // would break the stored table
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    HANDLE b = nullptr;
    char name[] = "OFFICE PRINTER";
    ASSERT_TRUE(OpenPrinterA(name, &b, nullptr));
    std::u16string missing = u"Nobody";
    HANDLE c = nullptr;
    EXPECT_FALSE(OpenPrinterW(missing.data(), &c, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));

    // A file port: each handle's writes are one job that starts the file
    // afresh; the jobs reach the port in the order they were started.
    char data[] = "abc";
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(a, data, 3, &written));
    ASSERT_TRUE(WritePrinter(a, data, 2, &written));
    EXPECT_EQ(written, 2u);
    ASSERT_TRUE(WritePrinter(b, data + 2, 1, &written));

    plat::test::ShortPrinterWrites(1, 1);
    ASSERT_TRUE(WritePrinter(a, data, 3, &written));
    EXPECT_EQ(written, 1u);
    plat::test::ShortPrinterWrites(0, 1);
    EXPECT_FALSE(WritePrinter(a, data, 3, &written));
    EXPECT_EQ(written, 0u);
    ASSERT_TRUE(plat::test::WaitForPrinterCaughtUp(a, 10000));
    std::ifstream first(root.c() / "out.prn", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "abcaba");

    EXPECT_TRUE(ClosePrinter(b));
    EXPECT_FALSE(ClosePrinter(b));
    EXPECT_TRUE(DeletePrinter(a));
    EXPECT_TRUE(ClosePrinter(a));
    EXPECT_FALSE(OpenPrinterA(name, &b, nullptr));
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(10000));
    std::ifstream second(root.c() / "out.prn", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "c");
}

TEST(Spooler, AJobForAMissingDeviceWaitsInErrorUntilCancelled) {
    mfptest::TempRoot root;
    plat::SetRootSetting("spool.retry_ms", "50");
    HANDLE p = Add(u"Device", u"USB001");
    ASSERT_NE(p, nullptr);
    char data[] = "x";
    DWORD written = 7;
    EXPECT_TRUE(WritePrinter(p, data, 1, &written));
    EXPECT_EQ(written, 1u);
    ClosePrinter(p);
    HANDLE q = nullptr;
    std::string name = "Device";
    ASSERT_TRUE(OpenPrinterA(name.data(), &q, nullptr));
    DWORD status = 0, id = 0;
    for (int i = 0; i < 200 && (status & JOB_STATUS_ERROR) == 0; ++i) {
        alignas(8) BYTE buffer[1024];
        DWORD needed = 0, count = 0;
        ASSERT_TRUE(EnumJobsA(q, 0, 10, 1, buffer, sizeof buffer, &needed, &count));
        ASSERT_EQ(count, 1u);
        status = reinterpret_cast<JOB_INFO_1A*>(buffer)->Status;
        id = reinterpret_cast<JOB_INFO_1A*>(buffer)->JobId;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(status & JOB_STATUS_ERROR, 0u);
    EXPECT_TRUE(SetJobA(q, id, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_TRUE(plat::test::WaitForIdleSpooler(10000));
    ClosePrinter(q);
}

TEST(Spooler, FormsAreBuiltInPlusAdded) {
    mfptest::TempRoot root;
    HANDLE p = Add(u"P", u"c:\\x.prn");
    ASSERT_NE(p, nullptr);
    std::u16string name = u"Card";
    FORM_INFO_1W form{0, name.data(), {90000, 130000}, {3, 300, 90000, 130000}};
    ASSERT_TRUE(AddFormW(p, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_FALSE(AddFormW(p, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumFormsW(p, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    EXPECT_FALSE(EnumFormsW(p, 1, buffer.data(), needed - 1, &needed, &count));
    alignas(FORM_INFO_1W) BYTE aligned[4096];
    ASSERT_LE(needed, sizeof aligned);
    ASSERT_TRUE(EnumFormsW(p, 1, aligned, needed, &needed, &count));
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(aligned);
    ASSERT_GE(count, 2u);
    bool a4 = false;
    for (DWORD i = 0; i + 1 < count; ++i) a4 = a4 || std::u16string(forms[i].pName) == u"A4";
    EXPECT_TRUE(a4);
    EXPECT_EQ(std::u16string(forms[count - 1].pName), u"Card");
    EXPECT_EQ(forms[count - 1].ImageableArea.left, 3);
    EXPECT_EQ(forms[count - 1].ImageableArea.top, 300);

    EXPECT_TRUE(DeleteFormW(p, name.data()));
    EXPECT_FALSE(DeleteFormW(p, name.data()));
    plat::test::FailEnumForms(1);
    EXPECT_FALSE(EnumFormsW(p, 1, aligned, sizeof aligned, &needed, &count));
    ClosePrinter(p);
}

}  // namespace
