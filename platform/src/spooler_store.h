// Internal: the printer and form tables of the root, shared by every process.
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
};

struct FormEntry {
    std::string name;  // UTF-8
    DWORD flags = 0;
    LONG cx = 0, cy = 0;                             // micrometres
    LONG left = 0, top = 0, right = 0, bottom = 0;  // imageable area
};

struct Tables {
    std::vector<PrinterEntry> printers;
    std::vector<FormEntry> forms;  // added forms, after the built-in ones
};

// Reads the tables; an absent file is empty tables.
Tables Load();
// Runs change on the tables under the file lock and stores the result when it returns true.
bool Update(const std::function<bool(Tables&)>& change);

std::optional<PrinterEntry> FindPrinter(const Tables& t, const std::string& name);
// The built-in forms every printer offers.
const std::vector<FormEntry>& BuiltinForms();

}  // namespace plat::spool
