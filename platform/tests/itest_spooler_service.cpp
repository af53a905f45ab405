// The spooler service in real processes: one service per root, started by
// its first client, jobs through the despooler to scripted and simulated
// ports, cancel from any process, and the tables kept by the service.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include "child_process.h"
#include "processes/display_environment.h"
#include "raw_job.h"
#include "recorder_log.h"
#include "display_clients.h"
#include "scoped_environment.h"
#include "spooler_service_probe.h"
#include "spooler_test_port.h"
#include "sync_child_pipe.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/monitor.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

using spooltest::ScriptedPort;
using spooltest::Step;

// The strings are copied because the structure takes pointers to non-const characters; they need
// to live just for the call. The caller owns the returned handle and closes it, while the queue
// itself stays until DeletePrinter.
HANDLE AddQueue(const char* name, const char* port, DWORD attributes = 0) {
    PRINTER_INFO_2A info{};
    std::string n = name, p = port;
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.Attributes = attributes;
    return AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

// Returns null when the open is refused, so callers check for null and not for an error code.
HANDLE Open(const char* name, DWORD access = PRINTER_ALL_ACCESS) {
    std::string n = name;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    return OpenPrinterA(n.data(), &h, &defaults) ? h : nullptr;
}

// The same seed gives the same bytes, so different seeds make jobs that can be told apart. Each
// character is the low byte of a generator value, so zero bytes and line ends occur too, and text
// handling on the way would show.
std::string Bytes(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

bool Write(HANDLE h, const std::string& data) { return mfptest::WritePrinterWhole(h, data.data(), data.size()); }

// Copies the fixed records out of a local buffer. The string members still point into that buffer,
// which is gone on return, so callers may use plain values such as JobId and Status but not the
// names. A failed call, also for a list over 8192 bytes, looks the same as an empty queue.
std::vector<JOB_INFO_1A> JobsOf(HANDLE h) {
    alignas(8) BYTE buffer[8192];
    DWORD needed = 0, count = 0;
    if (!EnumJobsA(h, 0, 100, 1, buffer, sizeof buffer, &needed, &count)) return {};
    const auto* jobs = reinterpret_cast<const JOB_INFO_1A*>(buffer);
    return std::vector<JOB_INFO_1A>(jobs, jobs + count);
}

// Service processes whose root is this one.
int ServicesOf(const std::filesystem::path& root) {
    int count = 0;
    const std::string wanted = "PLATFORM_ROOT=" + root.string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Entries of /proc that aren't processes, and processes that have just ended, give no name
        // here and are skipped.
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!(comm >> name) || name != "spoolsv") continue;
        std::ifstream env(entry.path() / "environ", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(env)), {});
        // The environment is a run of NUL-separated entries. Whole entries are compared, so a root
        // /tmp/a doesn't match a process whose root is /tmp/ab.
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\0', at);
            // The last entry may lack its terminator; it then reaches to the end of the data.
            if (end == std::string::npos) end = all.size();
            if (all.compare(at, end - at, wanted) == 0) ++count;
            at = end + 1;
        }
    }
    return count;
}

class SpoolerService : public ::testing::Test {
protected:
    // Set before the first spooler call of a test, since that call may start the service. The
    // waits in the tests are measured against it: 200 ms is ten retry periods.
    void SetUp() override { plat::SetRootSetting("spool.retry_ms", "20"); }
    mfptest::TempRoot root_;
};

