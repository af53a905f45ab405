// A process killed with SIGKILL at a random moment while it rewrites a stored
// file: the file, read afterwards, is byte for byte one of the two versions
// the writer alternates between, never half or empty, the next lock holder
// leaves no temporary file of the killed writer beside it, and what a second
// process wrote into the same file meanwhile is there. The spooler service
// is killed the same way while a client changes its tables.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "kill_writer.h"
#include "spooler_service_probe.h"
#include "spooler_service/spooler_store.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/file_replace.h"
#include "win/files.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/setup.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace {

struct Kind {
    const char* what;
    std::function<fs::path()> file;
    // Stores version 0 or 1; true when it was stored.
    std::function<bool(int version)> write;
    // A second process's own write number n into the same file, and whether
    // it is there; none for a file only one writer changes.
    std::function<bool(int n)> second = nullptr;
    std::function<bool(int n)> hasSecond = nullptr;
    // The spooler service does the writes and is killed with the client.
    bool service = false;
};

HKEY KillTestKey() {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KillTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return k;
}

bool SetRegistryText(const char* name, const std::string& text) {
    HKEY k = KillTestKey();
    if (k == nullptr) return false;
    const LONG r = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>(text.size() + 1));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

bool SetRegistryValue(int version) {
    return SetRegistryText("Value", std::string(version == 0 ? 10 : 3000, version == 0 ? 'a' : 'b'));
}

std::string SecondText(int n) { return "second " + std::to_string(n); }

bool RegistryHasSecond(int n) {
    HKEY k = KillTestKey();
    if (k == nullptr) return false;
    char text[64] = {};
    DWORD size = sizeof text, type = 0;
    const std::string name = "Second" + std::to_string(n);
    const LONG r = RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS && text == SecondText(n);
}

// A narrow INI file as its writers and a second program keep it.
Kind NarrowIni(const char* what, std::string folder, std::string name, std::string section) {
    auto file = [folder, name] { return plat::Root() / "c" / folder / name; };
    std::string path = "c:\\" + folder + "\\" + name;
    for (char& c : path)
        if (c == '/') c = '\\';
    return {what, file,
            [path, section](int v) {
                const std::string text(v == 0 ? 5 : 2000, v == 0 ? 'x' : 'y');
                return WritePrivateProfileStringA(section.c_str(), "Value", text.c_str(), path.c_str()) != FALSE;
            },
            [path](int n) {
                return WritePrivateProfileStringA("Second", ("Key" + std::to_string(n)).c_str(),
                                                  SecondText(n).c_str(), path.c_str()) != FALSE;
            },
            [path](int n) {
                char text[64] = {};
                GetPrivateProfileStringA("Second", ("Key" + std::to_string(n)).c_str(), "", text, sizeof text,
                                         path.c_str());
                return text == SecondText(n);
            }};
}

// The forms a writer keeps at the front of the tables, before any other.
void PutForms(plat::spool::Tables& t, const std::string& prefix, int count, LONG cx) {
    std::erase_if(t.forms, [&](const plat::spool::FormEntry& f) { return f.name.rfind(prefix, 0) == 0; });
    std::vector<plat::spool::FormEntry> mine(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        mine[static_cast<size_t>(i)].name = prefix + std::to_string(i);
        mine[static_cast<size_t>(i)].cx = cx;
    }
    t.forms.insert(t.forms.begin(), mine.begin(), mine.end());
}

HANDLE OpenQueue(const char* name) {
    std::string n = name;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    return OpenPrinterA(n.data(), &h, &defaults) ? h : nullptr;
}

