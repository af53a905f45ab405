// The language monitor's function table against a recording port monitor:
// the table it hands out, the error code of every refused call, the busy
// flag that lets one job run at a time and belongs to the port that took it,
// and the forwarding slots.
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "job_state.h"
#include "monitor_records.h"
#include "slot_harness.h"
#include "win/error.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/spooler.h"

namespace {

using langmontest::FakePortMonitor;
using langmontest::SlotHarness;
using Clock = std::chrono::steady_clock;

// The steady clock does not move with changes of the system time, so the limits in the tests below
// measure real waiting.
long MsSince(Clock::time_point t) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Null and empty roots are refused with the same code. The accepted call must write all thirteen
// slots, whatever the caller's table held before.
TEST(LanguageMonitorTable, RefusesAnEmptyRegistryRootAndFillsOnlyItsOwnSlots) {
    MONITOR table{};
    std::u16string empty;
    EXPECT_FALSE(langmon::InitializeMonitor(nullptr, &table));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(langmon::InitializeMonitor(empty.data(), &table));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Each slot starts as a pointer that is not null, so a slot the monitor does not serve comes
    // out null only if it was cleared on purpose.
    std::vector<void*> garbage(13, reinterpret_cast<void*>(1));
    std::memcpy(&table, garbage.data(), sizeof table);
    std::u16string root = u"Monitors\\RT552C";
    ASSERT_TRUE(langmon::InitializeMonitor(root.data(), &table));
    void* slots[13];
    std::memcpy(slots, &table, sizeof slots);
    for (int i = 0; i < 13; ++i) {
        // Slots are counted from 1: 3 to 8 and 12 are filled, which are the array indexes 2 to 7
        // and 11.
        const int slot = i + 1;
        const bool own = (slot >= 3 && slot <= 8) || slot == 12;
        EXPECT_EQ(slots[i] != nullptr, own) << "slot " << slot;
    }
}

// The built library as the spooler loads it: its two exports.
TEST(LanguageMonitorLibrary, ExportsItsEntryAndInitializeMonitorEx) {
    // The other tests call the monitor's code directly, while this one goes through the loaded
    // library and looks its functions up by name.
    mfptest::TempRoot root_;
    HMODULE module = LoadLibraryA("RT552CLM.DLL");
    ASSERT_NE(module, nullptr) << GetLastError();
    auto init = reinterpret_cast<InitializeMonitorExFunction>(GetProcAddress(module, "InitializeMonitorEx"));
    ASSERT_NE(init, nullptr);
    EXPECT_NE(GetProcAddress(module, "DllEntryPoint"), nullptr);
    MONITOR table{};
    std::u16string empty, root = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\RT552C Language Monitor";
    EXPECT_FALSE(init(empty.data(), &table));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(init(root.data(), &table));
    EXPECT_NE(table.pfnOpenPortEx, nullptr);
    // Ports are opened only through OpenPortEx, which also receives the port monitor's table, so
    // the plain slot stays null.
    EXPECT_EQ(table.pfnOpenPort, nullptr);
    // The lock its attach entry made serves a port at once.
    FakePortMonitor fake;
    std::u16string port = u"USB001";
    HANDLE h = nullptr;
    // The null printer name is no reason to refuse an open, though StartDocPort does refuse one.
    ASSERT_TRUE(table.pfnOpenPortEx(port.data(), nullptr, &h, fake.Table()));
    EXPECT_TRUE(table.pfnClosePort(h));
    FreeLibrary(module);
}

// Each row blanks one slot of a good table and tries to open a port with it. The refusal comes at
// the open, before any document could meet the missing function.
TEST_F(SlotHarness, OpenPortExNeedsEveryPortSlotButEndDocPort) {
    struct Case {
        const char* slot;
        size_t offset;
        bool accepted;
    };
    const Case cases[] = {
        {"OpenPort", offsetof(MONITOR, pfnOpenPort), false},
        {"StartDocPort", offsetof(MONITOR, pfnStartDocPort), false},
        {"WritePort", offsetof(MONITOR, pfnWritePort), false},
        {"ReadPort", offsetof(MONITOR, pfnReadPort), false},
        {"ClosePort", offsetof(MONITOR, pfnClosePort), false},
        {"EndDocPort", offsetof(MONITOR, pfnEndDocPort), true},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that exactly one slot is missing each time.
        MONITOR table = *fake_.Table();
        std::memset(reinterpret_cast<char*>(&table) + c.offset, 0, sizeof(void*));
        HANDLE h = Open(u"USB001", &table);
        EXPECT_EQ(h != nullptr, c.accepted) << c.slot;
        // A port that did open is closed again, because every row uses the same name and a name
        // can be open only once.
        if (h == nullptr) EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINT_MONITOR)) << c.slot;
        else Close(h);
    }
    // The accepted row reached the port monitor's OpenPort, so its record is cleared before
    // checking that a null table causes no such call.
    fake_.ClearCalls();
    HANDLE h = nullptr;
    std::u16string name = u"USB001";
    EXPECT_FALSE(lm_.pfnOpenPortEx(name.data(), nullptr, &h, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINT_MONITOR));
    EXPECT_FALSE(fake_.Called("OpenPort"));
}

