// Printer drivers of the local machine: add, list and delete.
#include <algorithm>

#include "spooler_pack.h"
#include "spooler_store.h"
#include "win/codepage.h"
#include "win/spooler.h"
#include "win/system.h"

using namespace plat;

namespace {

// A null text becomes an empty string, so the optional driver paths may be missing from the
// caller's record.
std::string Text(LPCSTR s) { return s == nullptr ? std::string() : AnsiToUtf8(s); }

// The environment a call names; null or empty is this system's.
std::string EnvironmentOf(LPCSTR environment) {
    // An empty string is treated like null, so both select the default below, which follows the
    // reported Windows version.
    if (environment != nullptr && environment[0] != 0) return AnsiToUtf8(environment);
    return ReportedVersion().platformId == VER_PLATFORM_WIN32_WINDOWS ? "Windows 4.0" : "Windows NT x86";
}

// A driver's identity is its name and environment together, compared without case: one name may be
// installed once for each environment.
bool Same(const spool::DriverEntry& d, const std::string& name, const std::string& environment) {
    return EqualNoCaseUtf8(d.name, name) && EqualNoCaseUtf8(d.environment, environment);
}

}  // namespace

extern "C" {

// Builds the entry from the caller's record, checks that it can be stored, then tests for a
// duplicate and appends it inside one Update call, so both steps see the same tables.
BOOL WINAPI AddPrinterDriverA(LPSTR serverName, DWORD level, LPBYTE driverInfo) {
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto* info = reinterpret_cast<DRIVER_INFO_2A*>(driverInfo);
    if (serverName != nullptr || info == nullptr || info->pName == nullptr || info->pName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The initialiser is positional and must follow the member order of DriverEntry; the members
    // after configFile keep their defaults.
    spool::DriverEntry entry{Text(info->pName),     EnvironmentOf(info->pEnvironment), info->cVersion,
                             Text(info->pDriverPath), Text(info->pDataFile),         Text(info->pConfigFile)};
    // A tab or line break in a field would split the stored line into wrong fields, so such text
    // is refused before the tables are touched.
    for (const auto* field : {&entry.name, &entry.environment, &entry.driverPath, &entry.dataFile, &entry.configFile})
        if (!spool::Storable(*field)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    bool exists = false;
    if (spool::Update([&](spool::Tables& t) {
            for (const auto& d : t.drivers)
                if (Same(d, entry.name, entry.environment)) return !(exists = true);
            t.drivers.push_back(entry);
            return true;
        }))
        return TRUE;
    // Update gives only a bool. With exists still false, the lock or the write failed.
    SetLastError(exists ? ERROR_PRINTER_DRIVER_ALREADY_INSTALLED : ERROR_CANTWRITE);
    return FALSE;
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
    // The filter always names one environment: null lists this system's drivers, not those of all
    // environments.
    const std::string env = EnvironmentOf(environment);
    std::vector<std::string> names;
    for (const auto& d : spool::Load().drivers)
        if (EqualNoCaseUtf8(d.environment, env)) names.push_back(Utf8ToAnsi(d.name));
    // A call with too small a buffer still sets *needed, so callers can ask for the size first.
    // One driver named "Laser" needs sizeof(DRIVER_INFO_1A) + 6 bytes, the terminator included.
    return spool::PackRecords<DRIVER_INFO_1A>(
        names.size(), [&](size_t i) { return std::vector<std::string>{names[i]}; },
        [](size_t, DRIVER_INFO_1A& r, const std::vector<LPSTR>& t) { r.pName = t[0]; }, drivers, size, needed,
        returned);
}

BOOL WINAPI DeletePrinterDriverA(LPSTR serverName, LPSTR environment, LPSTR driverName) {
    if (serverName != nullptr || driverName == nullptr || driverName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = Text(driverName);
    const std::string env = EnvironmentOf(environment);
    // Stands for a failed lock or write; the callback replaces it when it refuses the deletion
    // itself.
    DWORD error = ERROR_CANTWRITE;
    if (spool::Update([&](spool::Tables& t) {
            auto found = std::find_if(t.drivers.begin(), t.drivers.end(),
                                      [&](const spool::DriverEntry& d) { return Same(d, name, env); });
            if (found == t.drivers.end()) {
                error = ERROR_UNKNOWN_PRINTER_DRIVER;
                return false;
            }
            // Printers record their driver by name alone, so a printer using the name blocks
            // deletion for whichever environment was asked.
            for (const auto& p : t.printers)
                if (EqualNoCaseUtf8(p.driver, name)) {
                    error = ERROR_PRINTER_DRIVER_IN_USE;
                    return false;
                }
            t.drivers.erase(found);
            return true;
        }))
        return TRUE;
    SetLastError(error);
    return FALSE;
}

}  // extern "C"