// Each script against the device endpoint: the job's bytes arrive once, in order.
TEST_F(SpoolerService, JobsReachAPortThatTakesPartsRefusesAndVanishes) {
    // The script lists what the port does first; steady is the cap on each write it takes. At 7
    // bytes a write, even 3000 bytes need 429 writes, hence the smaller job there.
    struct Case {
        const char* what;
        std::deque<Step> script;
        std::uint32_t steady;
        size_t size;
    } cases[] = {
        {"seven bytes a write", {}, 7, 3000},
        {"busy (failed writes) a while", {{Step::Fail, 0, 5}}, 0xFFFFFFFFu, 300000},
        {"taking nothing a while", {{Step::Zero, 0, 8}}, 0xFFFFFFFFu, 300000},
        {"part, then unplugged and back", {{Step::Take, 1000, 1}, {Step::Vanish, 0, 1}}, 0xFFFFFFFFu, 300000},
    };
    unsigned seed = 1;
    for (auto& c : cases) {
        // Endpoint usbprint0 is the device behind USB001. A new one for each case means Received
        // starts empty.
        ScriptedPort port(root_.path(), "usbprint0", c.script);
        port.TakeAtMost(c.steady);
        HANDLE h = AddQueue("Device", "USB001");
        ASSERT_NE(h, nullptr) << c.what;
        // Another seed for each case, so bytes left over from the previous job couldn't pass for
        // this one's.
        const std::string data = Bytes(c.size, seed++);
        ASSERT_TRUE(Write(h, data)) << c.what;
        // The queue is deleted while its job may still be printing, and the job must arrive all
        // the same. The deletion also frees the name Device for the next pass. ClosePrinter then
        // ends the document, as nothing here calls EndDocPrinter.
        ASSERT_TRUE(DeletePrinter(h));
        ASSERT_TRUE(ClosePrinter(h));
        // Received is complete once the spooler is idle; an earlier look could find just a part of
        // the job.
        ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000)) << c.what;
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not 300000 binary
        // bytes.
        EXPECT_TRUE(port.Received() == data) << c.what << ": " << port.Received().size() << " of " << data.size();
    }
}

