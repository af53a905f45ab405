// Reading and judging the device's status: the binary block and PJL rules
// as one table of cases (port kind, query mode, start gate, toner shown,
// reply) against (result, hold, stop, exchange file keys, posts), and the
// reads on USB and LPT over a port monitor that answers short, long or not
// at all.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "device_status.h"
#include "exchange_file_reader.h"
#include "fake_port_monitor.h"
#include "job_state.h"
#include "state_table.h"
#include "status_window_standin.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/window.h"

namespace {

using langmon::PortKind;

// Turns hex pairs into raw bytes. Each scan reads one pair, and %n reports how many characters it
// used, blanks included, so the pointer moves 2 for "7F" and then 3 for " 21". The loop ends when
// no further pair can be scanned. The bytes are appended one at a time because a zero is ordinary
// data here: "7F 00" gives a string of length 2, where a C string would end at the zero.
std::string Bytes(const char* hex) {
    std::string out;
    unsigned v = 0;
    int n = 0;
    while (std::sscanf(hex, " %2x%n", &v, &n) == 1) {
        out.push_back(static_cast<char>(v));
        hex += n;
    }
    return out;
}

// One exchange file entry, used both for what a case expects after the judging and for what it
// puts into the file beforehand. As an expectation, a null value demands that the key is missing.
struct Key {
    const char* section;  // "job" or "status"
    const char* key;
    const char* value;  // nullptr: the key is absent
};

// One row of the table: the job's state and the reply going in, then the outcome. Rows are filled
// by position, so a new field belongs at the end with a default, as presets and lastPacket have;
// elsewhere it would shift the values of the rows. In the rows, gate set to true is the shut start
// gate. tonerShown is the toner flag before the judging and tonerAfter the same flag afterwards.
struct Case {
    const char* what;
    PortKind kind;
    bool query, gate, tonerShown;
    std::string reply;
    DWORD result;
    bool hold, stop, tonerAfter;
    std::vector<Key> keys;
    std::vector<LPARAM> posts;
    std::vector<Key> presets = {};
    BYTE lastPacket = 0;
};

// Runs the judging against the process-wide job state, with a real window to receive the posts.
// Because langmon::Job() outlives a test, it has to be put back through Fresh before each use.
// window_ is declared after root_, so it is created inside the test root's lifetime and destroyed
// before it.
class DeviceStatus : public ::testing::Test {
protected:
    void SetUp() override { Fresh(PortKind::Usb); }

    // A job as the job start leaves it, on a port of that kind.
    void Fresh(PortKind kind) {
        // The counters live in the file, not in the job state, so a file left by the previous case
        // would make a count expected to be 1 come out higher. Removing a file that does not exist
        // is no error, which covers the first call of a test.
        std::filesystem::remove(File());
        langmon::JobState& job = langmon::Job();
        // Replaces the whole state, so fields a case sets must be set after Fresh, not before it.
        job = langmon::JobState{};
        job.exchangeFile = "C:\\WINDOWS\\system32\\RT552CSM.dat";
        // No test here puts a program of this name into the root, so this command line has nothing
        // to start; the posts go to the window the test itself holds.
        job.statusMonitorCommand = "\"C:\\WINDOWS\\system32\\missing.exe\" VS5218";
        job.portKind = kind;
        langmon::ResetStateTable(job.states);
    }
    // The same file as job.exchangeFile, seen as a host path under the test root. The two
    // spellings must be changed together, or the checks would read a file the judging does not
    // write.
    std::filesystem::path File() const { return root_.c() / "windows" / "system32" / "RT552CSM.dat"; }
    // Whatever is not "job" selects the printer status section, so a mistyped section name in a
    // row is not reported as such.
    static const char* Section(const char* s) {
        return std::string(s) == "job" ? statuslink::kJobSection : statuslink::kPrinterStatusSection;
    }

