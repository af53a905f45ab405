// The job start and the job end against fixture files of the status
// exchange file: port kinds, both Windows families, document names empty
// and too long, the status monitor's query handshake, and counters that the
// job start leaves as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exchange_file_reader.h"
#include "fake_port_monitor.h"
#include "job_start.h"
#include "job_state.h"
#include "slots.h"
#include "temp_root.h"
#include "win/profile.h"
#include "win/system.h"
#include "win/testing/system.h"

namespace {

namespace fs = std::filesystem;
using langmontest::ReadIni;

// Each case has a ".start.dat" and an ".end.dat" with the expected contents here, and may have a
// ".before.dat" that is in place before the job. LANGMON_FIXTURES comes from the build.
const fs::path kFixtures = fs::path(LANGMON_FIXTURES) / "job_start";

// The version decides the family, and with it the system directory and the form in which port and
// printer names are passed.
struct Case {
    const char* fixture;
    const char* port;
    const char* version;
    std::u16string printer;
    std::u16string document;
};

// A text in the form the spooler of the family passes: UTF-16, or the
// 8-bit bytes of an ASCII text on Windows 9x.
struct Name {
    // Both forms are built and ptr selects one of them. It points into this object's own strings,
    // so the object must outlive the calls that use it, and a copy would still point into the
    // original.
    Name(const std::u16string& text, bool nt) : wide(text) {
        for (char16_t c : text) narrow.push_back(static_cast<char>(c));
        // Four zero bytes end the 8-bit text even for code that looks at it as UTF-16 units.
        narrow.append(4, '\0');
        if (!nt) ptr = reinterpret_cast<LPWSTR>(narrow.data());
        else ptr = wide.data();
    }
    std::u16string wide;
    std::string narrow;
    LPWSTR ptr = nullptr;
};

// Each case runs a whole job through the function table: open, start, compare, end, compare,
// close. A new root for each case keeps one exchange file from reaching the next.
TEST(JobStart, WritesTheJobToTheExchangeFileAndTheJobEndResetsIt) {
    // At five characters for each unit the hex form would need 3000 characters, so this name has
    // to be cut.
    const std::u16string longName(600, u'\u4E2D');
    const Case cases[] = {
        {"usb001", "usb001", "5.1", u"AB", u"AB"},
        {"lpt1", "lpt1:", "5.0", u"TESSARO ZR640", u"Report.txt"},
        {"file", "FILE:", "5.1", u"AB", u"AB"},
        {"com1", "COM1:", "5.1", u"AB", u"AB"},
        {"usb001_9x", "USB001", "4.10", u"AB", u"AB"},
        {"lpt1_9x", "LPT1", "4.90", u"P1", u"Report.txt"},
        {"empty_doc", "USB001", "5.1", u"AB", u""},
        {"long_doc", "USB001", "5.1", u"AB", longName},
        {"query", "USB001", "5.1", u"AB", u"Status"},
        {"other_query", "USB001", "5.1", u"AB", u"AB"},
        {"counters", "USB001", "5.1", u"AB", u"AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        mfptest::TempRoot root;
        // The version must be set before NtFamily is asked, since the answer picks the directory
        // below and the form of the names.
        plat::test::SetVersion(c.version);
        const bool nt = langmon::NtFamily();
        const fs::path system = root.c() / "windows" / (nt ? "system32" : "system");
        fs::create_directories(system);
        const fs::path file = system / "RT552CSM.dat";
        // Without a ".before.dat" the job starts with no exchange file at all.
        if (fs::exists(kFixtures / (std::string(c.fixture) + ".before.dat")))
            fs::copy_file(kFixtures / (std::string(c.fixture) + ".before.dat"), file);

        langmontest::FakePortMonitor fake;
        MONITOR lm{};
        std::u16string key = u"Monitors\\RT552C";
        ASSERT_TRUE(langmon::InitializeMonitor(key.data(), &lm));
        std::u16string portText;
        for (const char* p = c.port; *p != 0; ++p) portText.push_back(static_cast<char16_t>(*p));
        Name port(portText, nt), printer(c.printer, nt);
        HANDLE h = nullptr;
        ASSERT_TRUE(lm.pfnOpenPortEx(port.ptr, printer.ptr, &h, fake.Table()));
        // The document name stays UTF-16 in both families, because it travels in a DOC_INFO_2W.
        // Only the port and printer names change form.
        std::u16string doc = c.document;
        DOC_INFO_2W info{doc.data(), nullptr, nullptr, 0, 21};
        ASSERT_TRUE(lm.pfnStartDocPort(h, printer.ptr, 21, 2, reinterpret_cast<LPBYTE>(&info)));
        // Both sides go through ReadIni, so parsed contents are compared and not raw bytes.
        EXPECT_EQ(ReadIni(file), ReadIni(kFixtures / (std::string(c.fixture) + ".start.dat")));
        ASSERT_TRUE(lm.pfnEndDocPort(h));
        EXPECT_EQ(ReadIni(file), ReadIni(kFixtures / (std::string(c.fixture) + ".end.dat")));
        // Query mode must be off after every job, including those whose fixtures exercise the
        // status monitor's query.
        EXPECT_FALSE(langmon::Job().queryMode);
        EXPECT_TRUE(lm.pfnClosePort(h));
        // The version setting outlives the root, so it is cleared before the next case or test.
        plat::test::SetVersion("");
    }
}

TEST(JobStart, TheStateTableAndTheJobStateStartAfresh) {
    mfptest::TempRoot root;
    langmontest::FakePortMonitor fake;
    MONITOR lm{};
    std::u16string key = u"Monitors\\RT552C", port = u"USB001", printer = u"AB", doc = u"AB";
    ASSERT_TRUE(langmon::InitializeMonitor(key.data(), &lm));
    HANDLE h = nullptr;
    ASSERT_TRUE(lm.pfnOpenPortEx(port.data(), printer.data(), &h, fake.Table()));
    langmon::JobState& job = langmon::Job();
    // From here to the start call the state is filled with leftovers of an imagined earlier job.
    // This is done after the port is opened, so the resets seen below come from StartDocPort.
    job.states[33] = {0, 0, 1, 129};
    job.stop = job.tonerWarningShown = job.raster = true;
    job.statusCounter = 40;
    job.currentValue = 131;  // kept from the last job
    DOC_INFO_2W info{doc.data(), nullptr, nullptr, 0, 9};
    ASSERT_TRUE(lm.pfnStartDocPort(h, printer.data(), 9, 2, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_EQ(job.portKind, langmon::PortKind::Usb);
    EXPECT_TRUE(job.startGate && job.hold && job.streaming && job.ntFamily);
    EXPECT_FALSE(job.stop || job.tonerWarningShown || job.raster || job.queryMode);
    EXPECT_EQ(job.statusCounter, 0u);
    // The one leftover that must survive: the counter went from 40 to 0, but the value stays 131.
    EXPECT_EQ(job.currentValue, 131u);
    EXPECT_EQ(job.states[33].code, 33);
    EXPECT_EQ(job.states[33].present, 0);
    EXPECT_EQ(job.states[33].value, 0);
    EXPECT_EQ(job.states[33].priority, 6);
    const BYTE marker[9] = {0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
    // The comparison runs for the length of pageEndMarker, so the array here must hold at least as
    // many bytes.
    EXPECT_TRUE(std::equal(job.pageEndMarker.begin(), job.pageEndMarker.end(), marker));
    EXPECT_EQ(job.statusMonitorCommand, "\"C:\\WINDOWS\\system32\\RT552CSM.exe\" VS5218");
    EXPECT_EQ(job.exchangeFile, "C:\\WINDOWS\\system32\\RT552CSM.dat");
    EXPECT_EQ(job.tempFile, "C:\\WINDOWS\\temp\\DV47K2temp.dat");
    ASSERT_TRUE(lm.pfnEndDocPort(h));
    EXPECT_TRUE(lm.pfnClosePort(h));
}

// The temp file the stream tracking makes: removed at the job's end unless
// [File Event] KeepTempFile is set, and in any case at the next job's start.
TEST(JobStart, TheTempFileGoesAtTheEndUnlessItIsKept) {
    mfptest::TempRoot root;
    langmontest::FakePortMonitor fake;
    MONITOR lm{};
    std::u16string key = u"Monitors\\RT552C", port = u"FILE:", printer = u"AB", doc = u"AB";
    ASSERT_TRUE(langmon::InitializeMonitor(key.data(), &lm));
    HANDLE h = nullptr;
    ASSERT_TRUE(lm.pfnOpenPortEx(port.data(), printer.data(), &h, fake.Table()));
    const fs::path temp = root.c() / "windows" / "temp" / "DV47K2temp.dat";
    const fs::path file = root.c() / "windows" / "system32" / "RT552CSM.dat";
    // The order matters: the pass with "1" comes last and leaves its temp file for the start after
    // the loop to remove.
    for (const char* keep : {"0", "1"}) {
        DOC_INFO_2W info{doc.data(), nullptr, nullptr, 0, 1};
        ASSERT_TRUE(lm.pfnStartDocPort(h, printer.data(), 1, 2, reinterpret_cast<LPBYTE>(&info)));
        // The file is made after the start, because a start removes any temp file it finds.
        fs::create_directories(temp.parent_path());
        std::ofstream(temp) << "held";
        // Written while the job runs, so the end has to read the setting as it stands then and not
        // a value taken at the start.
        WritePrivateProfileStringA("File Event", "KeepTempFile", keep, "C:\\WINDOWS\\system32\\RT552CSM.dat");
        ASSERT_TRUE(lm.pfnEndDocPort(h));
        EXPECT_EQ(fs::exists(temp), std::string(keep) == "1") << keep;
    }
    DOC_INFO_2W info{doc.data(), nullptr, nullptr, 0, 2};
    ASSERT_TRUE(lm.pfnStartDocPort(h, printer.data(), 2, 2, reinterpret_cast<LPBYTE>(&info)));
    // KeepTempFile is still "1" here, which shows that the setting holds back only the removal at
    // the end.
    EXPECT_FALSE(fs::exists(temp));
    ASSERT_TRUE(lm.pfnEndDocPort(h));
    EXPECT_TRUE(lm.pfnClosePort(h));
    // Only the temp file is removed; the exchange file outlives its jobs.
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace
