// Printer drivers and print monitors of the local machine: add, list, get and delete.
#include <algorithm>

#include "spooler_client.h"
#include "spooler_pack.h"
#include "spooler_client/spooler_records_wire.h"
#include "win/codepage.h"
#include "win/spooler.h"
#include "win/system.h"

using namespace plat;
using namespace plat::spool;

namespace {

// Null and empty strings become the same empty text, so the service can't tell a missing field
// from a blank one.
std::string Text(LPCSTR s) { return s == nullptr ? std::string() : AnsiToUtf8(s); }
std::string Text(LPCWSTR s) { return s == nullptr ? std::string() : WideToUtf8(std::u16string_view(s)); }

// The environment a call names; null or empty is this system's.
template <typename Char>
std::string EnvironmentOf(const Char* environment) {
    // Adding, listing and deleting all go through this choice, so a driver added with a null
    // environment is found again by a call that also passes null.
    if (environment != nullptr && environment[0] != 0) return Text(environment);
    // The reported version decides, not the real host: the Windows 95 family has "Windows 4.0",
    // the NT family "Windows NT x86".
    return ReportedVersion().platformId == VER_PLATFORM_WIN32_WINDOWS ? "Windows 4.0" : "Windows NT x86";
}

// A list of names each ended by a NUL, ended by a second NUL, as one ';'-separated text.
template <typename Char>
std::string JoinList(const Char* list) {
    std::string out;
    // Trace for "a.dll", NUL, "b.hlp", NUL, NUL: the first pass adds "a.dll", the second ";b.hlp",
    // and the second NUL in a row ends the loop with "a.dll;b.hlp". A null list gives empty text.
    for (const Char* p = list; p != nullptr && *p != 0;) {
        const Char* end = p;
        while (*end != 0) ++end;
        if (!out.empty()) out += ';';
        out += Text(std::basic_string<Char>(p, end).c_str());
        // Steps over the name's own NUL, so p is at the next name or at the NUL that closes the
        // list.
        p = end + 1;
    }
    return out;
}

// Serves the A and W calls through their record and character types. GetPrinterDriverW later reads
// back what is stored here.
template <typename Info2, typename Info3, typename Char>
BOOL AddDriver(const Char* serverName, DWORD level, LPBYTE driverInfo) {
    if (level != 2 && level != 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // A level 3 record begins with the fields of level 2, so this view holds for both levels.
    auto* info = reinterpret_cast<Info2*>(driverInfo);
    if (serverName != nullptr || info == nullptr || info->pName == nullptr || info->pName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DriverEntry entry;
    entry.name = Text(info->pName);
    entry.environment = EnvironmentOf(info->pEnvironment);
    entry.version = info->cVersion;
    entry.driverPath = Text(info->pDriverPath);
    entry.dataFile = Text(info->pDataFile);
    entry.configFile = Text(info->pConfigFile);
    if (level == 3) {
        // The further fields may be read only at level 3; a level 2 record ends before them.
        auto* info3 = reinterpret_cast<Info3*>(driverInfo);
        entry.monitorName = Text(info3->pMonitorName);
        entry.defaultDatatype = Text(info3->pDefaultDataType);
        entry.dependentFiles = JoinList(info3->pDependentFiles);
    }
    wire::Writer w(wire::kAddDriver);
    wire::Put(w, entry);
    return wire::CallOnce(w) ? TRUE : FALSE;
}

// A failed request gives an empty list, just like an environment without drivers. A caller that
// must tell them apart has to look at the last error, as EnumPrinterDriversA does.
std::vector<DriverEntry> Drivers(const std::string& environment) {
    wire::Writer w(wire::kListDrivers);
    w.Text(environment);
    auto answer = wire::CallOnce(w);
    if (!answer) return {};
    wire::Reader r(*answer);
    return wire::GetList(r, wire::GetDriver).value_or(std::vector<DriverEntry>{});
}

}  // namespace

extern "C" {

BOOL WINAPI AddPrinterDriverA(LPSTR serverName, DWORD level, LPBYTE driverInfo) {
    return AddDriver<DRIVER_INFO_2A, DRIVER_INFO_3A, char>(serverName, level, driverInfo);
}

BOOL WINAPI AddPrinterDriverW(LPWSTR serverName, DWORD level, LPBYTE driverInfo) {
    return AddDriver<DRIVER_INFO_2W, DRIVER_INFO_3W, char16_t>(serverName, level, driverInfo);
}

BOOL WINAPI EnumPrinterDriversA(LPSTR serverName, LPSTR environment, DWORD level, LPBYTE drivers, DWORD size,
                                LPDWORD needed, LPDWORD returned) {
    if (needed == nullptr || returned == nullptr || serverName != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    *returned = 0;
    if (level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Cleared first so that an error left by some earlier call isn't taken for a failure of this
    // request.
    SetLastError(0);
    const auto list = Drivers(EnvironmentOf(environment));
    // Both tests are needed: an empty list without an error is a valid answer, and so is a filled
    // list with an error left behind.
    if (list.empty() && GetLastError() != 0) return FALSE;
    // Level 1 is just the name, turned from UTF-8 into the ANSI code page for this narrow call.
    return PackRecords<DRIVER_INFO_1A>(
        list.size(), [&](size_t i) { return std::vector<std::string>{Utf8ToAnsi(list[i].name)}; },
        [](size_t, DRIVER_INFO_1A& r, const std::vector<LPSTR>& t) { r.pName = t[0]; }, drivers, size, needed,
        returned);
}

BOOL WINAPI DeletePrinterDriverA(LPSTR serverName, LPSTR environment, LPSTR driverName) {
    if (serverName != nullptr || driverName == nullptr || driverName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wire::Writer w(wire::kDeleteDriver);
    // Environment and name together pick the driver, so the same name under another environment
    // isn't the one asked for.
    w.Text(EnvironmentOf(environment)).Text(Text(driverName));
    return wire::CallOnce(w) ? TRUE : FALSE;
}

// Works in two steps: the handle's connection gives the printer's driver name, then a separate
// request lists the environment's drivers, from which the one with that name is picked.
BOOL WINAPI GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE driverInfo, DWORD size,
                              LPDWORD needed) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    if (level != 2 && level != 3) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // The request names no printer, because the connection already belongs to one.
    auto answer = p->Call(wire::Writer(wire::kGetPrinter));
    if (!answer) return FALSE;
    wire::Reader r(*answer);
    const auto printerRecord = wire::GetPrinter(r);
    const std::string env = EnvironmentOf(environment);
    std::vector<DriverEntry> found;
    for (const auto& d : Drivers(env))
        if (EqualNoCaseUtf8(d.name, printerRecord.entry.driver)) found.push_back(d);
    // Reached both when the printer's driver isn't installed for this environment and when the
    // driver list couldn't be fetched.
    if (found.empty()) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    // Several entries may match the name; the first in the service's order is used.
    const DriverEntry& d = found.front();
    // The dependent files as a NUL-separated list ended by a second NUL.
    std::u16string dependents;
    size_t start = 0;
    // Undoes JoinList: "a.dll;b.hlp" is cut at 5, then at its end, 11, and each part gets one NUL.
    // The NUL that closes the list isn't added by this loop. Empty text skips the loop.
    while (start < d.dependentFiles.size()) {
        size_t end = d.dependentFiles.find(';', start);
        if (end == std::string::npos) end = d.dependentFiles.size();
        dependents += Utf8ToWide(d.dependentFiles.substr(start, end - start));
        dependents += u'\0';
        start = end + 1;
    }
    // Only there for the packing code; this call describes one driver and has no count to return.
    DWORD returned = 0;
    // Both levels share these nine strings. Their order fixes the numbers t[0] to t[8] used below,
    // so a new one belongs at the end.
    auto texts = [&](size_t) {
        return std::vector<std::u16string>{Utf8ToWide(d.name),       Utf8ToWide(d.environment), Utf8ToWide(d.driverPath),
                                           Utf8ToWide(d.dataFile),   Utf8ToWide(d.configFile),  u"",
                                           dependents,               Utf8ToWide(d.monitorName), Utf8ToWide(d.defaultDatatype)};
    };
    auto none = [](size_t) { return std::string(); };
    if (level == 2)
        return PackRecordsWith<DRIVER_INFO_2W, char16_t>(
            1, texts, none,
            [&](size_t, DRIVER_INFO_2W& i, const std::vector<char16_t*>& t, LPBYTE) {
                // The values are assigned by position, so they must follow the order of the fields
                // in the structure. Level 2 stops after the configuration file.
                i = DRIVER_INFO_2W{d.version, t[0], t[1], t[2], t[3], t[4]};
            },
            driverInfo, size, needed, &returned);
    return PackRecordsWith<DRIVER_INFO_3W, char16_t>(
        1, texts, none,
        [&](size_t, DRIVER_INFO_3W& i, const std::vector<char16_t*>& t, LPBYTE) {
            // Level 3 continues from the same first six values with t[5] to t[8], the dependent
            // files being t[6].
            i = DRIVER_INFO_3W{d.version, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]};
        },
        driverInfo, size, needed, &returned);
}

BOOL WINAPI AddMonitorW(LPWSTR serverName, DWORD level, LPBYTE monitorInfo) {
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto* info = reinterpret_cast<MONITOR_INFO_2W*>(monitorInfo);
    // Name and DLL are required; the environment may be null and then means this system's.
    if (serverName != nullptr || info == nullptr || info->pName == nullptr || info->pDLLName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    wire::Writer w(wire::kAddMonitor);
    w.Text(Text(info->pName)).Text(EnvironmentOf(info->pEnvironment)).Text(Text(info->pDLLName));
    return wire::CallOnce(w) ? TRUE : FALSE;
}

}  // extern "C"