    mfptest::TempRoot root_;
    langmontest::StatusWindowStandIn window_;
};

// Each row pairs a reply with its full outcome. A post carries the value in the high word and the
// code in the low word: for 7F 21 81 00 the code is 0x21 = 33 and the value 0x81 = 129, posted as
// 0x00810021. A reply that cannot be used as a block gives 0 and sets hold, as 7F 21 81 01 does
// because its last byte is not zero.
TEST_F(DeviceStatus, JudgingFollowsTheTable) {
    const auto U = PortKind::Usb, L = PortKind::Lpt;
    const std::string pjlJam = "@PJL INFO STATUS\r\nCODE=40022\r\n";
    // 7F, thirty jam entries, a mark byte, then a page report at byte 62
    // whose two value bytes would lie past the 64 read.
    std::string full = Bytes("7F");
    // The lengths add up to exactly one full read: 1 + 30 * 2 = 61 bytes here, then three more
    // make 64. That puts 0x71 at byte 62 and the closing zero at byte 63, so the block still
    // passes the rule on its last byte.
    for (int i = 0; i < 30; ++i) full += Bytes("21 81");
    full += Bytes("80 71 00");
    // An empty key list checks nothing in the file, while an empty post list demands that nothing
    // was posted. The page report 05 01 is worth 5 + 1 * 128 = 133, which is 0x85 in its post.
    // ErrcbRead is the length of the rejected reply, such as 27 for the PJL line with CODE=12345.
    // Both counters restart at 1, StatusStrCnt after 9999 and ErrStatusStrCnt after 30000.
    const std::vector<Case> cases = {
        {"paper jam, multi-purpose feeder", U, false, false, false, Bytes("7F 21 81 00"), 33, false, false, false,
         {{"status", "CurrentPrinterStatus", "33"}, {"status", "ValueCode", "129"}, {"status", "LM2SMStatusCnt", "1"},
          {"status", "ErrorPageNo", "0"}, {"job", "StatusStr", "7F-21-81-00-"}, {"job", "StatusStrCnt", "1"},
          {"job", "ErrStatusStrCnt", nullptr}},
         {0x00810021}},
        {"codes start at byte 2 when byte 1 is 0x7F", U, false, false, false, Bytes("7F 7F 21 81 00"), 33, false, false,
         false, {}, {0x00810021}},
        {"codes start at byte 1 when 0x7F is byte 0 only", U, false, false, false, Bytes("00 7F 21 82 00"), 33, false,
         false, false, {{"status", "ValueCode", "130"}}, {0x00820021}},
        {"toner low, first time in the job", U, false, false, false, Bytes("7F 07 81 00"), 7, false, false, true,
         {{"status", "CurrentPrinterStatus", "7"}}, {0x00810007}},
        {"toner low again is skipped", U, false, false, true, Bytes("7F 07 81 00"), 116, false, false, true,
         {{"status", "CurrentPrinterStatus", "116"}, {"status", "ValueCode", "130"}}, {}},
        {"toner low behind the shut gate is dropped", U, false, true, false, Bytes("7F 07 81 00"), 0, false, false,
         false, {{"status", "CurrentPrinterStatus", "7"}}, {}},
        {"a jam behind the shut gate is judged, not posted", U, false, true, false, Bytes("7F 21 81 00"), 33, false,
         false, false, {}, {}},
        {"jam beats printing", U, false, false, false, Bytes("7F 40 84 21 82 00"), 33, false, false, false,
         {{"status", "ValueCode", "130"}}, {0x00820021}},
        {"memory ready gives ready", U, false, false, false, Bytes("7F 74 80 00"), 64, false, false, false,
         {{"status", "CurrentPrinterStatus", "64"}, {"status", "ValueCode", "131"}}, {0x00830040}},
        {"memory ready in query mode", U, true, false, false, Bytes("7F 74 80 00"), 64, false, false, false, {},
         {0x00830040}},
        {"memory full beats a jam (kept as the device's own order)", U, false, false, false,
         Bytes("7F 21 81 74 81 00"), 64, false, false, false, {{"status", "ValueCode", "132"}}, {0x00840040}},
        {"memory empty beats a jam outside query mode", U, false, false, false, Bytes("7F 21 81 74 80 00"), 64, false,
         false, false, {{"status", "ValueCode", "131"}}, {0x00830040}},
        {"memory empty leaves the jam in query mode", U, true, false, false, Bytes("7F 21 81 74 80 00"), 64, false,
         false, false, {{"status", "CurrentPrinterStatus", "33"}}, {0x00810021}},
        {"ready is not posted after the manual-duplex pause", U, false, false, false, Bytes("7F 74 80 00"), 64,
         false, false, false, {{"status", "CurrentPrinterStatus", "64"}}, {}, {}, 0x30},
        {"code 64 first is a binary block, not PJL", U, false, true, false, Bytes("7F 40 83 00"), 116, false, false,
         false, {{"job", "StatusStrCnt", "1"}, {"job", "ErrStatusStrCnt", nullptr}}, {}},
        {"code 64 ready in query mode is recorded", U, true, false, false, Bytes("7F 40 83 00"), 64, false, false,
         false, {}, {0x00830040}},
        {"USB: the busy job is this interface's", U, false, false, false, Bytes("7F 70 80 00"), 116, false, false,
         false, {}, {}},
        {"USB: busy with the other interface", U, false, false, false, Bytes("7F 70 81 00"), 116, true, false, false,
         {}, {0x00810070}},
        {"LPT: the busy job is this interface's", L, false, false, false, Bytes("7F 70 81 00"), 116, false, false,
         false, {}, {}},
        {"LPT: busy with the other interface", L, false, true, false, Bytes("7F 70 80 00"), 116, true, false, false,
         {}, {0x00800070}},
        {"page report", U, false, false, false, Bytes("7F 71 05 01 00"), 116, false, false, false,
         {{"job", "PageNumber", "133"}}, {0x00850071}},
        {"page report behind the shut gate", U, false, true, false, Bytes("7F 71 05 01 00"), 116, false, false,
         false, {{"job", "PageNumber", "133"}}, {}},
        {"an unknown code's value byte is read as the next code", U, false, false, false, Bytes("7F 08 21 81 00"),
         33, false, false, false, {}, {0x00810021}},
        {"an entry past the 64 bytes read is not read", U, false, false, false, full, 33, false, false, false,
         {{"job", "PageNumber", nullptr}}, {0x00810021}},
        {"last byte not zero", U, false, false, false, Bytes("7F 21 81 01"), 0, true, false, false,
         {{"job", "ErrStatusStrCnt", "1"}, {"job", "ErrcbRead", "4"}, {"status", "CurrentPrinterStatus", nullptr},
          {"job", "StatusStrCnt", nullptr}},
         {}},
        {"no block mark", U, false, false, false, Bytes("01 21 81 00"), 0, true, false, false,
         {{"job", "ErrStatusStrCnt", "1"}, {"job", "ErrcbRead", "4"}}, {}},
        {"a failed or empty read", U, false, false, false, "", 0, true, false, false,
         {{"job", "ErrStatusStrCnt", "1"}, {"job", "ErrcbRead", "0"}}, {}},
        {"a block without codes keeps the data held", U, false, false, false, Bytes("7F 00"), 116, true, false,
         false, {{"status", "CurrentPrinterStatus", "116"}}, {}},
        {"the counters wrap", U, false, false, false, Bytes("7F 21 81 00"), 33, false, false, false,
         {{"job", "StatusStrCnt", "1"}}, {0x00810021}, {{"job", "StatusStrCnt", "9999"}}},
        {"the error counter wraps", U, false, false, false, Bytes("7F 21 81 01"), 0, true, false, false,
         {{"job", "ErrStatusStrCnt", "1"}}, {}, {{"job", "ErrStatusStrCnt", "30000"}}},
        {"raw logging off", U, false, false, false, Bytes("7F 21 81 00"), 33, false, false, false,
         {{"job", "StatusStr", nullptr}, {"job", "StatusStrCnt", nullptr}}, {0x00810021},
         {{"job", "WriteStatusStr", "0"}}},
        {"PJL jam", U, false, false, false, pjlJam, 33, false, false, false,
         {{"job", "PJLStatusStr", "40022"}, {"job", "StatusStrCnt", "1"}, {"status", "CurrentPrinterStatus", nullptr}},
         {0x00000021}},
        {"PJL with \"@\" in byte 1", L, false, false, false, "\x0c" + pjlJam, 33, false, false, false, {},
         {0x00000021}},
        {"PJL cancelled by the device stops the data", U, false, false, false, "@PJL INFO STATUS CODE=10007", 117,
         false, true, false, {}, {0x00000075}},
        {"PJL ready behind the shut gate is posted, the result is 0", U, false, true, false,
         "@PJL INFO STATUS CODE=10001", 0, false, false, false, {}, {0x00830040}},
        {"PJL printing behind the shut gate holds", U, false, true, false, "@PJL INFO STATUS CODE=10051", 0, true,
         false, false, {}, {0x00840040}},
        {"PJL memory full is not posted", U, false, false, false, "@PJL INFO STATUS CODE=32053", 116, false, false,
         false, {}, {}},
        {"PJL toner low once", U, false, false, true, "@PJL INFO STATUS CODE=10006", 7, false, false, true, {}, {}},
        {"PJL toner empty", U, false, false, false, "@PJL INFO STATUS CODE=99998", 7, false, false, true, {},
         {0x00800007}},
        {"PJL number not in the table", U, false, false, false, "@PJL INFO STATUS CODE=12345", 0, false, false, false,
         {{"job", "PJLStatusStr", "12345"}, {"job", "StatusStrCnt", "1"}, {"job", "ErrStatusStrCnt", "1"},
          {"job", "ErrcbRead", "27"}},
         {}},
        {"PJL without CODE=", U, false, false, false, "@PJL INFO STATUS 10001", 0, false, false, false,
         {{"job", "ErrStatusStrCnt", "1"}, {"job", "StatusStrCnt", nullptr}}, {}},
        {"CODE= too close to the end", U, false, false, false, "@PJL INFO CODE=1000", 0, false, false, false,
         {{"job", "ErrStatusStrCnt", "1"}}, {}},
        {"a short PJL reply is neither judged nor counted", U, false, false, false, "@PJL ECHO", 0, true, false,
         false, {{"job", "ErrStatusStrCnt", nullptr}, {"job", "StatusStrCnt", nullptr}}, {}},
    };
    // The cases share one window, one root and one job state, so their independence rests on Fresh
    // at the top and on Take emptying the posts further down.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the fields and presets below, since it replaces the job state and
        // deletes the file they go into.
        Fresh(c.kind);
        langmon::JobState& job = langmon::Job();
        job.queryMode = c.query;
        job.startGate = c.gate;
        job.tonerWarningShown = c.tonerShown;
        job.lastPacket = c.lastPacket;
        // Written through the profile functions under the job's own file name, so that the judging
        // finds the preset where it looks for the counter or switch.
        for (const Key& k : c.presets) WritePrivateProfileStringA(Section(k.section), k.key, k.value, job.exchangeFile.c_str());
        // The judged buffer is exactly what was read, so that ASan sees a
        // read past it.
        std::vector<BYTE> bytes(c.reply.begin(), c.reply.end());
        // The judging gets no port record, just the bytes and their count. The empty reply becomes
        // a count of 0, which is how a failed read is presented.
        EXPECT_EQ(langmon::JudgeStatus(nullptr, bytes.data(), static_cast<DWORD>(bytes.size())), c.result);
        EXPECT_EQ(job.hold, c.hold);
        EXPECT_EQ(job.stop, c.stop);
        EXPECT_EQ(job.tonerWarningShown, c.tonerAfter);
        // A post has been taken by the window by the time it returns, so the list is complete here
        // without waiting. Taking it also clears it for the next case. The comparison covers order
        // and number as well as the values.
        EXPECT_EQ(window_.Take(), c.posts);
        // Reads the file itself instead of asking the profile functions, with section and key
        // names in lower case; hence the Lower calls on the names looked up.
        auto ini = langmontest::ReadIni(File());
        for (const Key& k : c.keys) {
            // Indexing creates an empty section when there is none, so a file or section that was
            // never written counts as a missing key and does not break the lookup.
            auto& section = ini[langmontest::Lower(Section(k.section))];
            auto it = section.find(langmontest::Lower(k.key));
            // The null case is settled before the iterator is used, because it->second may not be
            // touched when the key was not found.
            if (k.value == nullptr)
                EXPECT_EQ(it, section.end()) << k.key;
            else if (it == section.end())
                ADD_FAILURE() << k.key << " missing";
            else
                EXPECT_EQ(it->second, k.value) << k.key;
        }
    }
}