TEST_F(SpoolerService, TwoJobsFromTwoProcessesArriveWholeInOrder) {
    ScriptedPort port(root_.path(), "usbprint0");
    port.TakeAtMost(4096);
    // The handle isn't needed, as both children open the queue by name.
    ClosePrinter(AddQueue("Device", "USB001"));
    const std::string a = Bytes(100000, 7), b = Bytes(100000, 8);
    // Both write in pieces at once; the first to start its document prints
    // first. The second starts its document once the first has.
    synctest::Channel started;
    // Builds the body of one child process. The strings and the channel are captured by reference,
    // so they must live until the forks are made. The exit code tells which step failed: 4 for the
    // start signal, 1 for opening or starting the document, 2 for a write and 3 for the end.
    auto writer = [&started](const std::string& data, bool first) {
        return [&data, &started, first] {
            if (!first && started.Receive() != 's') return 4;
            HANDLE h = Open("Device", PRINTER_ACCESS_USE);
            std::string doc = "doc";
            DOC_INFO_1A info{doc.data(), nullptr, nullptr};
            if (h == nullptr || StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return 1;
            // Sent after StartDocPrinterA has returned, which fixes the order of the two jobs.
            // Sent any earlier, the second could start its document first.
            if (first) started.Send('s');
            // Ten pieces of 10000 bytes with a pause of 5 ms after each keep both documents open
            // side by side, so pieces mixed between the jobs would show.
            for (size_t at = 0; at < data.size(); at += 10000) {
                if (!Write(h, data.substr(at, 10000))) return 2;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return EndDocPrinter(h) && ClosePrinter(h) ? 0 : 3;
        };
    };
    mfptest::ForkedChild first(writer(a, true));
    mfptest::ForkedChild second(writer(b, false));
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
    // The exact sequence a + b rules out both a swapped order and mixed pieces.
    EXPECT_TRUE(port.Received() == a + b) << port.Received().size();
}

TEST_F(SpoolerService, ACompleteFirstQueueSendsTheJobOnlyAfterItsEnd) {
    ScriptedPort port(root_.path(), "usbprint0");
    HANDLE h = AddQueue("Whole", "USB001", PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST);
    std::string doc = "whole";
    DOC_INFO_1A info{doc.data(), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    ASSERT_TRUE(Write(h, "first half "));
    // Ten retry periods: time enough for a queue that prints while spooling to have sent the first
    // half.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(port.Received(), "");
    ASSERT_TRUE(Write(h, "second half"));
    ASSERT_TRUE(EndDocPrinter(h));
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(10000));
    EXPECT_EQ(port.Received(), "first half second half");
    ClosePrinter(h);
}

// A direct queue: each WritePrinter is one write through the port while the
// caller waits, answered with what the port did, and nothing is retried
// behind the caller's back.
TEST_F(SpoolerService, ADirectQueueAnswersEachWriteWithWhatThePortDid) {
    // The first port write takes 100 bytes, the second fails, and after the script each write
    // takes up to 4096. The three parts of the test follow these stages, so an extra write to the
    // port early on would shift all that comes after.
    ScriptedPort port(root_.path(), "usbprint0", {{Step::Take, 100, 1}, {Step::Fail, 0, 1}});
    port.TakeAtMost(4096);
    HANDLE h = AddQueue("Direct", "USB001", PRINTER_ATTRIBUTE_DIRECT);
    ASSERT_NE(h, nullptr);
    std::string doc = "direct";
    DOC_INFO_1A info{doc.data(), nullptr, nullptr};
    const DWORD id = StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u);
    std::string data = Bytes(200000, 11);

    // A short take is a short answer, and the bytes are at the port already.
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, data.data(), 1000, &written));
    EXPECT_EQ(written, 100u);
    // Checked with no wait for an idle spooler: on a direct queue the bytes are at the port when
    // WritePrinter returns.
    EXPECT_EQ(port.Received(), data.substr(0, 100));
    auto jobs = JobsOf(h);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].JobId, id);
    EXPECT_NE(jobs[0].Status & JOB_STATUS_PRINTING, 0u);
    // The job counts as printing from its first write and is at no time spooling, since nothing is
    // kept for later.
    EXPECT_EQ(jobs[0].Status & (JOB_STATUS_SPOOLING | JOB_STATUS_ERROR), 0u);

    // A failed port write fails the call with the port's error and puts the
    // job in error; the service does not offer the bytes again by itself.
    written = 1;
    // Cleared here, and written preset to 1, so that the values checked afterwards must come from
    // this call.
    SetLastError(0);
    EXPECT_FALSE(WritePrinter(h, data.data() + 100, 900, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_NE(GetLastError(), 0u);
    // Counts attempts and not bytes, so a repeated write that the port refused would show as well.
    const int writes = port.Writes();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ten retry periods
    EXPECT_EQ(port.Writes(), writes);
    EXPECT_EQ(port.Received().size(), 100u);
    jobs = JobsOf(h);
    // The failed write leaves the job in the queue, with its document still open, so the caller
    // can go on with the same handle.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].Status & JOB_STATUS_ERROR, 0u);

    // The caller goes on: the rest arrives in the port's pieces, each call
    // answered with one of them, and the job leaves the queue at its end.
    size_t at = 100, calls = 0;
    while (at < data.size()) {
        // Offers all that is left each time and moves on by what was taken. The check for more
        // than 0 bytes also keeps the loop from running forever on a port that takes nothing.
        ASSERT_TRUE(WritePrinter(h, data.data() + at, static_cast<DWORD>(data.size() - at), &written)) << at;
        ASSERT_GT(written, 0u);
        ASSERT_LE(written, 4096u);
        at += written;
        ++calls;
    }
    // After the first 100 bytes 199900 remain, and 199900 / 4096 gives 48 in whole numbers. In
    // fact 49 calls are the least possible, so the bound leaves one to spare.
    EXPECT_GE(calls, (data.size() - 100) / 4096);
    EXPECT_TRUE(port.Received() == data) << port.Received().size();
    ASSERT_TRUE(EndDocPrinter(h));
    // No wait is needed here either: EndDocPrinter returns after the job has left the queue.
    EXPECT_TRUE(JobsOf(h).empty());
    ClosePrinter(h);
}

TEST_F(SpoolerService, TwoClientsStartOneServiceAndAKilledOneRestartsKnowingItsPrinters) {
    // There are no printers yet, so the call succeeds even with no buffer. It is here to make each
    // client reach the service, and start it if need be.
    auto client = [] {
        DWORD needed = 0, count = 0;
        return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count) ? 0 : 1;
    };
    mfptest::ForkedChild one(client), two(client);
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_EQ(two.Wait(), 0);
    // Both clients are done but the service runs on, so a second service started in the race would
    // be counted here.
    EXPECT_EQ(ServicesOf(root_.path()), 1);

    // Killed while it holds a job: the next call starts a new service that
    // knows the printers and removes the dead one's spool file.
    HANDLE kept = AddQueue("Kept", "FILE:");
    // The pause keeps the job from printing, so its spool file is still there when the service is
    // killed.
    ASSERT_TRUE(SetPrinterA(kept, 0, nullptr, PRINTER_CONTROL_PAUSE));
    ASSERT_TRUE(Write(kept, "lost with the service"));
    const auto spool = root_.c() / "windows" / "system32" / "spool" / "PRINTERS";
    // Checked before the kill, or the empty folder found later would prove nothing.
    EXPECT_FALSE(std::filesystem::is_empty(spool));
    const pid_t pid = mfptest::KillSpoolerService(root_.path());
    ASSERT_GT(pid, 0);
    char more[] = "x";
    DWORD written = 0;
    EXPECT_FALSE(WritePrinter(kept, more, 1, &written));  // its connection went with the service
    ClosePrinter(kept);
    // The first call on a new connection, and so the one that starts the next service. The
    // different process id shows that it isn't the old one, and the found name shows that the
    // printers outlived it.
    HANDLE h = Open("Kept");
    ASSERT_NE(h, nullptr);
    EXPECT_NE(mfptest::SpoolerServicePid(root_.path()), pid);
    EXPECT_TRUE(std::filesystem::is_empty(spool));
    // Printers come back but jobs don't: the job held by the killed service is dropped along with
    // its spool file.
    EXPECT_TRUE(JobsOf(h).empty());
    ClosePrinter(h);
    EXPECT_EQ(ServicesOf(root_.path()), 1);
}

