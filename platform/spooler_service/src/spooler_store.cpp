/*
 * Keeps the spooler's printers, drivers, monitors and forms in one text file under the root. Load
 * turns the file into a Tables value through Parse. Update does the same under a file lock, lets
 * the caller's function alter the tables, and writes them back through Format. Parse and Format
 * must agree on field order and count, since a line with an unexpected count is skipped. The
 * built-in forms are a constant list apart from the stored tables.
 */
#include "spooler_service/spooler_store.h"

#include <sstream>
#include <stdexcept>

#include "core/stored_write.h"
#include "host/host_files.h"
#include "win/codepage.h"
#include "win/root.h"

namespace plat::spool {

namespace {

// One record per line, fields separated by tabs (names hold no tab or newline).
std::filesystem::path StoreFile() { return Root() / "spool" / "tables"; }

// Every field, empty ones (also a last one) included.
std::vector<std::string> Split(const std::string& line) {
    // The result has at least one field, so callers may read f[0] once the count is checked. "a",
    // tab, tab, "b" gives "a", "" and "b".
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// Hex lets a record hold tabs and newlines without breaking the line format. The byte 0xAF becomes
// "af". The loop variable is unsigned because a negative char would index before the digits.
std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Reverses ToHex: "af" gives 10 * 16 + 15 = 175. Only lower-case digits are accepted. Anything
// else throws, which makes the whole Parse fail.
std::string FromHex(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("not a hex digit");
    };
    if (text.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) out.push_back(static_cast<char>(value(text[i]) * 16 + value(text[i + 1])));
    return out;
}

Tables Parse(const std::string& text) {
    Tables t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto f = Split(line);
        // The short form with four fields leaves attributes and record at their defaults. Format
        // writes the six-field form.
        if ((f.size() == 4 || f.size() == 6) && f[0] == "printer") {
            PrinterEntry p;
            p.name = f[1];
            p.port = f[2];
            p.driver = f[3];
            if (f.size() == 6) {
                p.attributes = static_cast<DWORD>(std::stoul(f[4]));
                p.record = FromHex(f[5]);
            }
            t.printers.push_back(p);
        }
        // Seven fields are enough for a driver; the last three members are filled only from a
        // ten-field line.
        if ((f.size() == 7 || f.size() == 10) && f[0] == "driver") {
            DriverEntry d;
            d.name = f[1];
            d.environment = f[2];
            // std::stoul throws when the field does not start with a number, so one bad number
            // rejects the whole file and not just this line.
            d.version = static_cast<DWORD>(std::stoul(f[3]));
            d.driverPath = f[4];
            d.dataFile = f[5];
            d.configFile = f[6];
            if (f.size() == 10) {
                d.monitorName = f[7];
                d.defaultDatatype = f[8];
                d.dependentFiles = f[9];
            }
            t.drivers.push_back(d);
        }
        if (f.size() == 4 && f[0] == "monitor") t.monitors.push_back({f[1], f[2], f[3]});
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

// Writes the long form of each line. An empty record leaves the printer line ending in a tab, and
// Split still counts that as the sixth field.
std::string Format(const Tables& t) {
    std::ostringstream o;
    for (const auto& p : t.printers)
        o << "printer\t" << p.name << '\t' << p.port << '\t' << p.driver << '\t' << p.attributes << '\t'
          << ToHex(p.record) << '\n';
    for (const auto& d : t.drivers)
        o << "driver\t" << d.name << '\t' << d.environment << '\t' << d.version << '\t' << d.driverPath << '\t'
          << d.dataFile << '\t' << d.configFile << '\t' << d.monitorName << '\t' << d.defaultDatatype << '\t'
          << d.dependentFiles << '\n';
    for (const auto& m : t.monitors) o << "monitor\t" << m.name << '\t' << m.environment << '\t' << m.library << '\n';
    for (const auto& f : t.forms)
        o << "form\t" << f.name << '\t' << f.flags << '\t' << f.cx << '\t' << f.cy << '\t' << f.left << '\t' << f.top
          << '\t' << f.right << '\t' << f.bottom << '\n';
    return o.str();
}

}  // namespace

// Takes no lock. A file that Parse rejects gives empty tables, the same answer as no file, so
// callers cannot tell the two apart.
Tables Load() {
    auto text = ReadWholeFile(StoreFile());
    if (!text) return {};
    try {
        return Parse(*text);
    } catch (const std::exception&) {
        return {};
    }
}

// The lock covers reading, changing and writing, so two updates cannot overwrite each other's
// work. False may mean that the lock was not obtained, the text did not parse, change declined or
// the write failed.
bool Update(const std::function<bool(Tables&)>& change) {
    const auto file = StoreFile();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    FileLock lock(file);
    if (!lock.Held()) return false;
    // A table file that cannot be read is kept as it is, never replaced.
    Tables t;
    if (auto text = ReadWholeFile(file)) {
        try {
            t = Parse(*text);
        } catch (const std::exception&) {
            return false;
        }
    }
    // The function sees the tables as they are now stored, and returning false leaves the file
    // untouched.
    if (!change(t)) return false;
    return AtomicWriteFile(file, Format(t));
}

// Returns a copy of the first entry whose name matches without regard to case, so the earlier of
// two duplicates wins.
std::optional<PrinterEntry> FindPrinter(const Tables& t, const std::string& name) {
    for (const auto& p : t.printers)
        if (EqualNoCaseUtf8(p.name, name)) return p;
    return std::nullopt;
}

const std::vector<FormEntry>& BuiltinForms() {
    // Sizes are in thousandths of a millimetre: A4 is 210000 by 297000, which is 210 mm by 297 mm.
    // The last four numbers span the full sheet.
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
