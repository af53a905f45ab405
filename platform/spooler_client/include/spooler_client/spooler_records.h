// The printer, form, driver and job records that the spooler service keeps
// and its clients are told of.
#pragma once

#include <cstdint>
#include <string>

#include "win/system.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::spool {

struct PrinterEntry {
    std::string name;  // UTF-8
    std::string port;
    std::string driver;
    DWORD attributes = 0;  // PRINTER_ATTRIBUTE_*
    std::string record;    // the stored settings record (device mode and driver part), raw bytes
};

struct FormEntry {
    std::string name;  // UTF-8
    DWORD flags = 0;
    LONG cx = 0, cy = 0;                             // micrometres
    LONG left = 0, top = 0, right = 0, bottom = 0;  // imageable area
};

// An installed printer driver; the environment names the system it is for
// ("Windows NT x86", "Windows 4.0").
struct DriverEntry {
    std::string name;  // UTF-8
    std::string environment;
    DWORD version = 0;
    std::string driverPath;  // Windows paths
    std::string dataFile;
    std::string configFile;
    std::string monitorName;      // a language monitor, or empty
    std::string defaultDatatype;
    std::string dependentFiles;   // file names separated by ';'
};

struct JobView {
    DWORD id = 0;
    std::string printer, document, datatype, user;  // UTF-8
    DWORD status = 0;                              // JOB_STATUS_*
    DWORD position = 0;                            // 1-based, in the printer's queue
    DWORD totalPages = 0, pagesPrinted = 0;
    std::uint64_t size = 0;                        // bytes spooled
    SYSTEMTIME submitted{};
};

}  // namespace plat::spool

PLAT_API_END