// A queue the service kinds change, added when missing.
HANDLE TheQueue() {
    if (HANDLE h = OpenQueue("Kill Queue")) return h;
    PRINTER_INFO_2A info{};
    std::string n = "Kill Queue", p = "c:\\kill.prn";
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    return AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

std::vector<Kind> Kinds() {
    const auto registry = [] { return plat::Root() / "registry.reg"; };
    const auto tables = [] { return plat::Root() / "spool" / "tables"; };
    return {
        {"registry", registry, SetRegistryValue,
         [](int n) { return SetRegistryText(("Second" + std::to_string(n)).c_str(), SecondText(n)); },
         RegistryHasSecond},
        NarrowIni("INI narrow", "windows", "VELTO.INI", "Setting"),
        {"INI wide", [] { return plat::Root() / "c" / "windows" / "win.ini"; },
         [](int v) {
             const std::u16string text(v == 0 ? 5 : 2000, v == 0 ? u'\x4E2D' : u'z');
             return WritePrivateProfileStringW(u"Devices", u"Printer", text.c_str(), u"c:\\windows\\win.ini") != FALSE;
         },
         [](int n) {
             const std::u16string key = u"Key" + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'A' + n / 26 % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'A' + n / 676 % 26));
             return WritePrivateProfileStringW(u"Second", key.c_str(), u"\x4E2D", u"c:\\windows\\win.ini") != FALSE;
         },
         [](int n) {
             const std::u16string key = u"Key" + std::u16string(1, static_cast<char16_t>(u'A' + n % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'A' + n / 26 % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'A' + n / 676 % 26));
             char16_t text[8] = {};
             GetPrivateProfileStringW(u"Second", key.c_str(), u"", text, 8, u"c:\\windows\\win.ini");
             return std::u16string(text) == u"\x4E2D";
         }},
        {"platform.conf", [] { return plat::Root() / "platform.conf"; },
         [](int v) { return plat::SetRootSetting("kill.test", std::string(v == 0 ? 4 : 1500, v == 0 ? '1' : '2')); },
         [](int n) { return plat::SetRootSetting("second." + std::to_string(n), SecondText(n)); },
         [](int n) { return plat::RootSetting("second." + std::to_string(n)) == SecondText(n); }},
        {"printer tables", tables,
         [](int v) {
             return plat::spool::Update([v](plat::spool::Tables& t) {
                 PutForms(t, "Form ", v == 0 ? 1 : 40, 210000 + v);
                 return true;
             });
         },
         [](int n) {
             return plat::spool::Update([n](plat::spool::Tables& t) {
                 t.forms.push_back(plat::spool::FormEntry{});
                 t.forms.back().name = SecondText(n);
                 return true;
             });
         },
         [](int n) {
             const auto t = plat::spool::Load();
             return std::any_of(t.forms.begin(), t.forms.end(),
                                [n](const plat::spool::FormEntry& f) { return f.name == SecondText(n); });
         }},
        // The status exchange file the language monitor keeps and the
        // status monitor program reads and answers in.
        NarrowIni("exchange file", "windows/system32", "RT552CSM.dat", "Job Information"),
        // The phone book's export, Prnu.dat and firmDebug.txt are replaced
        // whole by one helper.
        {".epf export", [] { return plat::Root() / "c" / "book.epf"; },
         [](int v) {
             const std::vector<BYTE> record(v == 0 ? 100 : 0x8078, static_cast<BYTE>(v == 0 ? 0x11 : 0x22));
             const std::span<const BYTE> pieces[] = {record};
             return plat::ReplaceFileWhole("c:\\book.epf", pieces);
         }},
        {"spoolsv AddFormW", tables,
         [](int v) {
             HANDLE h = TheQueue();
             if (h == nullptr) return false;
             std::u16string name = u"Kill Form";
             FORM_INFO_1W form{0, name.data(), {90000, 130000}, {3, 300, 90000, 130000}};
             const bool ok = v == 1 ? AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)) != FALSE
                                    : DeleteFormW(h, name.data()) != FALSE;
             const DWORD error = GetLastError();
             ClosePrinter(h);
             // Already there, or already gone: the state asked for holds.
             return ok || error == static_cast<DWORD>(v == 1 ? ERROR_FILE_EXISTS : ERROR_INVALID_FORM_NAME);
         },
         nullptr, nullptr, true},
        {"spoolsv SetPrinterA level 2", tables,
         [](int v) {
             HANDLE h = TheQueue();
             if (h == nullptr) return false;
             // A settings record of dmSize 156 and 40 driver bytes.
             std::vector<BYTE> record(196, static_cast<BYTE>(v == 0 ? 0x31 : 0x32));
             record[36] = 156, record[37] = 0, record[38] = 40, record[39] = 0;
             std::vector<BYTE> buffer(8192);
             DWORD needed = 0;
             bool ok = GetPrinterA(h, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed) != FALSE;
             if (ok) {
                 auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
                 info->pDevMode = record.data();
                 ok = SetPrinterA(h, 2, buffer.data(), 0) != FALSE;
             }
             ClosePrinter(h);
             return ok;
         },
         nullptr, nullptr, true},
        {"spoolsv AddPrinter", tables,
         [](int v) {
             if (v == 1) {
                 PRINTER_INFO_2A info{};
                 std::string n = "Added Queue", p = "c:\\added.prn";
                 info.pPrinterName = n.data();
                 info.pPortName = p.data();
                 HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
                 if (h != nullptr) ClosePrinter(h);
                 return h != nullptr || GetLastError() == static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS);
             }
             HANDLE h = OpenQueue("Added Queue");
             if (h == nullptr) return GetLastError() == static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME);
             const bool ok = DeletePrinter(h) != FALSE;
             ClosePrinter(h);
             return ok;
         },
         nullptr, nullptr, true},
    };
}