// Follows one job state through several replies without a reset in between, because the point is
// what carries over from one reply to the next. The order of the steps therefore matters: several
// expectations hold only because of the reply judged before.
TEST_F(DeviceStatus, CurrentStateValueAndReadinessMark) {
    langmon::JobState& job = langmon::Job();
    // A known code becomes the current state; 116 is the readiness mark of
    // every usable block unless the device reports its own.
    const std::string jam = Bytes("7F 21 81 00");
    // The length is given as 4 so that the closing zero is part of the block.
    langmon::JudgeStatus(nullptr, reinterpret_cast<const BYTE*>(jam.data()), 4);
    EXPECT_EQ(job.currentState, 33u);
    EXPECT_EQ(job.currentValue, 129u);
    EXPECT_TRUE(job.states[116].present);
    // The block held no code 116, so this 130 was put there by the judging itself. With the
    // device's own 74 80 the value becomes 128, as checked below.
    EXPECT_EQ(job.states[116].value, 130);
    EXPECT_EQ(job.states[33].value, 129);
    // Values persist, present flags last one read.
    const std::string ready = Bytes("7F 74 80 00");
    langmon::JudgeStatus(nullptr, reinterpret_cast<const BYTE*>(ready.data()), 4);
    // The second block does not mention code 33, so its present flag is gone while the value 129
    // from the first block remains. Code that reads a value must look at the flag to know whether
    // it is current.
    EXPECT_FALSE(job.states[33].present);
    EXPECT_EQ(job.states[33].value, 129);
    EXPECT_EQ(job.states[116].value, 128);
    // 131 belongs to state 64, which the judging derived from the device's 116 with value 128; the
    // block itself contains no code 64.
    EXPECT_EQ(job.states[64].value, 131);
    // A PJL number not in the table clears the value and keeps the state.
    const std::string unknown = "@PJL INFO STATUS CODE=12345";
    langmon::JudgeStatus(nullptr, reinterpret_cast<const BYTE*>(unknown.data()), static_cast<DWORD>(unknown.size()));
    // The 64 is left over from the ready block above, while the value that came with it, 131, has
    // been cleared to 0.
    EXPECT_EQ(job.currentState, 64u);
    EXPECT_EQ(job.currentValue, 0u);
    // A usable block ends a run of empty polls.
    job.emptyPolls = 3;
    // The count is set to 3 by hand so that the 0 afterwards can only come from this block. The
    // block also leaves 128 in state 116, which the next step relies on.
    langmon::JudgeStatus(nullptr, reinterpret_cast<const BYTE*>(ready.data()), 4);
    EXPECT_EQ(job.emptyPolls, 0u);
    // Windows 9x: an unusable read marks memory "ready when nothing else is
    // pending" unless the job is at a pause.
    job.ntFamily = false;
    // A null buffer with length 0 stands for a read that gave nothing, so the judging must not
    // look at the bytes in that case.
    langmon::JudgeStatus(nullptr, nullptr, 0);
    EXPECT_TRUE(job.states[116].present);
    // The last good block left 128 here, so 130 shows that the failed read wrote the mark and did
    // not merely keep an old one.
    EXPECT_EQ(job.states[116].value, 130);
    job.pauseFlag = true;
    langmon::JudgeStatus(nullptr, nullptr, 0);
    // The failed read just before had set the flag, so this also shows that at a pause the mark is
    // taken away, not just left unset.
    EXPECT_FALSE(job.states[116].present);
    window_.Take();
}

