// The printers' records (levels 2 and 5) and their changes (SetPrinter).
#include <cstring>

#include "spooler_client.h"
#include "spooler_client/spooler_devmode.h"
#include "spooler_pack.h"
#include "spooler_client/spooler_records_wire.h"
#include "win/codepage.h"
#include "win/profile.h"

using namespace plat;
using namespace plat::spool;

namespace {

// Printer names match without regard to the case of ASCII letters.
bool SameAsciiText(const std::string& a, const std::string& b) {
    // Also keeps the loop below within b, which is indexed by a's length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Written out instead of calling tolower, so the result doesn't depend on the locale;
        // bytes outside A to Z must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Turns printer records into the caller's structures, for a list in Enum and for a single printer
// in Get. Any level but 5 is packed as level 2, so callers must have rejected other levels before.
template <typename Info2, typename Info5, typename Char>
BOOL Pack(const std::vector<wire::PrinterRecord>& list, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
          LPDWORD returned) {
    if (level == 5)
        return PackRecordsWith<Info5, Char>(
            list.size(),
            [&](size_t i) {
                // Level 5 needs two strings only, and no settings record.
                return std::vector<std::basic_string<Char>>{Out<Char>(list[i].entry.name), Out<Char>(list[i].entry.port)};
            },
            [](size_t) { return std::string(); },
            [&](size_t i, Info5& r, const std::vector<Char*>& t, LPBYTE) {
                r.pPrinterName = t[0];
                r.pPortName = t[1];
                // The local bit is added for every printer, whether or not the stored attributes
                // have it.
                r.Attributes = list[i].entry.attributes | PRINTER_ATTRIBUTE_LOCAL;
                r.DeviceNotSelectedTimeout = 15000;
                r.TransmissionRetryTimeout = 45000;
            },
            buffer, size, needed, returned);
    return PackRecordsWith<Info2, Char>(
        list.size(),
        [&](size_t i) {
            const auto& p = list[i].entry;
            // The ten strings become t[0] to t[9] in this order; the assignments below depend on
            // it.
            return std::vector<std::basic_string<Char>>{Out<Char>(p.name), Out<Char>(""), Out<Char>(p.port),
                                                        Out<Char>(p.driver), Out<Char>(""), Out<Char>(""),
                                                        Out<Char>(""), Out<Char>("WinPrint"), Out<Char>("RAW"),
                                                        Out<Char>("")};
        },
        [&](size_t i) {
            // The A calls get the narrow form of the settings record.
            const std::string& record = list[i].entry.record;
            // Decided at compile time from the character width. Narrowing shrinks the record: a
            // wide dmSize of 220 becomes 220 - 64 = 156, because each of the two names loses 32
            // bytes, while the driver's extra bytes stay as they are.
            if constexpr (sizeof(Char) == 1) return record.empty() ? record : NarrowDevmode(record);
            else return record;
        },
        [&](size_t i, Info2& r, const std::vector<Char*>& t, LPBYTE record) {
            r.pPrinterName = t[0];
            r.pShareName = t[1];
            r.pPortName = t[2];
            r.pDriverName = t[3];
            r.pComment = t[4];
            r.pLocation = t[5];
            r.pSepFile = t[6];
            r.pPrintProcessor = t[7];
            r.pDatatype = t[8];
            r.pParameters = t[9];
            // The cast takes its type from the field, so the same line fits the narrow and the
            // wide structure.
            r.pDevMode = reinterpret_cast<decltype(r.pDevMode)>(record);
            r.Attributes = list[i].entry.attributes | PRINTER_ATTRIBUTE_LOCAL;
            r.Priority = 1;
            r.DefaultPriority = 1;
            r.Status = list[i].status;
            r.cJobs = list[i].jobs;
        },
        buffer, size, needed, returned);
}

template <typename Info2, typename Info5, typename Char>
BOOL Enum(DWORD flags, bool named, DWORD level, LPBYTE printers, DWORD size, LPDWORD needed, LPDWORD returned) {
    // The counts are cleared only after this test, and then before every other one, so later
    // failures and empty results leave zeros.
    if (needed == nullptr || returned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    *returned = 0;
    if (level != 2 && level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Only local printers exist here: other kinds are empty lists. The
    // default printer is the one win.ini [windows] device names.
    const bool defaultOnly = (flags & PRINTER_ENUM_LOCAL) == 0 && (flags & PRINTER_ENUM_DEFAULT) != 0;
    // The local flag wins: local and default together list all printers, default alone gives one
    // at most, and a request for network connections alone succeeds with nothing. A name also
    // gives an empty list.
    if (((flags & PRINTER_ENUM_LOCAL) == 0 && !defaultOnly) || named) return TRUE;
    std::string defaultName;
    if (defaultOnly) {
        char device[512] = {};
        GetProfileStringA("windows", "device", "", device, sizeof device);
        defaultName = device;
        // The entry has the form name,driver,port, so "Laser,winspool,LPT1:" is cut to "Laser".
        // Without a comma the whole text counts as the name.
        defaultName = defaultName.substr(0, defaultName.find(','));
        // No default printer is an empty list, not an error, and the service isn't asked.
        if (defaultName.empty()) return TRUE;
    }
    // Listing needs no open printer, so it uses a one-time call instead of a handle's connection.
    auto answer = wire::CallOnce(wire::Writer(wire::kListPrinters));
    if (!answer) return FALSE;
    wire::Reader r(*answer);
    auto decoded = wire::GetList(r, wire::GetPrinter);
    if (!decoded) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::vector<wire::PrinterRecord> list = std::move(*decoded);
    // The names are converted to ANSI for the comparison because the profile entry was read as
    // ANSI.
    if (defaultOnly)
        std::erase_if(list, [&](const wire::PrinterRecord& p) { return !SameAsciiText(Out<char>(p.entry.name), defaultName); });
    return Pack<Info2, Info5, Char>(list, level, printers, size, needed, returned);
}

// Asks over the handle's own connection and packs the answer as a list of one, so GetPrinter and
// EnumPrinters fill their structures alike.
template <typename Info2, typename Info5, typename Char>
BOOL Get(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    if (level != 2 && level != 5) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    auto answer = p->Call(wire::Writer(wire::kGetPrinter));
    if (!answer) return FALSE;
    wire::Reader r(*answer);
    DWORD returned = 0;
    return Pack<Info2, Info5, Char>({wire::GetPrinter(r)}, level, buffer, size, needed, &returned);
}

// A settings record's size from its header: dmSize + dmDriverExtra.
std::string RecordBytes(const void* devmode, size_t sizeAt) {
    // sizeAt is 36 for a narrow and 68 for a wide record. The header alone sets the length, so the
    // memory behind the pointer must hold dmSize plus dmDriverExtra bytes.
    const auto* b = static_cast<const BYTE*>(devmode);
    const size_t size = b[sizeAt] | (b[sizeAt + 1] << 8), extra = b[sizeAt + 2] | (b[sizeAt + 3] << 8);
    return std::string(reinterpret_cast<const char*>(b), size + extra);
}

// Common end of SetPrinterA and SetPrinterW. A record passed in must be wide, as the service keeps
// that form, and needs to live only until this returns.
BOOL Set(HANDLE printer, DWORD level, DWORD status, const void* devmode, size_t sizeAt, DWORD command) {
    auto p = PrinterOf(printer);
    if (!p) return FALSE;
    if (level != 0 && level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Level 2 stores the record whatever the command; level 0 is the command.
    wire::Writer w(wire::kSetPrinter);
    w.U32(level).U32(command).U32(status);
    // The number after the text says whether a record was given at all, so its absence is stated
    // and needn't be guessed from empty text.
    w.Text(devmode != nullptr ? RecordBytes(devmode, sizeAt) : std::string()).U32(devmode != nullptr ? 1 : 0);
    return p->Call(w) ? TRUE : FALSE;
}

// Level 0 with PRINTER_CONTROL_SET_STATUS: the info points at the status word.
DWORD StatusWord(LPBYTE info, DWORD command) {
    if (command != PRINTER_CONTROL_SET_STATUS || info == nullptr) return 0;
    DWORD status = 0;
    // Copied bytewise because a byte pointer from the caller need not be aligned for a DWORD.
    std::memcpy(&status, info, sizeof status);
    return status;
}

}  // namespace

extern "C" {

BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE printers, DWORD size, LPDWORD needed,
                          LPDWORD returned) {
    // An empty name counts as no name. The test is made here so that the shared code needs just
    // the answer and not the string.
    return Enum<PRINTER_INFO_2A, PRINTER_INFO_5A, char>(flags, name != nullptr && name[0] != 0, level, printers, size,
                                                        needed, returned);
}

BOOL WINAPI EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE printers, DWORD size, LPDWORD needed,
                          LPDWORD returned) {
    return Enum<PRINTER_INFO_2W, PRINTER_INFO_5W, char16_t>(flags, name != nullptr && name[0] != 0, level, printers,
                                                            size, needed, returned);
}

BOOL WINAPI GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    return Get<PRINTER_INFO_2A, PRINTER_INFO_5A, char>(printer, level, buffer, size, needed);
}

BOOL WINAPI GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    return Get<PRINTER_INFO_2W, PRINTER_INFO_5W, char16_t>(printer, level, buffer, size, needed);
}

BOOL WINAPI SetPrinterA(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
    // Meaningful at level 2 only: at level 0 the same pointer may lead to a status word, so p must
    // not be followed there.
    const auto* p = reinterpret_cast<PRINTER_INFO_2A*>(info);
    if (level == 2 && p == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The service keeps the wide form: a narrow record is widened first.
    std::string wide;
    // Widening comes before the handle is checked in Set, so a bad record is reported even for a
    // bad handle.
    if (level == 2 && p->pDevMode != nullptr) {
        wide = WideDevmode(RecordBytes(p->pDevMode, 36));
        // WideDevmode gives nothing for a header whose sizes can't be right; without this test the
        // call would go on as if no record had been passed.
        if (wide.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    // The offset is 68 although this is the A call, since the record is wide by now: a narrow
    // dmSize of 156 has become 220. Levels other than 0 and 2 are rejected inside Set.
    return Set(printer, level, level == 0 ? StatusWord(info, command) : 0, wide.empty() ? nullptr : wide.data(), 68,
               command);
}

BOOL WINAPI SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
    const auto* p = reinterpret_cast<PRINTER_INFO_2W*>(info);
    if (level == 2 && p == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller's record is already wide and goes on without conversion. The level test keeps p
    // from being followed when it isn't a printer record.
    return Set(printer, level, level == 0 ? StatusWord(info, command) : 0, level == 2 ? p->pDevMode : nullptr, 68,
               command);
}

}  // extern "C"