void KillService() { mfptest::KillSpoolerService(plat::Root()); }

}  // namespace

class KillDuringWrites : public ::testing::TestWithParam<int> {};

TEST_P(KillDuringWrites, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
    mfptest::TempRoot root;
    plat::Root();
    std::mt19937 rng(20261216);
    const Kind kind = Kinds().at(static_cast<size_t>(GetParam()));
    SCOPED_TRACE(kind.what);
    const int kills = mfptest::KillCount(200);
    const fs::path file = kind.file();
    // The two versions, as the writer stores them now.
    auto versions = [&](std::string (&version)[2]) {
        for (int v : {1, 0}) {
            ASSERT_TRUE(kind.write(v));
            version[v] = plat::ReadWholeFile(file).value_or("");
        }
        ASSERT_NE(version[0], version[1]);
    };
    std::string version[2];
    versions(version);
    if (HasFatalFailure()) return;

    int landedMidWrite = 0, seconds = 0, servicesKilled = 0;
    for (int i = 0; i < kills; ++i) {
        pid_t service = 0;
        const bool killed = mfptest::KillWhileWriting(
            [&](const std::function<void()>& ready) {
                for (int n = 1;; n ^= 1) {
                    // A client of a service that was just killed fails a
                    // call or two; a file writer never fails.
                    if (!kind.write(n) && !kind.service) ::_exit(2);
                    if (n == 1) ready();
                }
            },
            rng, 3000,
            [&] {
                // A second process writes into the same file while the writer runs.
                if (kind.second) {
                    ASSERT_TRUE(kind.second(i)) << "kill " << i;
                    seconds = i + 1;
                }
                // The service that serves the writer, killed with it.
                if (kind.service) service = mfptest::SpoolerServicePid(plat::Root());
            },
            [&] {
                if (service > 0 && ::kill(service, SIGKILL) == 0) ++servicesKilled;
            });
        if (HasFatalFailure()) return;
        ASSERT_TRUE(killed) << "the writer failed on its own, kill " << i;
        // The killed service until its socket is gone, and one the writer
        // may have started again in its last moment.
        if (kind.service) KillService();

        if (!mfptest::TempFilesOf(file).empty()) ++landedMidWrite;
        { plat::FileLock lock(file); ASSERT_TRUE(lock.Held()); }
        EXPECT_TRUE(mfptest::TempFilesOf(file).empty()) << "kill " << i;
        const std::string now = plat::ReadWholeFile(file).value_or("<unreadable>");
        if (kind.second) {
            ASSERT_TRUE(kind.hasSecond(i)) << "kill " << i << ": the second process's write is lost";
            versions(version);  // the versions with that write in them
            if (HasFatalFailure()) return;
        }
        ASSERT_TRUE(now == version[0] || now == version[1]) << "kill " << i << ": " << now.size() << " bytes";
    }
    for (int n = 0; n < seconds; ++n) EXPECT_TRUE(kind.hasSecond(n)) << "second write " << n;
    // Nothing was lost: the next write in this process goes through.
    ASSERT_TRUE(kind.write(0));
    EXPECT_EQ(plat::ReadWholeFile(file), version[0]);
    if (kind.service) KillService();
    std::cout << "[ kill ] " << kind.what << ": " << kills << " kills, " << landedMidWrite
              << " left a temporary file";
    if (kind.service) std::cout << ", " << servicesKilled << " killed the service with its client";
    std::cout << "\n";
}

