// Internal: the printer, driver and form tables of the root, shared by every process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "spooler_client/spooler_records.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::spool {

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

PLAT_API_END
