/*
 * Installs the printer in a fixed order: files, language monitor, driver, queue, then the queue's
 * name in the TWAIN key. Later steps refer by name to what earlier ones registered, so the order
 * matters. The first failure returns its text at once and leaves the finished steps in place.
 * Replies that the monitor, driver or queue already exists count as success, so the installation
 * can be repeated.
 */
#include "install_printer.h"

#include <system_error>

#include "install_file.h"
#include "settings_record.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/monitor.h"
#include "win/registry.h"
#include "win/root.h"
#include "win/spooler.h"

namespace veltoinstall {

namespace {

// Maps a path on drive C: to its place under the root by dropping the first three characters and
// joining the parts between backslashes. "c:\windows\system32" becomes <root>/c/windows/system32.
// Empty parts, as from a trailing backslash, are skipped. The argument must have at least three
// characters, or substr throws.
std::filesystem::path Folder(const std::string& windowsFolder) {
    std::filesystem::path path = plat::Root() / "c";
    const std::string rest = windowsFolder.substr(3);
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) path /= rest.substr(start, end - start);
        start = end + 1;
    }
    return path;
}

// Copies a built file when it exists; false when it exists but cannot be copied.
bool CopyIfBuilt(const std::filesystem::path& from, const std::filesystem::path& to, bool& copied) {
    std::error_code error;
    copied = false;
    if (!std::filesystem::exists(from, error)) return true;
    // A failure here needs no check of its own: InstallFile clears the error, and copying into a
    // folder that does not exist then fails.
    std::filesystem::create_directories(to.parent_path(), error);
    copied = InstallFile(from, to, error);
    return copied;
}

}  // namespace

std::string InstallPrinter(const std::filesystem::path& binDir) {
    const auto drivers = Folder(kPrinterDriverFolder);
    // The two driver files must have been copied, so their loop also tests `copied`. The other
    // files may be absent from binDir, and `monitor` records whether there is a language monitor
    // to register.
    bool copied = false, ui = false, monitor = false;
    for (const char* file : {"libDV47K2DR.so", "libDV47K2RC.so"})
        if (!CopyIfBuilt(binDir / file, drivers / file, copied) || !copied)
            return std::string("cannot install the driver file ") + file;
    if (!CopyIfBuilt(binDir / "libdv47k2ui.so", drivers / "libdv47k2ui.so", ui))
        return "cannot install the settings pages";
    // The spooler loads a language monitor from the system directory.
    if (!CopyIfBuilt(binDir / "libRT552CLM.so", Folder("c:\\windows\\system32") / "libRT552CLM.so", monitor))
        return "cannot install the language monitor";
    // The status monitor program that the language monitor starts, with the
    // platform libraries it loads beside it.
    for (const char* file : {"RT552CSM", "libplatform.so", "libplatform_gdi.so", "libplatform_forms.so"})
        if (!CopyIfBuilt(binDir / file, Folder("c:\\windows\\system32") / file, copied))
            return std::string("cannot install the status monitor file ") + file;

    // The spooler calls are given Windows file names such as RT552CLM.DLL, although the files
    // copied above are named in the lib*.so form.
    std::u16string monitorName = plat::Utf8ToWide(kMonitorName), monitorFile = u"RT552CLM.DLL";
    if (monitor) {
        MONITOR_INFO_2W info{monitorName.data(), nullptr, monitorFile.data()};
        if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) &&
            GetLastError() != static_cast<DWORD>(ERROR_PRINT_MONITOR_ALREADY_INSTALLED))
            return "cannot add the language monitor";
    }
    const std::string folder = std::string(kPrinterDriverFolder) + "\\";
    std::u16string name = plat::Utf8ToWide(kPrinterName), raw = u"RAW";
    std::u16string driverPath = plat::Utf8ToWide(folder + "DV47K2DR.DLL");
    std::u16string configPath = plat::Utf8ToWide(folder + "DV47K2UI.DLL");
    std::u16string dependents = plat::Utf8ToWide("DV47K2RC.DLL");
    // The dependent files form a list of zero-terminated names closed by an empty name, hence the
    // explicit zeros after the single entry.
    dependents.push_back(u'\0');
    dependents.push_back(u'\0');
    // The driver file serves as the data file too. Without a copied language monitor the monitor
    // name stays null, so the driver does not refer to one that was never added.
    DRIVER_INFO_3W driver{3,       name.data(), nullptr, driverPath.data(), driverPath.data(), configPath.data(),
                          nullptr, dependents.data(), monitor ? monitorName.data() : nullptr, raw.data()};
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)) &&
        GetLastError() != static_cast<DWORD>(ERROR_PRINTER_DRIVER_ALREADY_INSTALLED))
        return "cannot add the printer driver";

    render::SetMetricFlag(render::IsMetricCountry() != 0);
    render::SettingsRecord settings;
    render::SetDefaultDevmode(&settings, name.c_str());
    std::u16string port = u"USB001";
    // The fields not set below stay zero. Queue and driver share one name, so pDriverName finds
    // the driver added above; pDevMode points into `settings`, which must live until AddPrinterW
    // returns.
    PRINTER_INFO_2W queue{};
    queue.pPrinterName = name.data();
    queue.pPortName = port.data();
    queue.pDriverName = name.data();
    queue.pDevMode = &settings.dm;
    queue.Attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI | PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&queue));
    if (printer == nullptr && GetLastError() != static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS))
        return "cannot add the printer queue";
    // An existing queue gives no handle, so there is nothing to close; the TWAIN value is still
    // written for it.
    if (printer != nullptr) ClosePrinter(printer);

    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Mirebank\\TWAIN", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return "cannot create HKLM\\Software\\Mirebank\\TWAIN";
    const std::string value = plat::Utf8ToAnsi(kPrinterName);
    // The size counts the terminating zero, as REG_SZ data requires.
    const LONG status = RegSetValueExA(key, "PRINTER_NAME", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    // The key is closed before the status is judged, so it is released on failure too.
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string() : "cannot write PRINTER_NAME";
}

}  // namespace veltoinstall
