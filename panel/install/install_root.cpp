/*
 * Fills a root with an installed product: program files first, then the optional scanner driver,
 * paint script, mail library, helper programs and printer, as Options selects. The helpers take
 * Windows paths for the platform calls, and LinuxFolder translates them where std::filesystem does
 * the work. They report through a text that is empty on success, and InstallIntoRoot passes the
 * first error it checks straight back, without undoing earlier steps.
 */
#include "install_root.h"

#include "install_file.h"
#include "install_printer.h"

#include <fstream>
#include <system_error>

#include "win/files.h"
#include "win/handles.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/root.h"

namespace veltoinstall {

namespace {

constexpr const char* kTwainKey = "Software\\Mirebank\\TWAIN";
constexpr const char* kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// Writes one text value under HKLM, creating the key when needed. A null `name` sets the key's
// default value, which the App Paths entries use. The byte count includes the terminating zero, so
// "7A3E" is written as 5 bytes.
std::string SetValue(const std::string& subKey, const char* name, DWORD type, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return "cannot create HKLM\\" + subKey;
    const LONG status = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string() : "cannot write HKLM\\" + subKey;
}

// Makes every folder of a Windows path (without its last part when `file`).
void MakeFolders(const std::string& windowsPath, bool file) {
    const std::size_t end = file ? windowsPath.rfind('\\') : windowsPath.size();
    // The search starts at index 3 to pass over the backslash of "c:\". For the file
    // "c:\a\b\x.txt", `end` is 6 and the backslashes at 4 and 6 create "c:\a" and then "c:\a\b".
    // Parents come before children because CreateDirectoryA makes one level only.
    for (std::size_t slash = windowsPath.find('\\', 3); slash != std::string::npos && slash <= end;
         slash = windowsPath.find('\\', slash + 1))
        CreateDirectoryA(windowsPath.substr(0, slash).c_str(), nullptr);
    // A folder path has no backslash after its last part, so the loop does not reach that part.
    // Results are not looked at, since a folder may already exist.
    if (!file) CreateDirectoryA(windowsPath.c_str(), nullptr);
}

// Makes the file when it is missing; an existing one (the paint script, or
// a program a test or the headless run put there) keeps its content.
std::string MakeEmptyFile(const std::string& windowsPath) {
    MakeFolders(windowsPath, true);
    // OPEN_ALWAYS creates a missing file but does not truncate one that exists; CREATE_ALWAYS
    // would empty it.
    HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return "cannot make " + windowsPath;
    CloseHandle(file);
    return {};
}

// The Linux folder of a Windows folder on drive C: of the root.
std::filesystem::path LinuxFolder(const std::string& windowsFolder) {
    // File paths work here as well: only the first three characters are dropped and each remaining
    // part is appended, so "c:\windows\x.exe" gives <root>/c/windows/x.exe.
    std::filesystem::path path = plat::Root() / "c";
    std::string rest = windowsFolder.substr(3);
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) path /= rest.substr(start, end - start);
        start = end + 1;
    }
    return path;
}

// The error alone decides the result, as InstallFile clears it at the start and sets it on
// failure. The target folder must already exist.
std::string Copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    InstallFile(from, to, error);
    return error ? "cannot copy " + from.string() + ": " + error.message() : std::string();
}

// The paint program of the installed machine: a script that hands the image
// to the desktop's opener (the root's "shell.opener", else xdg-open).
std::string MakePaintScript(const std::string& windowsPath) {
    // Called for the folders it makes, since an ofstream creates none; the file itself is removed
    // again below.
    if (std::string error = MakeEmptyFile(windowsPath); !error.empty()) return error;
    const std::filesystem::path file = LinuxFolder(windowsPath);
    // Replaced, never written through: what stands there may be a link to a
    // program outside the root.
    std::error_code removed;
    std::filesystem::remove(file, removed);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The script takes the last shell.opener line of platform.conf, so "shell.opener=feh" runs feh
    // with the given arguments. A missing file or an empty value falls back to xdg-open.
    out << "#!/bin/sh\n"
           "# Stands in for the paint program: shows the image with the desktop's viewer.\n"
           "opener=$(sed -n 's/^shell\\.opener=//p' \"$PLATFORM_ROOT/platform.conf\" 2>/dev/null | tail -n 1)\n"
           "exec \"${opener:-xdg-open}\" \"$@\"\n";
    // Closing flushes the buffer, so a write that fails only then still shows in the test that
    // follows.
    out.close();
    if (!out) return "cannot write " + file.string();
    std::error_code error;
    // A file made by ofstream has no execute bits; this gives it mode 755.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec,
                                 error);
    return error ? "cannot make " + file.string() + " executable" : std::string();
}

}  // namespace

