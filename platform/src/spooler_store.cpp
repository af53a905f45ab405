/*
 * Keeps the spooler's tables in one text file under the root. Load reads and parses the whole
 * file; Update does the same under a file lock, lets a callback change the result and writes
 * everything back. Parse and Format are the two directions of one line format and must change
 * together.
 */
#include "spooler_store.h"

#include <sstream>

#include "fileutil.h"
#include "win/codepage.h"
#include "win/root.h"

namespace plat::spool {

namespace {

// One record per line, fields separated by tabs (names hold no tab or newline).
std::filesystem::path StoreFile() { return Root() / "spool" / "tables"; }

// Every field, empty ones (also a last one) included.
std::vector<std::string> Split(const std::string& line) {
    // Splitting "a", tab, tab, "b", tab gives four fields: "a", "", "b" and "". Keeping the empty
    // ones matters because Parse recognises a record by its field count.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// The first field names the kind of record, and the count includes it. A line with another kind or
// count is skipped.
Tables Parse(const std::string& text) {
    Tables t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto f = Split(line);
        if (f.size() == 4 && f[0] == "printer") t.printers.push_back({f[1], f[2], f[3]});
        if (f.size() == 7 && f[0] == "driver")
            t.drivers.push_back({f[1], f[2], static_cast<DWORD>(std::stoul(f[3])), f[4], f[5], f[6]});
        if (f.size() == 9 && f[0] == "form") {
            FormEntry e;
            e.name = f[1];
            e.flags = static_cast<DWORD>(std::stoul(f[2]));
            e.cx = std::stol(f[3]);
            e.cy = std::stol(f[4]);
            e.left = std::stol(f[5]);
            e.top = std::stol(f[6]);
            e.right = std::stol(f[7]);
            e.bottom = std::stol(f[8]);
            t.forms.push_back(e);
        }
    }
    return t;
}

// Writes the fields in the order Parse reads them: 4 for a printer, 7 for a driver and 9 for a
// form, each counting the leading kind.
std::string Format(const Tables& t) {
    std::ostringstream o;
    for (const auto& p : t.printers) o << "printer\t" << p.name << '\t' << p.port << '\t' << p.driver << '\n';
    for (const auto& d : t.drivers)
        o << "driver\t" << d.name << '\t' << d.environment << '\t' << d.version << '\t' << d.driverPath << '\t'
          << d.dataFile << '\t' << d.configFile << '\n';
    for (const auto& f : t.forms)
        o << "form\t" << f.name << '\t' << f.flags << '\t' << f.cx << '\t' << f.cy << '\t' << f.left << '\t' << f.top
          << '\t' << f.right << '\t' << f.bottom << '\n';
    return o.str();
}

}  // namespace

Tables Load() {
    auto text = ReadWholeFile(StoreFile());
    if (!text) return {};
    try {
        return Parse(*text);
    } catch (const std::exception&) {
        return {};
    }
}

// False means that the lock was not held, the callback refused, or the write failed; a caller that
// must tell these apart records the reason in its callback.
bool Update(const std::function<bool(Tables&)>& change) {
    const auto file = StoreFile();
    std::error_code ec;
    // The directory must exist before the lock is taken on a path inside it. The error code
    // overload keeps a failure from throwing.
    std::filesystem::create_directories(file.parent_path(), ec);
    FileLock lock(file);
    if (!lock.Held()) return false;
    // Reading after the lock is held lets the callback see the last stored change instead of
    // overwriting it.
    Tables t = Load();
    if (!change(t)) return false;
    return AtomicWriteFile(file, Format(t));
}

// Ignores case and returns a copy of the first match, which stays valid after the tables are gone.
std::optional<PrinterEntry> FindPrinter(const Tables& t, const std::string& name) {
    for (const auto& p : t.printers)
        if (EqualNoCaseUtf8(p.name, name)) return p;
    return std::nullopt;
}

// Sizes are in micrometres: Letter is 8.5 inches wide, and 8.5 * 25400 = 215900. The imageable
// area of each form is its whole sheet.
const std::vector<FormEntry>& BuiltinForms() {
    static const std::vector<FormEntry> forms = {
        {"Letter", 1, 215900, 279400, 0, 0, 215900, 279400},
        {"Legal", 1, 215900, 355600, 0, 0, 215900, 355600},
        {"Executive", 1, 184150, 266700, 0, 0, 184150, 266700},
        {"A4", 1, 210000, 297000, 0, 0, 210000, 297000},
        {"A5", 1, 148000, 210000, 0, 0, 148000, 210000},
        {"B5 (JIS)", 1, 182000, 257000, 0, 0, 182000, 257000},
    };
    return forms;
}

}  // namespace plat::spool