// Calls the read alone, without the judging, over a scripted port monitor. The buffer and the
// count keep their contents from one read to the next on purpose: each check then shows that the
// read replaced what the previous one had left.
TEST_F(DeviceStatus, ReadsOnUsbAndLptAndNeverCountsPastTheBuffer) {
    langmontest::FakePortMonitor fake;
    HANDLE handle = nullptr;
    std::u16string usb = u"USB001";
    ASSERT_TRUE(fake.Table()->pfnOpenPort(usb.data(), &handle));
    // Filled by hand with the table and the open handle, the two fields this test supplies for the
    // read. The handle comes straight from the fake, so the OpenPort entry in the call list is the
    // test's own call.
    langmon::PORT_RECORD port{};
    port.portMonitor = *fake.Table();
    port.portMonitorHandle = handle;
    langmon::StatusBuffer buffer;
    // Filled with a byte that is not zero, so that a zero beyond the reply proves the clearing.
    // The count starts at 99 for the same reason: it is none of the expected results.
    buffer.fill(0xEE);
    DWORD count = 99;

    // USB: the vendor get command, request 0 value 0; the count a lying port
    // monitor reports is cut to the buffer.
    fake.ScriptReply(langmontest::FakePortMonitor::Reply{Bytes("7F 21 81 00"), 300, true});
    // The reply has 4 bytes but claims 300. Passing such a count on would make the judging read
    // far beyond the 64 byte buffer.
    EXPECT_TRUE(langmon::ReadDeviceStatus(&port, buffer, &count));
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(buffer[1], 0x21);
    EXPECT_EQ(buffer[4], 0);  // cleared before the read
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"OpenPort USB001", "GetPrinterDataFromPort USB001 2228284"}));
    // Built by length, since a literal made of zeros would compare as an empty string.
    EXPECT_EQ(fake.ControlInputs().back(), std::string(3, '\0'));
    fake.ScriptReply("", false);
    EXPECT_FALSE(langmon::ReadDeviceStatus(&port, buffer, &count));
    EXPECT_EQ(count, 0u);
    // The previous read left 0x21 here, so a failed read also clears the buffer and old status
    // bytes cannot be judged a second time.
    EXPECT_EQ(buffer[1], 0);

    // LPT: a read of 64, then 4 zero bytes written whatever the read gave.
    langmon::Job().portKind = PortKind::Lpt;
    // Drops the USB calls so that the list below holds the LPT ones alone. The way of reading
    // follows the job's portKind, not the name of the port, which is why the calls still say
    // USB001.
    fake.ClearCalls();
    fake.ScriptReply(Bytes("7F 20 81 00"));
    EXPECT_TRUE(langmon::ReadDeviceStatus(&port, buffer, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(buffer[1], 0x20);
    fake.ScriptReply("", false);
    EXPECT_FALSE(langmon::ReadDeviceStatus(&port, buffer, &count));
    // The second pair belongs to the failed read: the write follows it just the same. Leaving it
    // out after a failure would break this order.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"ReadPort USB001 64", "WritePort USB001 4", "ReadPort USB001 64",
                                                      "WritePort USB001 4"}));
    // Two reads, each followed by 4 zero bytes, make 8.
    EXPECT_EQ(fake.Sent("USB001"), std::string(8, '\0'));
    fake.Table()->pfnClosePort(handle);
}