// Cancel, as a table of when it comes.
TEST_F(SpoolerService, CancelWhileWritingHeldPrintingVanishedAndAborted) {
    // While the writer writes: its next WritePrinter fails with ERROR_PRINT_CANCELLED.
    {
        // With the complete-first attribute the job can't begin to print while its document is
        // open. It stays in the spooling state for the whole block, however fast the NUL: port is.
        ClosePrinter(AddQueue("Held", "NUL:", PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST));
        HANDLE writer = Open("Held");
        // No document was started: the first write on the handle opens a job by itself.
        ASSERT_TRUE(Write(writer, "abc"));
        HANDLE other = Open("Held");
        auto jobs = JobsOf(other);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_NE(jobs[0].Status & JOB_STATUS_SPOOLING, 0u);
        EXPECT_FALSE(plat::PrinterJobCancelled(writer));
        EXPECT_TRUE(SetJobA(other, jobs[0].JobId, 0, nullptr, JOB_CONTROL_CANCEL));
        // The owner knows at once, without a call to the service.
        EXPECT_TRUE(plat::PrinterJobCancelled(writer));
        // Preset to 5, so the 0 checked below must have been written by the failing call.
        DWORD written = 5;
        char more[] = "d";
        EXPECT_FALSE(WritePrinter(writer, more, 1, &written));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
        EXPECT_EQ(written, 0u);
        EXPECT_FALSE(WritePrinter(writer, more, 1, &written));  // known without asking again
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
        ClosePrinter(writer);
        EXPECT_TRUE(JobsOf(other).empty());
        EXPECT_FALSE(SetJobA(nullptr, 1, 0, nullptr, JOB_CONTROL_CANCEL));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        ClosePrinter(other);
    }
    // Made after the first block, which prints to NUL:. The three blocks below share this port and
    // the queue Device, and Received has to stay empty through all of them.
    ScriptedPort port(root_.path(), "usbprint0");
    // While held: a paused queue keeps the job, cancelled it never reaches the port.
    {
        HANDLE h = AddQueue("Device", "USB001");
        ASSERT_TRUE(SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
        ASSERT_TRUE(Write(h, "held job"));
        // The document is complete, so the pause alone is what holds the job back.
        EXPECT_TRUE(EndDocPrinter(h));
        auto jobs = JobsOf(h);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(SetJobA(h, jobs[0].JobId, 0, nullptr, JOB_CONTROL_DELETE));
        // Resumed after the deletion: a job still in the queue would now print, and the check of
        // the port would catch it.
        EXPECT_TRUE(SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_RESUME));
        EXPECT_TRUE(plat::test::WaitForIdleSpooler(10000));
        EXPECT_EQ(port.Received(), "");
        ClosePrinter(h);
    }
    // While printing: no write after the cancel has taken effect.
    {
        // Set before the write, otherwise the job could be gone before it is cancelled.
        port.TakeAtMost(0);  // a port that takes nothing: the job stays printing
        HANDLE h = Open("Device");
        ASSERT_TRUE(Write(h, "stuck"));
        // Polls up to 200 times, 10 ms apart, for the despooler to pick the job up. The document
        // is still open; a queue without the complete-first attribute prints while it spools.
        for (int i = 0; i < 200 && (JobsOf(h).empty() || (JobsOf(h)[0].Status & JOB_STATUS_PRINTING) == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto jobs = JobsOf(h);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_NE(jobs[0].Status & JOB_STATUS_PRINTING, 0u);
        EXPECT_TRUE(SetJobA(h, jobs[0].JobId, 0, nullptr, JOB_CONTROL_CANCEL));
        EXPECT_TRUE(plat::test::WaitForIdleSpooler(10000));
        // Read after the spooler is idle, so a write already under way at the cancel isn't held
        // against it. The 100 ms that follow are five retry periods, in which the count must not
        // move.
        const int writes = port.Writes();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(port.Writes(), writes);
        ClosePrinter(h);
        // Takes the cap off again; otherwise the next block would find an empty port even if its
        // jobs were sent.
        port.TakeAtMost(0xFFFFFFFFu);
    }
    // A client that vanished, and AbortPrinter: the jobs are gone and nothing reached the port.
    {
        HANDLE h = Open("Device");
        // Paused before either job is made, since a running queue would send the first bytes while
        // the documents are still open.
        ASSERT_TRUE(SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
        // Ends with the document open and the handle unclosed. That must drop the job, whereas a
        // ClosePrinter would end the document and let it print.
        mfptest::ForkedChild vanishing([] {
            HANDLE mine = Open("Device", PRINTER_ACCESS_USE);
            return mine != nullptr && Write(mine, "never printed") ? 0 : 1;  // ends without closing
        });
        EXPECT_EQ(vanishing.Wait(), 0);
        std::string doc = "aborted";
        DOC_INFO_1A info{doc.data(), nullptr, nullptr};
        HANDLE mine = Open("Device", PRINTER_ACCESS_USE);
        ASSERT_NE(StartDocPrinterA(mine, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
        ASSERT_TRUE(Write(mine, "never either"));
        EXPECT_TRUE(AbortPrinter(mine));
        ClosePrinter(mine);
        // Resumed once both clients are through, so that a job left behind by either of them would
        // reach the port.
        EXPECT_TRUE(SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_RESUME));
        EXPECT_TRUE(plat::test::WaitForIdleSpooler(10000));
        EXPECT_EQ(port.Received(), "");
        ClosePrinter(h);
    }
}

TEST_F(SpoolerService, AStatusWordSetInOneProcessIsReadAtLevelTwoInAnother) {
    HANDLE h = AddQueue("Device", "USB001");
    DWORD status = PRINTER_STATUS_PAPER_OUT;
    // With this command at level 0 the buffer argument is the status word itself, not a printer
    // structure.
    ASSERT_TRUE(SetPrinterA(h, 0, reinterpret_cast<LPBYTE>(&status), PRINTER_CONTROL_SET_STATUS));
    mfptest::ForkedChild reader([] {
        HANDLE mine = Open("Device", PRINTER_ACCESS_USE);
        alignas(8) BYTE buffer[2048];
        DWORD needed = 0;
        // A failed open ends here too, as the call then fails on the null handle. Exit code 1
        // stands for a failed read and 2 for a wrong status.
        if (!GetPrinterA(mine, 2, buffer, sizeof buffer, &needed)) return 1;
        return reinterpret_cast<PRINTER_INFO_2A*>(buffer)->Status == PRINTER_STATUS_PAPER_OUT ? 0 : 2;
    });
    EXPECT_EQ(reader.Wait(), 0);
    // The word is replaced and not merged: setting 0 clears the paper-out bit.
    status = 0;
    ASSERT_TRUE(SetPrinterA(h, 0, reinterpret_cast<LPBYTE>(&status), PRINTER_CONTROL_SET_STATUS));
    alignas(8) BYTE buffer[2048];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterA(h, 2, buffer, sizeof buffer, &needed));
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2A*>(buffer)->Status, 0u);
    ClosePrinter(h);
}

TEST_F(SpoolerService, AFormAddedByOneProcessIsListedByAThird) {
    ClosePrinter(AddQueue("Device", "USB001"));
    mfptest::ForkedChild adder([] {
        // The adder opens with full access, while the lister below makes do with the right to use
        // the printer.
        HANDLE mine = Open("Device");
        std::u16string name = u"Narrow";
        // Sizes are in thousandths of a millimetre, so the form is 100 by 200 mm. The left edge of
        // 3 is a marker that the lister checks, to see that the area was kept and not just the
        // name.
        FORM_INFO_1W form{0, name.data(), {100000, 200000}, {3, 0, 100000, 200000}};
        return mine != nullptr && AddFormW(mine, 1, reinterpret_cast<LPBYTE>(&form)) ? 0 : 1;
    });
    // The adder has ended before the lister starts, so the form must have been kept outside both
    // of them.
    EXPECT_EQ(adder.Wait(), 0);
    mfptest::ForkedChild lister([] {
        HANDLE mine = Open("Device", PRINTER_ACCESS_USE);
        alignas(8) BYTE buffer[8192];
        DWORD needed = 0, count = 0;
        if (!EnumFormsW(mine, 1, buffer, sizeof buffer, &needed, &count)) return 1;
        const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer);
        // Exit code 2 means that the form is missing, 3 that it was found with another printable
        // area.
        for (DWORD i = 0; i < count; ++i)
            if (std::u16string(forms[i].pName) == u"Narrow") return forms[i].ImageableArea.left == 3 ? 0 : 3;
        return 2;
    });
    EXPECT_EQ(lister.Wait(), 0);
}

// A language monitor named by the driver sits between the despooler and the
// port monitor; its scripted answers change nothing of what the port gets.
TEST_F(SpoolerService, ALanguageMonitorPassesTheJobOnWhateverItAnswers) {
    // The library is registered as SpoolTestMon.dll but lies in system32 under its native name,
    // libSpoolTestMon.so.
    std::filesystem::copy_file(mfptest::BinDir() / "libSpoolTestMon.so",
                               root_.c() / "windows" / "system32" / "libSpoolTestMon.so");
    // One answer on each line, used by the test monitor. The stream is a temporary, so the file is
    // written and closed at the end of this statement, before the service can load the monitor.
    std::ofstream(root_.path() / "monitor.script") << "part 5\nzero\nfail\npart 3000\nzero\n";
    std::u16string monitor = u"Test Monitor", library = u"SpoolTestMon.dll", outside = u"..\\SpoolTestMon.dll";
    // A library name that leads out of the folder must be refused as a bad parameter.
    MONITOR_INFO_2W bad{monitor.data(), nullptr, outside.data()};
    EXPECT_FALSE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&bad)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    MONITOR_INFO_2W info{monitor.data(), nullptr, library.data()};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    {
        // The monitor's registry root exists and names its library.
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Test Monitor",
                                0, KEY_READ, &key),
                  ERROR_SUCCESS);
        char value[64] = {};
        DWORD size = sizeof value, type = 0;
        EXPECT_EQ(RegQueryValueExA(key, "Driver", nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
        EXPECT_STREQ(value, "SpoolTestMon.dll");
        RegCloseKey(key);
    }
    std::u16string driver = u"Test Driver", path = u"DV47K2DR.DLL", raw = u"RAW";
    // The length is given because the list has NULs inside, and without it the string would end at
    // the first one: 12 + 1 + 12 + 2 = 27 characters, both closing NULs included.
    std::u16string dependents(u"DV47K2RC.DLL\0dv47k2ui.dll\0\0", 27);
    // The monitor's name in the driver is the link: the queue names the driver and the driver
    // names the monitor. They are registered in the reverse order, so that each one finds what it
    // refers to.
    DRIVER_INFO_3W d{3, driver.data(), nullptr, path.data(), path.data(), path.data(), nullptr,
                     dependents.data(), monitor.data(), raw.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    PRINTER_INFO_2W queue{};
    std::u16string name = u"Mon Queue", port = u"USB001";
    queue.pPrinterName = name.data();
    queue.pPortName = port.data();
    queue.pDriverName = driver.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
    ASSERT_NE(h, nullptr);
    alignas(8) BYTE buffer[4096];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buffer, sizeof buffer, &needed));
    const auto* got = reinterpret_cast<DRIVER_INFO_3W*>(buffer);
    EXPECT_EQ(std::u16string(got->pMonitorName), monitor);
    // Compares all 27 characters, so a list cut at its first NUL or without its double end fails.
    EXPECT_EQ(std::u16string(got->pDependentFiles, 27), dependents);

    // The device appears after the queue was made, so adding a queue doesn't need its port to be
    // present.
    ScriptedPort device(root_.path(), "usbprint0");
    const std::string data = Bytes(50000, 3);
    std::u16string doc = u"Report.txt";
    DOC_INFO_1W docInfo{doc.data(), nullptr, nullptr};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&docInfo));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Write(h, data));
    ASSERT_TRUE(EndDocPrinter(h));
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(20000));
    EXPECT_TRUE(device.Received() == data) << device.Received().size();
    ClosePrinter(h);

    // Read once the spooler is idle, when the monitor has logged the whole job.
    std::ifstream in(root_.path() / "monitor.log");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("init SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Test Monitor\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("open USB001 Mon Queue slots=5\n"), std::string::npos) << log;
    // Ties the id that StartDocPrinterW returned to the one the monitor was given for the same
    // job.
    EXPECT_NE(log.find("start level=2 doc=Report.txt job=" + std::to_string(id) + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("end\nsetjob-null 0 6\nsetjob 1\n"), std::string::npos) << log;
}

// A program that a queue's monitor starts for a job (as a language monitor
// starts its status window) runs on the display of the job's owner: the
// service was started without a display and with variables of its own,
// two clients on two displays print at once to a spooled queue and to a
// direct one, and every program started sees exactly the display variables
// of the client whose job it was started for.
TEST_F(SpoolerService, ProgramsAMonitorStartsForAJobRunOnTheDisplayOfItsOwner) {
    using Env = std::map<std::string, std::string>;
    // Has to stand before the first spooler call, because the service takes its environment from
    // the process that starts it. A nullopt entry removes the variable.
    const mfptest::ScopedEnvironment serviceEnv({{"DISPLAY", std::nullopt},
                                                 {"WAYLAND_DISPLAY", "wayland-service"},
                                                 {"XDG_RUNTIME_DIR", "/run/service"},
                                                 {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    const std::filesystem::path system32 = root_.c() / "windows" / "system32";
    std::filesystem::create_directories(system32);
    std::filesystem::copy_file(mfptest::BinDir() / "libSpoolTestMon.so", system32 / "libSpoolTestMon.so");
    // The recorder stands in for the status program and notes its arguments and the chosen
    // variables at each start. It is installed as showstatus, while the monitor asks for
    // showstatus.exe.
    mfptest::InstallRecorderAs(system32 / "showstatus");
    const std::filesystem::path records = mfptest::RecorderFolder(root_.path());
    mfptest::RecordEnvironment(records, {plat::process::kDisplayVariables.begin(),
                                         plat::process::kDisplayVariables.end()});
    std::ofstream(root_.path() / "monitor.exec") << "c:\\windows\\system32\\showstatus.exe\n";

    std::u16string monitor = u"Test Monitor", library = u"SpoolTestMon.dll";
    MONITOR_INFO_2W info{monitor.data(), nullptr, library.data()};
    ASSERT_TRUE(AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    // An empty list is still two NULs, so the length has to be given here as well.
    std::u16string driver = u"Test Driver", path = u"DV47K2DR.DLL", raw = u"RAW", dependents(u"\0\0", 2);
    DRIVER_INFO_3W d{3, driver.data(), nullptr, path.data(), path.data(), path.data(), nullptr,
                     dependents.data(), monitor.data(), raw.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
    // Same driver and so the same monitor for both queues; they differ in port and in the direct
    // attribute, which decides whether the job is spooled first.
    for (auto [name, port, attributes] : {std::tuple{u"Spooled", u"USB001", DWORD{0}},
                                          std::tuple{u"Direct", u"USB002", DWORD{PRINTER_ATTRIBUTE_DIRECT}}}) {
        std::u16string n = name, p = port;
        PRINTER_INFO_2W queue{};
        queue.pPrinterName = n.data();
        queue.pPortName = p.data();
        queue.pDriverName = driver.data();
        queue.Attributes = attributes;
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
    // Makes sure the service already runs before the clients are forked, so none of them can start
    // it and hand it their own display.
    ASSERT_NE(mfptest::SpoolerServicePid(root_.path()), 0);
    // USB001 is served by usbprint0 and USB002 by usbprint1; separate ports let both queues print
    // at the same time.
    ScriptedPort spooledPort(root_.path(), "usbprint0"), directPort(root_.path(), "usbprint1");

    const auto& clients = mfptest::DisplayClients();
    // Each client prints one job to each queue, both clients at once; a
    // child's exit status is its two job ids (spooled * 16 + direct).
    std::vector<std::unique_ptr<mfptest::ForkedChild>> children;
    for (const mfptest::DisplayClient& c : clients) {
        children.push_back(std::make_unique<mfptest::ForkedChild>([&c] {
            // Changes the environment of this child alone, before its first spooler call, so the
            // service sees a client of that display.
            mfptest::ScopedEnvironment own(c.env);
            int ids = 0;
            for (const char* queue : {"Spooled", "Direct"}) {
                HANDLE h = Open(queue, PRINTER_ACCESS_USE);
                std::string doc = std::string("job of ") + c.what;
                DOC_INFO_1A docInfo{doc.data(), nullptr, nullptr};
                const DWORD id = h != nullptr ? StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&docInfo)) : 0;
                // A null handle gave id 0 and stops here. Ids above 15 are refused because two of
                // them have to fit into the 8 bits of an exit status.
                if (id == 0 || id > 15 || !Write(h, Bytes(20000, id)) || !EndDocPrinter(h) || !ClosePrinter(h))
                    return 255;
                // The spooled job comes first and ends up in the upper digit: ids 1 and 3 give 1 *
                // 16 + 3 = 19, which the parent splits into 19 / 16 = 1 and 19 % 16 = 3. The
                // failure code 255 would need id 15 twice, which two jobs don't have.
                ids = ids * 16 + static_cast<int>(id);
            }
            return ids;
        }));
    }
    std::map<std::string, Env> expected;  // by job id
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int ids = children[i]->Wait();
        ASSERT_GT(ids, 0) << clients[i].what;
        ASSERT_NE(ids, 255) << clients[i].what;
        // Both jobs of a client expect the same variables, whichever queue they went through.
        expected[std::to_string(ids / 16)] = clients[i].seen;
        expected[std::to_string(ids % 16)] = clients[i].seen;
    }
    ASSERT_TRUE(plat::test::WaitForIdleSpooler(30000));
    // Started at the job's start, its first write and its end: three a job.
    const auto starts = mfptest::WaitForRecordedStarts(records, 3 * expected.size());
    // The start records are written by separate programs, so an idle spooler doesn't mean that
    // they are all there yet; hence the wait for the full number.
    ASSERT_EQ(starts.size(), 3 * expected.size());
    std::map<std::string, int> perJob;
    for (const auto& start : starts) {
        // The arguments are the program, the point in the job at which it was started, and the
        // job's id.
        ASSERT_EQ(start.argv.size(), 3u);
        const std::string& job = start.argv[2];
        // Checked before the lookup below, because operator[] would quietly add an empty entry for
        // an unknown id.
        ASSERT_EQ(expected.count(job), 1u) << job;
        ++perJob[job];
        // The whole maps are compared, so a variable leaked from the service fails just like a
        // missing or wrong one.
        EXPECT_EQ(start.env, expected[job]) << "job " << job << " at " << start.argv[1];
    }
    // The total alone could hide an uneven split, such as 2 starts for one job and 4 for another.
    for (const auto& [job, env] : expected) EXPECT_EQ(perJob[job], 3) << "job " << job;
}

TEST(SpoolerLpt, PrintblanksJobOnLptOneIsDecodedByTheSimulatedPrinter) {
    // Stands outside the fixture, so it makes its own root and runs with the default retry time.
    mfptest::TempRoot root;
    ClosePrinter(AddQueue("Parallel", "LPT1"));
    const pid_t sim = mfptest::Spawn((mfptest::BinDir() / "mfpsim").string(), {"serve", "--lpt", "1"});
    ASSERT_GT(sim, 0);
    // Waits up to 500 times 10 ms, about 5 seconds, for the simulator to create its endpoint.
    // Should that not happen, the test goes on and fails at the checks below.
    for (int i = 0; i < 500 && !std::filesystem::exists(root.path() / "dev" / "lpt1"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mfptest::WaitPid(mfptest::Spawn((mfptest::BinDir() / "printblank").string(), {"Parallel"})), 0);
    // The simulator must not be stopped before this, or the job could be cut off on its way to the
    // port.
    EXPECT_TRUE(plat::test::WaitForIdleSpooler(20000));
    ::kill(sim, SIGTERM);
    // Waits for the simulator to end, so the page file is looked for after it has finished its
    // work.
    mfptest::WaitPid(sim);
    // The root is new, so the job is number 1 and its first page has this name.
    EXPECT_TRUE(std::filesystem::exists(root.path() / "printed" / "job1-page1.pbm"));
}

}  // namespace