std::string KindName(const ::testing::TestParamInfo<int>& info) {
    static const char* const kNames[] = {"Registry",     "IniNarrow",        "IniWide",
                                         "PlatformConf", "PrinterTables",    "ExchangeFile",
                                         "EpfExport",    "SpoolsvAddFormW", "SpoolsvSetPrinterA2",
                                         "SpoolsvAddPrinter"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(EachStoredFile, KillDuringWrites, ::testing::Range(0, 10), KindName);

// An installer killed while it copies an INF file: the oem file it was
// writing is whole or not there, and the next installer leaves no
// temporary file of it in the folder and gets its copy.
TEST(KillDuringWrites, AKilledInstallerLeavesNoHalfOemFile) {
    mfptest::TempRoot root;
    const fs::path inf = root.c() / "windows" / "inf";
    const std::string source = "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + std::string(200000, ';') + "\r\n";
    {
        std::error_code ec;
        fs::create_directories(root.c() / "drv", ec);
        std::ofstream(root.c() / "drv" / "printer.inf", std::ios::binary) << source;
    }
    auto copy = [](std::string& dest) {
        char out[MAX_PATH] = {};
        const bool ok = SetupCopyOEMInfA("c:\\drv\\printer.inf", nullptr, SPOST_PATH, 0, out, sizeof out, nullptr,
                                         nullptr) != FALSE;
        dest = out;
        return ok;
    };
    auto leftovers = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(inf, ec)) {
            const std::string name = e.path().filename().string();
            if (name.find(".tmp") != std::string::npos) names.push_back(name);
        }
        return names;
    };
    std::mt19937 rng(20261217);
    int landedMidWrite = 0;
    const int kills = mfptest::KillCount(200);
    for (int i = 0; i < kills; ++i) {
        const bool killed = mfptest::KillWhileWriting(
            [&](const std::function<void()>& ready) {
                ready();
                for (;;) {
                    std::string dest;
                    if (!copy(dest) || !DeleteFileA(dest.c_str())) ::_exit(2);
                }
            },
            rng, 3000);
        ASSERT_TRUE(killed) << "the installer failed on its own, kill " << i;
        if (!leftovers().empty()) ++landedMidWrite;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(inf, ec)) {
            if (e.path().filename().string().find(".tmp") != std::string::npos) continue;
            EXPECT_EQ(plat::ReadWholeFile(e.path()), source) << "kill " << i << ": " << e.path();
        }
        std::string dest;
        ASSERT_TRUE(copy(dest)) << "kill " << i;
        EXPECT_EQ(dest, "C:\\WINDOWS\\inf\\oem0.inf");
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "kill " << i;
        ASSERT_TRUE(DeleteFileA(dest.c_str()));
    }
    std::cout << "[ kill ] SetupCopyOEMInfA: " << kills << " kills, " << landedMidWrite
              << " left a temporary file\n";
}
