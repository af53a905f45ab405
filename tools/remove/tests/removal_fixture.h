// A machine with the device installed: printer queues, drivers, old driver
// information files, the Windows 9x registry leftovers and install.ini.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_root.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace kestrunetest {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // Binary mode keeps each "\r\n" as the two bytes given. The temporary stream closes at the end
    // of the statement, so the file is complete when the function returns.
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator. A file that cannot be opened reads as
    // an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// An INF file listing the given files under [SourceDisksFiles].
inline std::string Inf(const std::string& sourceDisksFiles, const std::string& comment = "") {
    // The entries come last, so several can be passed in one string, separated by "\r\n".
    return "; " + comment + "\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n[SourceDisksFiles]\r\n" +
           sourceDisksFiles + "\r\n";
}

// Every driver gets the same library as its driver, data and configuration file, so only the name
// tells two drivers apart. The strings are local copies because the structure takes non-const
// pointers.
inline void AddDriver(const std::string& name) {
    std::string n = name, file = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\DV47K2DR.DLL";
    DRIVER_INFO_2A info{3, n.data(), nullptr, file.data(), file.data(), file.data()};
    AddPrinterDriverA(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

inline void AddPrinter(const std::string& name, const std::string& port, const std::string& driver) {
    // Widening one char at a time is right for ASCII names only.
    std::u16string n(name.begin(), name.end()), p(port.begin(), port.end()), d(driver.begin(), driver.end());
    PRINTER_INFO_2W info{};
    info.pPrinterName = n.data();
    info.pPortName = p.data();
    info.pDriverName = d.data();
    // Only the handle is closed here; the queue itself stays in the spooler.
    ClosePrinter(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
}

inline std::vector<std::string> Printers() {
    DWORD needed = 0, count = 0;
    // The first call has no buffer and only asks for the size in bytes. With no queues that is 0,
    // and the extra byte still gives the second call a real buffer.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count);
    std::vector<std::string> names;
    // pPrinterName points into the buffer, so each name is copied before the buffer goes.
    for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<PRINTER_INFO_2A*>(buffer.data())[i].pPrinterName);
    return names;
}

inline std::vector<std::string> Drivers() {
    DWORD needed = 0, count = 0;
    // The same two-step query as in Printers, at level 1, which holds just the name.
    EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    EnumPrinterDriversA(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count);
    std::vector<std::string> names;
    for (DWORD i = 0; i < count; ++i) names.emplace_back(reinterpret_cast<DRIVER_INFO_1A*>(buffer.data())[i].pName);
    return names;
}

// Missing keys along the path are created too, so one call can build a whole branch. Without a
// value name the key stays free of values.
inline void CreateKey(const std::string& path, const char* value = nullptr, const std::string& data = {}) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // The length of a REG_SZ value includes the terminating null, hence size() + 1.
    if (value != nullptr)
        RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
}

// Any failure to open the key, not just a missing one, counts as absent.
inline bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Two queues of the device on USB ports sharing its driver, one on a network
// port, another printer on USB, and old driver information files.
inline void InstallDevice(const mfptest::TempRoot& root) {
    // Drivers go in before the queues that name them.
    AddDriver("Tessaro ZR640");
    AddDriver("Tessaro ZR640 Net");
    AddDriver("Office Laser");
    AddPrinter("Tessaro ZR640", "USB001", "Tessaro ZR640");
    AddPrinter("Office Laser", "USB002", "Office Laser");
    AddPrinter("tessaro zr640 (copy 2)", "usb003", "Tessaro ZR640");
    AddPrinter("Tessaro ZR640 on the LAN", "IP_10.0.0.7", "Tessaro ZR640 Net");
    const fs::path inf = root.c() / "windows" / "inf";
    // Together with OEM7.INF this varies the letter case, the spacing around "=" and the trailing
    // fields, so a search for one exact string would not find both.
    WriteFile(inf / "oem0.inf", Inf("dv47k2dr.dll=1\r\nDV47K2RC.DLL=1", "old printer driver"));
    WriteFile(inf / "OEM7.INF", Inf("DV47K2DR.DLL = 1,,", "older printer driver"));
    WriteFile(inf / "oem1.inf", Inf("RT552C.DLL=1", "scanner driver"));
    WriteFile(inf / "ntprint.inf", Inf("DV47k2dr.dll=1", "not an oem file"));
}

}  // namespace kestrunetest
