/*
 * Drives the printer calls from queue creation to the bytes at the port, and checks what is kept
 * in the root's spool/tables file. Add creates a queue; the tests then work through its handle or
 * through others opened by name. Writes return before the port has the data, so tests wait with
 * the plat::test functions or poll the job before they judge the outcome. Other plat::test
 * functions force short writes and failures. TablesFile and Record serve the table tests, which
 * compare bytes before and after a call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "temp_root.h"
#include "win/error.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

// Fills in only the name and the port of a level 2 record; the other fields stay zero. The record
// takes pointers to writable text, so the names are copied into strings that live until the call
// returns. The result is null on failure, with the reason in GetLastError.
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
    // The name differs only in case, so it is the same printer even though the port is another
    // one.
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
    // Both writes through a belong to one job, \"abc\" and then \"ab\". The write through b below
    // starts a second job holding only \"c\", although both handles name the same printer.
    ASSERT_TRUE(WritePrinter(a, data, 3, &written));
    ASSERT_TRUE(WritePrinter(a, data, 2, &written));
    EXPECT_EQ(written, 2u);
    ASSERT_TRUE(WritePrinter(b, data + 2, 1, &written));

    // The next write takes 1 of its 3 bytes and still succeeds, so only the written count tells
    // the caller. With 0 in place of 1, the write after it fails and reports 0 bytes.
    plat::test::ShortPrinterWrites(1, 1);
    ASSERT_TRUE(WritePrinter(a, data, 3, &written));
    EXPECT_EQ(written, 1u);
    plat::test::ShortPrinterWrites(0, 1);
    EXPECT_FALSE(WritePrinter(a, data, 3, &written));
    EXPECT_EQ(written, 0u);
    // The job of a is still open, so this waits for its bytes to reach the port and not for an
    // idle spooler. The file then holds \"abc\", \"ab\" and the single \"a\" of the short write;
    // the \"c\" of b has to wait its turn.
    ASSERT_TRUE(plat::test::WaitForPrinterCaughtUp(a, 10000));
    std::ifstream first(root.c() / "out.prn", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "abcaba");

    EXPECT_TRUE(ClosePrinter(b));
    EXPECT_FALSE(ClosePrinter(b));
    // Deleting the printer leaves the handle valid, so it still has to be closed. The name can no
    // longer be opened afterwards.
    EXPECT_TRUE(DeletePrinter(a));
    EXPECT_TRUE(ClosePrinter(a));
    EXPECT_FALSE(OpenPrinterA(name, &b, nullptr));
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(10000));
    // Once a is closed its job is over and that of b runs, though its handle was closed and its
    // printer deleted before. It starts the file afresh, so \"c\" replaces \"abcaba\" instead of
    // following it.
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
    // The write succeeds with no device behind the port, since the spooler takes the bytes first.
    // The count starts at 7 so that the 1 can only come from the call.
    EXPECT_TRUE(WritePrinter(p, data, 1, &written));
    EXPECT_EQ(written, 1u);
    ClosePrinter(p);
    // The job outlives the handle that wrote it and is found again through a new one.
    HANDLE q = nullptr;
    std::string name = "Device";
    ASSERT_TRUE(OpenPrinterA(name.data(), &q, nullptr));
    DWORD status = 0, id = 0;
    // The error appears only after the spooler has tried the port, so the status is polled up to
    // 200 times, 10 ms apart, about two seconds. The count must be 1 on each pass, because a job
    // in error stays in the queue.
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
    // The job would go on waiting for its device, so the spooler becomes idle only after the
    // cancel. The id is the one read in the last poll.
    EXPECT_TRUE(SetJobA(q, id, 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_TRUE(plat::test::WaitForIdleSpooler(10000));
    ClosePrinter(q);
}

TEST(Spooler, FormsAreBuiltInPlusAdded) {
    mfptest::TempRoot root;
    HANDLE p = Add(u"P", u"c:\\x.prn");
    ASSERT_NE(p, nullptr);
    std::u16string name = u"Card";
    // Sizes are in thousandths of a millimetre, here 90 by 130 mm. The left edge 3 and the top
    // edge 300 differ so that swapped fields show, and 3 is small enough to be lost if values were
    // rounded to a coarser unit.
    FORM_INFO_1W form{0, name.data(), {90000, 130000}, {3, 300, 90000, 130000}};
    ASSERT_TRUE(AddFormW(p, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_FALSE(AddFormW(p, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    DWORD needed = 0, count = 0;
    // Asking with no buffer fails but gives the size needed, which the next calls build on.
    EXPECT_FALSE(EnumFormsW(p, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    // One byte too few must fail as well. The size is passed by value, so the call can write to
    // needed at the same time.
    EXPECT_FALSE(EnumFormsW(p, 1, buffer.data(), needed - 1, &needed, &count));
    // The bytes are read as FORM_INFO_1W records below, and a plain BYTE array doesn't promise the
    // alignment they need.
    alignas(FORM_INFO_1W) BYTE aligned[4096];
    ASSERT_LE(needed, sizeof aligned);
    ASSERT_TRUE(EnumFormsW(p, 1, aligned, needed, &needed, &count));
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(aligned);
    ASSERT_GE(count, 2u);
    bool a4 = false;
    // The last entry is left out: it must be the added form, as the built-in ones come first.
    for (DWORD i = 0; i + 1 < count; ++i) a4 = a4 || std::u16string(forms[i].pName) == u"A4";
    EXPECT_TRUE(a4);
    EXPECT_EQ(std::u16string(forms[count - 1].pName), u"Card");
    EXPECT_EQ(forms[count - 1].ImageableArea.left, 3);
    EXPECT_EQ(forms[count - 1].ImageableArea.top, 300);

    EXPECT_TRUE(DeleteFormW(p, name.data()));
    EXPECT_FALSE(DeleteFormW(p, name.data()));
    // The same buffer was large enough above, so this failure comes from the forced one.
    plat::test::FailEnumForms(1);
    EXPECT_FALSE(EnumFormsW(p, 1, aligned, sizeof aligned, &needed, &count));
    ClosePrinter(p);
}

}  // namespace

namespace {

// Returns the raw bytes of the stored tables, or an empty string if the file can't be opened.
std::string TablesFile(const mfptest::TempRoot& root) {
    std::ifstream in(root.path() / "spool" / "tables", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A settings record of a narrow device mode: dmSize 156 and 40 driver
// bytes, its device and form names terminated texts.
std::vector<BYTE> Record() {
    // The 196 bytes are 156 and 40, the two sizes written low byte first at offsets 36 and 38. The
    // pattern gives neighbouring bytes different values, so a lost or shifted byte shows in the
    // comparison.
    std::vector<BYTE> r(196);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<BYTE>(i * 7 + 1);
    r[36] = 156;
    r[37] = 0;
    r[38] = 40;
    r[39] = 0;
    // Both 32-byte name fields are cleared after the pattern is laid down; otherwise the names
    // copied in would run on into pattern bytes.
    std::fill_n(r.begin(), 32, 0);
    std::fill_n(r.begin() + 70, 32, 0);
    std::memcpy(r.data(), "Copier", 6);
    std::memcpy(r.data() + 70, "A4", 2);
    return r;
}

TEST(SpoolerTables, ASettingsRecordRoundTripsByteForByteAtLevelTwo) {
    mfptest::TempRoot root;
    HANDLE p = Add(u"Copier", u"USB001");
    ASSERT_NE(p, nullptr);
    auto record = Record();
    // Only the settings record is given. The port read back below is still USB001, so the null
    // fields don't erase what the queue has.
    PRINTER_INFO_2A info{};
    info.pDevMode = record.data();
    // Command 4 at level 2 stores the record; it is no status write.
    ASSERT_TRUE(SetPrinterA(p, 2, reinterpret_cast<LPBYTE>(&info), PRINTER_CONTROL_SET_STATUS));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterA(p, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The full size less one byte is refused, and exactly the full size is enough further down.
    std::vector<BYTE> small(needed - 1);
    EXPECT_FALSE(GetPrinterA(p, 2, small.data(), needed - 1, &needed));
    alignas(8) BYTE buffer[4096];
    ASSERT_LE(needed, sizeof buffer);
    ASSERT_TRUE(GetPrinterA(p, 2, buffer, needed, &needed));
    const auto* got = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
    ASSERT_NE(got->pDevMode, nullptr);
    // Compares all 196 bytes, driver bytes included, so the record may not be rebuilt from the
    // fields that are understood.
    EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(got->pDevMode), static_cast<BYTE*>(got->pDevMode) + record.size()),
              record);
    EXPECT_EQ(got->Status, 0u);
    EXPECT_EQ(std::string(got->pPortName), "USB001");
    // Level 5 and the wide forms carry the same queue.
    ASSERT_TRUE(GetPrinterW(p, 5, buffer, sizeof buffer, &needed));
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_5W*>(buffer)->pPrinterName), u"Copier");
    DWORD count = 0;
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer, sizeof buffer, &needed, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(buffer)->pPortName), u"USB001");
    // The buffer is large enough, so the refusal is about the level alone.
    EXPECT_FALSE(GetPrinterA(p, 3, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    ClosePrinter(p);
}

TEST(SpoolerTables, CallersWithoutTheRightChangeNothing) {
    mfptest::TempRoot root;
    HANDLE admin = Add(u"Queue", u"USB001");
    ASSERT_NE(admin, nullptr);
    // Taken after the queue was added, so each later comparison also shows that the queue is still
    // stored.
    const std::string before = TablesFile(root);
    auto record = Record();
    PRINTER_INFO_2A info{};
    info.pDevMode = record.data();
    std::u16string form = u"Card";
    FORM_INFO_1W card{0, form.data(), {90000, 130000}, {3, 0, 90000, 130000}};

    // A handle opened for use only.
    std::string name = "Queue";
    PRINTER_DEFAULTSA useOnly{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE user = nullptr;
    ASSERT_TRUE(OpenPrinterA(name.data(), &user, &useOnly));
    // The record itself is valid, as are the calls after it; only the access the handle was opened
    // with stands in the way.
    EXPECT_FALSE(SetPrinterA(user, 2, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(AddFormW(user, 1, reinterpret_cast<LPBYTE>(&card)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeletePrinter(user));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(TablesFile(root), before);

    // A machine part of the registry that is read-only, as to a standard user.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "", true));
    EXPECT_EQ(Add(u"Another", u"USB002"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // This handle was opened with full rights before the key became read-only, so the right is
    // checked at the call and not just at opening.
    EXPECT_FALSE(SetPrinterA(admin, 2, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&card)));
    EXPECT_FALSE(DeletePrinter(admin));
    EXPECT_EQ(TablesFile(root), before);
    // Lifted before the next part, where a refusal must come from the folder and not from the
    // registry.
    ASSERT_TRUE(plat::SetRegistryKeyReadOnly(HKEY_LOCAL_MACHINE, "", false));

    // A table file that cannot be written (its folder refuses new files).
    std::filesystem::permissions(root.path() / "spool", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_exec);
    if (::access((root.path() / "spool").c_str(), W_OK) != 0) {  // root ignores the bits
        EXPECT_FALSE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&card)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // Write permission is needed again before the root is removed, as files in a folder without it
    // can't be deleted.
    std::filesystem::permissions(root.path() / "spool", std::filesystem::perms::owner_all);
    EXPECT_EQ(TablesFile(root), before);
    ClosePrinter(user);
    ClosePrinter(admin);
}

TEST(SpoolerTables, DocumentsTakeRawOnlyAndJobCallsCheckTheirArguments) {
    mfptest::TempRoot root;
    HANDLE p = Add(u"Queue", u"NUL:");
    ASSERT_NE(p, nullptr);
    // The datatype may be left out or written in either case, and levels 1 and 2 both start a
    // document. EMF and level 3 are refused, each with its own error.
    struct Case {
        const char* datatype;
        DWORD level;
        DWORD error;  // 0: the document starts
    } cases[] = {{nullptr, 1, 0}, {"RAW", 1, 0}, {"raw", 2, 0}, {"EMF", 1, ERROR_INVALID_DATATYPE},
                 {"RAW", 3, ERROR_INVALID_LEVEL}};
    for (const auto& c : cases) {
        // The calls take writable text, hence the copies. A missing datatype is passed on as null
        // and not as an empty string, which would be a different input.
        std::string doc = "doc", type = c.datatype ? c.datatype : "";
        DOC_INFO_1A info{doc.data(), nullptr, c.datatype ? type.data() : nullptr};
        const DWORD id = StartDocPrinterA(p, c.level, reinterpret_cast<LPBYTE>(&info));
        if (c.error == 0) {
            EXPECT_NE(id, 0u) << type;
            EXPECT_TRUE(StartPagePrinter(p));
            EXPECT_TRUE(EndPagePrinter(p));
            alignas(8) BYTE buffer[1024];
            DWORD needed = 0;
            // The job is read while its document is still open; the one page started and ended
            // above is already counted.
            ASSERT_TRUE(GetJobA(p, id, 1, buffer, sizeof buffer, &needed)) << type;
            EXPECT_EQ(std::string(reinterpret_cast<JOB_INFO_1A*>(buffer)->pDocument), "doc");
            EXPECT_EQ(reinterpret_cast<JOB_INFO_1A*>(buffer)->TotalPages, 1u);
            EXPECT_TRUE(EndDocPrinter(p));
        } else {
            EXPECT_EQ(id, 0u) << type;
            EXPECT_EQ(GetLastError(), c.error) << type;
        }
    }
    // The started documents were ended in the loop and the last rows started none, so there is
    // nothing to end.
    EXPECT_FALSE(EndDocPrinter(p));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
    // No job has this number, which is reported as a wrong parameter, while an unknown printer
    // command has an error of its own.
    EXPECT_FALSE(SetJobA(p, 999, 0, nullptr, JOB_CONTROL_PAUSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetPrinterA(p, 0, nullptr, 99));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_COMMAND));
    // Data for NUL: is discarded, so the three jobs can finish without a device.
    EXPECT_TRUE(plat::test::WaitForIdleSpooler(10000));
    ClosePrinter(p);
}

}  // namespace