Options TypicalMachine(std::filesystem::path binDir) {
    Options options;
    options.binDir = std::move(binDir);
    // Each pair holds the key name under App Paths and the full path of the program registered
    // there.
    options.programs = {
        {"mspaint.exe", "c:\\WINDOWS\\system32\\mspaint.exe"},
        {"AcroRd32.exe", "c:\\Program Files\\Adobe\\Reader\\AcroRd32.exe"},
        {"Winword.exe", "c:\\Program Files\\Microsoft Office\\WINWORD.EXE"},
    };
    options.printer = true;
    return options;
}

std::filesystem::path InstalledProgram() { return LinuxFolder(kProgramFolder) / "VELTO"; }

std::string InstallIntoRoot(const Options& options) {
    // The folder is made first because Copy does not create it.
    MakeFolders(kProgramFolder, false);
    const std::filesystem::path program = LinuxFolder(kProgramFolder);
    for (const char* file : {"VELTO", "rc.ini", "table.ini", "libplatform.so", "libplatform_gdi.so", "libplatform_forms.so"})
        if (std::string error = Copy(options.binDir / file, program / file); !error.empty()) return error;

    // An empty library name skips the whole driver part, including the TWAIN values.
    if (!options.driverLibrary.empty()) {
        MakeFolders(kDriverFolder, false);
        if (std::string error = Copy(options.binDir / options.driverLibrary, LinuxFolder(kDriverFolder) / "libRT552C.so");
            !error.empty())
            return error;
        // The data source file lies in the driver folder, and its full path is also stored as
        // DSLOC below, so both must come from the same string.
        const std::string dataSource = std::string(kDriverFolder) + "\\ds.ini";
        WritePrivateProfileStringA("LANGUAGE", "LANGUAGE", "ENU", dataSource.c_str());
        WritePrivateProfileStringA("ENU", "Err164", "The lamp is not ready.", dataSource.c_str());
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"DLLPATH", std::string(kDriverFolder) + "\\RT552C.DLL"},
                                          {"DSLOC", dataSource},
                                          // the device the button thread looks for among the HID interfaces
                                          {"VID", std::string("7A3E")},
                                          {"PID", std::string("6B15")}})
            if (std::string error = SetValue(kTwainKey, name, REG_SZ, value); !error.empty()) return error;
    }

    if (options.paintInSystemFolder) {
        if (std::string error = MakePaintScript("c:\\windows\\system32\\mspaint.exe"); !error.empty()) return error;
        // REG_EXPAND_SZ stores %SystemRoot% as written and leaves expanding it to the reader of
        // the value.
        SetValue(std::string(kAppPaths) + "pbrush.exe", nullptr, REG_EXPAND_SZ, "%SystemRoot%\\System32\\mspaint.exe");
    }
    if (options.mail) {
        if (std::string error = Copy(options.binDir / "system" / "libmapi32.so",
                                     LinuxFolder("c:\\windows\\system32") / "libmapi32.so");
            !error.empty())
            return error;
    }
    // These follow the paint script because MakeEmptyFile keeps existing content: a path naming
    // the same file is only registered, not emptied.
    for (const auto& [executable, path] : options.programs) {
        if (std::string error = MakeEmptyFile(path); !error.empty()) return error;
        if (std::string error = SetValue(std::string(kAppPaths) + executable, nullptr, REG_SZ, path); !error.empty())
            return error;
    }
    // The printer comes last, so its text, empty on success, is the result of the whole
    // installation.
    if (options.printer) return InstallPrinter(options.binDir);
    return {};
}

}  // namespace veltoinstall
