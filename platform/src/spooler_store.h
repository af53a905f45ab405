// Internal: the printer, driver and form tables of the root, shared by every process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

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

// An installed print monitor: the library of the system directory that
// serves it (a bare file name).
struct MonitorEntry {
    std::string name;  // UTF-8
    std::string environment;
    std::string library;
};

struct Tables {
    std::vector<PrinterEntry> printers;
    std::vector<DriverEntry> drivers;
    std::vector<FormEntry> forms;  // added forms, after the built-in ones
    std::vector<MonitorEntry> monitors;
};

// Reads the tables; an absent file is empty tables.
Tables Load();
// Runs change on the tables under the file lock and stores the result when
// it returns true. Only the spooler service calls it.
bool Update(const std::function<bool(Tables&)>& change);

// The tables keep one record per line with tab-separated fields.
inline bool Storable(const std::string& text) { return text.find_first_of("\t\r\n") == std::string::npos; }

std::optional<PrinterEntry> FindPrinter(const Tables& t, const std::string& name);
// The built-in forms every printer offers.
const std::vector<FormEntry>& BuiltinForms();

}  // namespace plat::spool