// The second open differs only in letter case and is busy, while another name is free to open.
// After the close the name can be taken again, even in the other spelling.
TEST_F(SlotHarness, APortNameIsOpenOnceInAnyLetterCaseUntilClosed) {
    HANDLE first = Open(u"USB001");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Open(u"usb001"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_NE(Open(u"USB002"), nullptr);
    Close(first);
    EXPECT_NE(Open(u"usb001"), nullptr);
    EXPECT_TRUE(fake_.Called("ClosePort USB001"));
}

TEST_F(SlotHarness, ARefusedOpenPortKeepsItsCodeAndLeavesNoRecord) {
    // From here the port monitor refuses with this code, until the same call with 0 lifts the
    // failure. The code must reach the caller unchanged.
    fake_.Fail("OpenPort", ERROR_ACCESS_DENIED);
    EXPECT_EQ(Open(u"LPT1:"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    {
        // The list is read under its lock, and the block gives the lock back before the next open.
        // A null head means that the refused port left no record.
        langmon::ListLock lock;
        EXPECT_EQ(langmon::PortList(), nullptr);
    }
    fake_.Fail("OpenPort", 0);
    EXPECT_NE(Open(u"LPT1:"), nullptr);
}

// Each row has one thing wrong and the rest in order, so its code can come only from that fault.
// The rows run one after another on the same busy flag, so a refusal that kept it would be seen at
// once.
TEST_F(SlotHarness, StartDocPortRefusalsGiveTheirCodeAndFreeTheBusyFlag) {
    HANDLE port = Open(u"USB001");
    // Opened and closed again to get a handle that was once good. Unlike the null handle, it has
    // to be recognised as no longer belonging to a port.
    HANDLE stale = Open(u"USB009");
    ASSERT_TRUE(port != nullptr && stale != nullptr);
    Close(stale);
    // The address of a local variable is a readable pointer that was never a port record.
    int bogus = 0;
    struct Case {
        const char* what;
        HANDLE handle;
        const char16_t* printer;
        DWORD level;
        bool withInfo;
        DWORD error;
    };
    const Case cases[] = {
        {"null handle", nullptr, u"P", 2, true, ERROR_INVALID_PARAMETER},
        {"closed port", stale, u"P", 2, true, ERROR_INVALID_PARAMETER},
        {"no record of ours", &bogus, u"P", 2, true, ERROR_INVALID_PARAMETER},
        {"null document information", port, u"P", 2, false, ERROR_INVALID_PARAMETER},
        {"null printer name", port, nullptr, 2, true, ERROR_INVALID_PARAMETER},
        {"empty printer name", port, u"", 2, true, ERROR_INVALID_PARAMETER},
        {"level 1", port, u"P", 1, true, ERROR_INVALID_LEVEL},
    };
    for (const auto& c : cases) {
        // The time is taken for each row, since a flag left behind by the row before would show as
        // a wait.
        const auto t = Clock::now();
        EXPECT_FALSE(Start(c.handle, 5, c.printer, c.level, u"Doc", c.withInfo)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        // The flag is free again: no refusal waits for the one before it.
        EXPECT_LT(MsSince(t), 400) << c.what;
        EXPECT_EQ(langmon::Busy().Owner(), nullptr) << c.what;
    }
    // All these refusals are made before the port monitor hears of the document.
    EXPECT_FALSE(fake_.Called("StartDocPort"));
}

// Here the refusal comes from the port monitor, after the monitor's own checks have passed. The
// busy flag and the document mark must both be undone, which the second start then proves by
// succeeding.
TEST_F(SlotHarness, ARefusedDocumentKeepsThePortMonitorsCodeAndFreesTheFlag) {
    HANDLE port = Open(u"USB001");
    fake_.Fail("StartDocPort", ERROR_WRITE_FAULT);
    EXPECT_FALSE(Start(port, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_EQ(langmon::Busy().Owner(), nullptr);
    EXPECT_EQ(langmon::PortFlags(static_cast<langmon::PORT_RECORD*>(port)) & langmon::kDocumentOpen, 0u);
    fake_.Fail("StartDocPort", 0);
    ASSERT_TRUE(Start(port, 4));
    EXPECT_TRUE(lm_.pfnEndDocPort(port));
}

// A second document on the same port is refused without waiting, whereas one on another port waits
// its turn. The refused call must not take the flag from the running job or give it back.
TEST_F(SlotHarness, ASecondDocumentOnAnOpenPortIsBusyAtOnce) {
    HANDLE port = Open(u"USB001");
    ASSERT_TRUE(Start(port, 1));
    const auto t = Clock::now();
    EXPECT_FALSE(Start(port, 2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_LT(MsSince(t), 400);
    EXPECT_EQ(langmon::Busy().Owner(), port);
    EXPECT_TRUE(lm_.pfnEndDocPort(port));
    EXPECT_EQ(langmon::Busy().Owner(), nullptr);
}

TEST_F(SlotHarness, ASecondPortsDocumentStartsOnlyAfterTheFirstEnds) {
    HANDLE usb = Open(u"USB001");
    HANDLE lpt = Open(u"LPT1:");
    ASSERT_TRUE(Start(usb, 1));
    // The start runs on its own thread because it blocks while the other port owns the flag.
    auto second = std::async(std::launch::async, [&] { return Start(lpt, 2, u"Other"); });
    // A timeout is the wanted result here: the call must still be waiting after 1.2 seconds,
    // neither started nor refused.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(1200)), std::future_status::timeout);
    EXPECT_FALSE(fake_.Called("StartDocPort LPT1: job=2"));
    // The clock starts just before the first job ends, so the limit covers only the time the
    // waiting start needs to notice the free flag.
    const auto ended = Clock::now();
    ASSERT_TRUE(lm_.pfnEndDocPort(usb));
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    EXPECT_LT(MsSince(ended), 1500);
    // The flag has passed to the port that waited, and that port's own EndDocPort must release it.
    EXPECT_EQ(langmon::Busy().Owner(), lpt);
    EXPECT_TRUE(lm_.pfnEndDocPort(lpt));
}

TEST_F(SlotHarness, OnlyTheOwningPortGivesTheBusyFlagBack) {
    HANDLE usb = Open(u"USB001");
    HANDLE lpt = Open(u"LPT1:");
    // An open port without a document, used to show that its EndDocPort succeeds and still leaves
    // the flag with the running job.
    HANDLE idle = Open(u"FILE:");
    ASSERT_TRUE(Start(usb, 1));
    // A bad handle and an idle port's EndDocPort leave the running job's flag.
    int bogus = 0;
    EXPECT_FALSE(lm_.pfnEndDocPort(&bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(lm_.pfnEndDocPort(nullptr));
    EXPECT_TRUE(lm_.pfnEndDocPort(idle));
    EXPECT_EQ(langmon::Busy().Owner(), usb);
    auto second = std::async(std::launch::async, [&] { return Start(lpt, 2); });
    // The waiting start proves that the flag is really still held, beyond what Owner reports.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(700)), std::future_status::timeout);
    // Closing the port of the open document frees the flag.
    Close(usb);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(lm_.pfnEndDocPort(lpt));
    EXPECT_EQ(langmon::Busy().Owner(), nullptr);
}

// A port that is neither USB nor LPT is passed through untracked.
TEST_F(SlotHarness, WritesPassThroughAndAFailedWriteMarksThePort) {
    HANDLE port = Open(u"COM1");
    ASSERT_TRUE(Start(port, 1));
    std::string data = "\x1b%-12345X@PJL JOB\r\n";
    DWORD written = 0;
    ASSERT_TRUE(lm_.pfnWritePort(port, reinterpret_cast<LPBYTE>(data.data()), static_cast<DWORD>(data.size()),
                                 &written));
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(fake_.Sent("COM1"), data);
    // The handle given out by OpenPortEx is the port record itself, so the test can read its flags
    // directly.
    auto* record = static_cast<langmon::PORT_RECORD*>(port);
    fake_.Fail("WritePort", ERROR_GEN_FAILURE);
    // Only the first four bytes are sent, as these two writes are about the result and the mark
    // and not about the data.
    EXPECT_FALSE(lm_.pfnWritePort(port, reinterpret_cast<LPBYTE>(data.data()), 4, &written));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_NE(langmon::PortFlags(record) & langmon::kWriteFailed, 0u);
    fake_.Fail("WritePort", 0);
    EXPECT_TRUE(lm_.pfnWritePort(port, reinterpret_cast<LPBYTE>(data.data()), 4, &written));
    // The mark tells of the latest write only: one good write clears it.
    EXPECT_EQ(langmon::PortFlags(record) & langmon::kWriteFailed, 0u);
    EXPECT_TRUE(lm_.pfnEndDocPort(port));
}

TEST_F(SlotHarness, BadHandlesAreRefusedByEverySlotThatTakesOne) {
    HANDLE stale = Open(u"USB001");
    Close(stale);
    int bogus = 0;
    BYTE buffer[8] = {};
    DWORD n = 0;
    // Null, closed and never issued handles must all be refused in the same way.
    for (HANDLE h : {static_cast<HANDLE>(nullptr), stale, static_cast<HANDLE>(&bogus)}) {
        // The error code is cleared before each call, so a code left by the call before cannot
        // pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(lm_.pfnWritePort(h, buffer, 8, &n));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        EXPECT_FALSE(lm_.pfnReadPort(h, buffer, 8, &n));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        // A nonzero control code is used because code 0 is refused even on a good port, which
        // would hide whether the handle was checked.
        EXPECT_FALSE(lm_.pfnGetPrinterDataFromPort(h, 0x22003C, nullptr, nullptr, 0, nullptr, 0, &n));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        EXPECT_FALSE(lm_.pfnClosePort(h));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // ClosePort is left out of this check, since closing the good port at the top did reach the
    // port monitor.
    EXPECT_FALSE(fake_.Called("WritePort") || fake_.Called("ReadPort") || fake_.Called("GetPrinterDataFromPort"));
}

TEST_F(SlotHarness, ControlRequestsAreForwardedButARequestByValueNameIsNot) {
    HANDLE port = Open(u"USB001");
    BYTE in[3] = {}, out[64];
    DWORD n = 0;
    // Control code 0 marks a request by value name. It is refused before forwarding, though the
    // port and the buffers are good.
    EXPECT_FALSE(lm_.pfnGetPrinterDataFromPort(port, 0, nullptr, reinterpret_cast<LPWSTR>(in), 3,
                                               reinterpret_cast<LPWSTR>(out), 64, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(fake_.Called("GetPrinterDataFromPort"));
    EXPECT_TRUE(lm_.pfnGetPrinterDataFromPort(port, 0x22003C, nullptr, reinterpret_cast<LPWSTR>(in), 3,
                                              reinterpret_cast<LPWSTR>(out), 64, &n));
    // The fake records the code in decimal: 0x22003C is 2228284.
    EXPECT_TRUE(fake_.Called("GetPrinterDataFromPort USB001 2228284"));
    EXPECT_TRUE(lm_.pfnReadPort(port, out, 64, &n));
    EXPECT_TRUE(fake_.Called("ReadPort USB001 64"));

    MONITOR table = *fake_.Table();
    // This slot is not needed to open a port. The request is refused only when it is made, with
    // the same code as one by value name.
    table.pfnGetPrinterDataFromPort = nullptr;
    HANDLE bare = Open(u"LPT1:", &table);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(lm_.pfnGetPrinterDataFromPort(bare, 0x160004, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(out),
                                               2, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SlotHarness, EndDocPortEndsThePortMonitorsDocumentAndSetsThePortEvent) {
    HANDLE port = Open(u"USB001");
    ASSERT_TRUE(Start(port, 11));
    EXPECT_TRUE(fake_.Called("StartDocPort USB001 job=11 level=2"));
    ASSERT_TRUE(lm_.pfnEndDocPort(port));
    EXPECT_TRUE(fake_.Called("EndDocPort USB001"));
    auto* record = static_cast<langmon::PORT_RECORD*>(port);
    // The end takes the job's record off the port as well as clearing the document mark.
    EXPECT_EQ(record->jobs, nullptr);
    EXPECT_EQ(langmon::PortFlags(record) & langmon::kDocumentOpen, 0u);
    // The event is signalled again, so the next document does not wait on it.
    auto next = std::async(std::launch::async, [&] { return Start(port, 12); });
    ASSERT_EQ(next.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(next.get());
    EXPECT_TRUE(lm_.pfnEndDocPort(port));
}

// EndDocPort's cut: the newest job id's last record in list order and every
// older record behind it; records before it stay.
TEST(LanguageMonitorJobs, EndDocPortTakesTheNewestJobsRecordAndEveryOlderOne) {
    // No library is loaded and no harness is used here, so the test makes the lock itself before
    // it calls the job functions.
    langmon::CreateLibraryLock();
    struct Case {
        std::vector<DWORD> ids;  // newest first
        std::vector<DWORD> taken, left;
    };
    // In the last row the newest id is 3, and its last record is the third in the list. The cut
    // falls before that one, so 3 and 1 are taken while 3 and 2 stay.
    const Case cases[] = {
        {{}, {}, {}},
        {{7}, {7}, {}},
        {{8, 7}, {8, 7}, {}},
        {{3, 2, 3, 1}, {3, 1}, {3, 2}},
    };
    for (const auto& c : cases) {
        langmon::PORT_RECORD port{};
        // The link points to the place where the next record belongs, first the port's own head
        // and then each record's next. This appends in the order of the ids without a special case
        // for the first.
        langmon::JOB_RECORD** link = &port.jobs;
        for (DWORD id : c.ids) {
            // GPTR gives zeroed memory, so the last record's next is already null and ends the
            // list.
            auto* job = static_cast<langmon::JOB_RECORD*>(GlobalAlloc(GPTR, sizeof(langmon::JOB_RECORD)));
            job->jobId = id;
            *link = job;
            link = &job->next;
        }
        auto ids = [](langmon::JOB_RECORD* j) {
            std::vector<DWORD> out;
            for (; j != nullptr; j = j->next) out.push_back(j->jobId);
            return out;
        };
        langmon::JOB_RECORD* taken = langmon::TakeFinishedJobs(&port);
        EXPECT_EQ(ids(taken), c.taken);
        EXPECT_EQ(ids(port.jobs), c.left);
        // After the cut the two lists share no record, so each record is freed exactly once.
        for (langmon::JOB_RECORD* lists[] = {taken, port.jobs}; auto* j : lists)
            while (j != nullptr) {
                // The next pointer is read first, because the record is gone after FreeJob.
                auto* next = j->next;
                langmon::FreeJob(j);
                j = next;
            }
    }
}

}  // namespace
