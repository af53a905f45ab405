// The installer's printer side against the root's spooler service: driver
// files, the language monitor, driver, the queue with its attributes and default settings record,
// PRINTER_NAME, and the removal tool's silent mode taking the queue away.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "child_process.h"
#include "install_file.h"
#include "install_printer.h"
#include "install_root.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

DWORD LocalPrinters() {
    DWORD needed = 0, count = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return 0;
    std::vector<BYTE> buffer(needed);
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count);
    return count;
}

TEST(InstallPrinter, InstallsTheQueueThatTheRemovalToolTakesAway) {
    mfptest::TempRoot root;
    ASSERT_EQ(veltoinstall::InstallPrinter(mfptest::BinDir()), "");
    ASSERT_EQ(veltoinstall::InstallPrinter(mfptest::BinDir()), "");  // again: nothing doubled
    const auto drivers = root.c() / "windows" / "system32" / "spool" / "drivers" / "w32x86" / "3";
    EXPECT_TRUE(std::filesystem::exists(drivers / "libDV47K2DR.so"));
    EXPECT_TRUE(std::filesystem::exists(drivers / "libDV47K2RC.so"));
    // The language monitor in the system folder, named by the driver.
    EXPECT_TRUE(std::filesystem::exists(root.c() / "windows" / "system32" / "libRT552CLM.so"));
    // The status monitor program it starts, with the libraries it loads.
    for (const char* file : {"RT552CSM", "libplatform.so", "libplatform_forms.so"})
        EXPECT_TRUE(std::filesystem::exists(root.c() / "windows" / "system32" / file)) << file;

    std::string name = veltoinstall::kPrinterName;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterA(name.data(), &printer, nullptr));
    alignas(8) BYTE buffer[8192];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer, sizeof buffer, &needed));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer);
    EXPECT_EQ(std::u16string(info->pPortName), u"USB001");
    EXPECT_EQ(std::u16string(info->pDriverName), u"TESSARO ZR640");
    EXPECT_EQ(info->Attributes & (PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST),
              PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST);
    ASSERT_NE(info->pDevMode, nullptr);
    EXPECT_EQ(std::u16string(info->pDevMode->dmDeviceName), u"TESSARO ZR640");
    EXPECT_GT(info->pDevMode->dmDriverExtra, 0);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer, sizeof buffer, &needed));
    const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(buffer);
    ASSERT_NE(driver->pMonitorName, nullptr);
    EXPECT_EQ(std::u16string(driver->pMonitorName), u"RT552C Language Monitor");
    ClosePrinter(printer);
    EXPECT_EQ(LocalPrinters(), 1u);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, KEY_READ, &key), ERROR_SUCCESS);
    char value[64] = {};
    DWORD size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "PRINTER_NAME", nullptr, &type, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_STREQ(value, "TESSARO ZR640");

    EXPECT_EQ(mfptest::WaitPid(mfptest::Spawn((mfptest::BinDir() / "Kestrune").string(), {"1"})), 0);
    EXPECT_EQ(LocalPrinters(), 0u);
    DWORD count = 0;
    EXPECT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}

// The paint program the installer makes is its script, also after the
// program list's empty files; a second install replaces a link standing
// there and leaves the link's target alone.
TEST(InstallRoot, ThePaintScriptStaysAndALinkInItsPlaceIsReplacedNotWrittenThrough) {
    mfptest::TempRoot root;
    veltoinstall::Options options = veltoinstall::TypicalMachine(mfptest::BinDir());
    options.printer = false;
    ASSERT_EQ(veltoinstall::InstallIntoRoot(options), "");
    const auto paint = root.c() / "windows" / "system32" / "mspaint.exe";
    auto head = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::string line;
        std::getline(in, line);
        return line;
    };
    EXPECT_EQ(head(paint), "#!/bin/sh");

    const auto outside = root.path() / "outside-program";
    std::ofstream(outside) << "the real program\n";
    std::filesystem::remove(paint);
    std::filesystem::create_symlink(outside, paint);
    ASSERT_EQ(veltoinstall::InstallIntoRoot(options), "");
    EXPECT_EQ(head(outside), "the real program");
    EXPECT_FALSE(std::filesystem::is_symlink(paint));
    EXPECT_EQ(head(paint), "#!/bin/sh");
}

// A second install while the first one's files are in use: a process that
// mapped an installed library (the spooler keeps the language monitor
// loaded, with its relocated pages written) keeps those pages, and the path
// then holds a fresh copy with the built file's mode. Writing through the
// old file would drop the written pages, and the loaded library would call
// through unrelocated addresses.
TEST(InstallRoot, ASecondInstallReplacesFilesInUseWithoutWritingThroughThem) {
    mfptest::TempRoot root;
    ASSERT_EQ(veltoinstall::InstallIntoRoot(veltoinstall::TypicalMachine(mfptest::BinDir())), "");
    const auto system = root.c() / "windows" / "system32";
    const std::filesystem::path files[] = {
        system / "libRT552CLM.so",
        system / "libplatform.so",
        system / "RT552CSM",
        system / "spool" / "drivers" / "w32x86" / "3" / "libDV47K2DR.so",
        veltoinstall::InstalledProgram(),
    };
    constexpr char kMark[] = "written in the mapped page";
    struct Mapped {
        void* page = MAP_FAILED;
        ino_t inode = 0;
    };
    std::vector<Mapped> mapped;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    for (const auto& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << file;
        struct stat st{};
        ASSERT_EQ(::fstat(fd, &st), 0);
        // Writable and private, as the loader maps the pages it relocates.
        void* page = ::mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        ::close(fd);
        ASSERT_NE(page, MAP_FAILED) << file;
        std::memcpy(page, kMark, sizeof kMark);
        mapped.push_back({page, st.st_ino});
    }

    ASSERT_EQ(veltoinstall::InstallIntoRoot(veltoinstall::TypicalMachine(mfptest::BinDir())), "");
    for (size_t i = 0; i < mapped.size(); ++i) {
        EXPECT_STREQ(static_cast<const char*>(mapped[i].page), kMark) << files[i];
        struct stat now{};
        ASSERT_EQ(::stat(files[i].c_str(), &now), 0) << files[i];
        EXPECT_NE(now.st_ino, mapped[i].inode) << files[i];
        std::ifstream in(files[i], std::ios::binary);
        char head[4] = {};
        in.read(head, 4);
        EXPECT_EQ(std::string(head, 4), "\x7f" "ELF") << files[i];
        ::munmap(mapped[i].page, pageSize);
    }
    for (const auto& program : {system / "RT552CSM", veltoinstall::InstalledProgram()}) {
        EXPECT_EQ(::access(program.c_str(), X_OK), 0) << program;
    }
    for (const auto& entry : std::filesystem::directory_iterator(system))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A copy that cannot be made leaves the file in its place as it was, and no
// temporary file beside it: a missing source fails before the temporary
// file is made, a folder as the source once it is made (reading fails).
TEST(InstallRoot, AFailedInstallOfAFileKeepsTheOldOne) {
    mfptest::TempRoot root;
    const auto folder = root.path() / "folder";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(root.path() / "a folder");
    std::ofstream(folder / "target") << "old";
    for (const char* source : {"missing", "a folder"}) {
        std::error_code error;
        EXPECT_FALSE(veltoinstall::InstallFile(root.path() / source, folder / "target", error)) << source;
        EXPECT_TRUE(error) << source;
        std::ifstream in(folder / "target");
        std::string text;
        in >> text;
        EXPECT_EQ(text, "old") << source;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
            << source;
    }
}

}  // namespace