// A status's keys are one write of the exchange file, made before its post:
// the status monitor, reading the file when the post comes, finds them.
TEST(DeviceStatusFile, AStatusIsOneWriteOfTheFileAndItsKeysAreThereWhenThePostComes) {
    // Uses its own window in place of the fixture's, because the callback has to read the file
    // while the post is still being handled.
    mfptest::TempRoot root;
    const auto folder = root.c() / "windows" / "system32";
    // The folder must exist before the watch is placed on it, and before the first status is
    // written.
    std::filesystem::create_directories(folder);
    const auto file = folder / "RT552CSM.dat";
    std::mutex mutex;
    // Filled on the window's thread and compared on the test's thread, hence the mutex.
    std::vector<std::string> seen;  // what the file held at each post
    plat::WindowHost window(statuslink::kWindowClass, statuslink::kWindowTitle,
                            plat::WindowCallbacks{[&](UINT message, WPARAM, LPARAM lParam) {
                                                      if (message != statuslink::WM_LM2SM_STATUS) return;
                                                      // Read inside the callback, before the post returns
                                                      // to the judging. A key written after its post would
                                                      // be missing here, and indexing would turn it into
                                                      // an empty field in the line compared at the end.
                                                      auto ini = langmontest::ReadIni(file);
                                                      auto& job = ini["job information"];
                                                      auto& status = ini["lm printer status"];
                                                      std::lock_guard lock(mutex);
                                                      seen.push_back(std::to_string(lParam) + " " +
                                                                     status["currentprinterstatus"] + " " +
                                                                     status["valuecode"] + " " +
                                                                     status["lm2smstatuscnt"] + " " +
                                                                     job["statusstrcnt"] + " " + job["statusstr"]);
                                                  },
                                                  nullptr});
    ASSERT_TRUE(window.Valid());
    langmon::JobState& job = langmon::Job();
    // The job state is shared by the tests of this process, so a gate, a query mode or a pause
    // left by another one could change the result or suppress the post.
    job = langmon::JobState{};
    job.exchangeFile = "C:\\WINDOWS\\system32\\RT552CSM.dat";
    job.portKind = PortKind::Usb;
    langmon::ResetStateTable(job.states);

    // Each replacement of the file is a rename onto its name.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is on the folder because a rename puts a new file under the name; a watch on the
    // file would stay with the one replaced.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    // Counts the replacements since its last call. It drains the queue, and as the descriptor does
    // not block, read fails once nothing is left and ends the loop. A rename is queued before the
    // call that made it returns, so no waiting is needed.
    auto replacements = [&] {
        int n = 0;
        // Aligned for the event structure, since the bytes are read through a pointer to it.
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
            for (char* at = events; at < events + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                // Finished writes are watched too but not counted, nor are renames onto other
                // names, such as that of a temporary file.
                if ((e->mask & IN_MOVED_TO) != 0 && std::string(e->name) == "RT552CSM.dat") ++n;
                // Events differ in size: the name follows the fixed part and takes len bytes,
                // padding included. Stepping by the structure alone would land inside the name.
                at += sizeof(inotify_event) + e->len;
            }
        return n;
    };
    const std::string ready = Bytes("7F 74 80 00");  // memory empty: ready, state 64 value 131
    // The same block twice, without a reset: the second round shows that an unchanged status is
    // still written and posted, with the counters one higher.
    for (int status = 1; status <= 2; ++status) {
        EXPECT_EQ(langmon::JudgeStatus(nullptr, reinterpret_cast<const BYTE*>(ready.data()), 4), 64u);
        // Zero would mean the status never reached the file by a rename; two or more would mean
        // its keys were spread over several writes, and a reader could see half of them.
        EXPECT_EQ(replacements(), 1) << "status " << status;
    }
    ::close(watch);
    // A post returns once the window has taken it.
    std::lock_guard lock(mutex);
    // Each line holds the post's lParam, the current status, its value, the two counters and the
    // raw bytes. The lParam is 131 * 65536 + 64 = 8585280, the same as 0x00830040 in the table
    // above. Both counters go from 1 to 2 because the file is kept between the rounds.
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string((131 << 16) | 64) + " 64 131 1 1 7F-74-80-00-",
                                              std::to_string((131 << 16) | 64) + " 64 131 2 2 7F-74-80-00-"}));
}

}  // namespace
