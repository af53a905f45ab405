// EnumPrintersA: the local printers as PRINTER_INFO_2A records.
#include "spooler_pack.h"
#include "spooler_store.h"
#include "win/codepage.h"
#include "win/spooler.h"

using namespace plat;

// Takes one snapshot of the tables and hands PackRecords two callbacks: the first gives each
// printer's texts, the second stores the pointers to them.
extern "C" BOOL WINAPI EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE printers, DWORD size,
                                     LPDWORD needed, LPDWORD returned) {
    if (needed == nullptr || returned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *needed = 0;
    *returned = 0;
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if ((flags & PRINTER_ENUM_LOCAL) == 0 || (name != nullptr && name[0] != 0)) {
        // Only local printers exist here: other kinds are empty lists.
        return TRUE;
    }
    const auto list = spool::Load().printers;
    return spool::PackRecords<PRINTER_INFO_2A>(
        list.size(),
        [&](size_t i) {
            const auto& p = list[i];
            // The order here must match the indexes t[0] to t[9] below. Empty texts still take a
            // byte each, so their pointers are not null. Printer "P" on "LPT1" with driver "D"
            // needs 27 bytes of text behind its record.
            return std::vector<std::string>{Utf8ToAnsi(p.name), "", Utf8ToAnsi(p.port), Utf8ToAnsi(p.driver), "",
                                            "", "", "WinPrint", "RAW", ""};
        },
        [](size_t, PRINTER_INFO_2A& r, const std::vector<LPSTR>& t) {
            // PackRecords clears the record first, so members not set here stay zero or null.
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
            r.Attributes = PRINTER_ATTRIBUTE_LOCAL;
            r.Priority = 1;
            r.DefaultPriority = 1;
        },
        printers, size, needed, returned);
}
