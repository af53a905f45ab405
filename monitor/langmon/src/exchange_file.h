// The status exchange file shared with the status monitor program: an INI
// file in the system folder of the Windows family, written and read key by
// key (numbers in decimal), and the hex forms of the names written to it.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

namespace langmon {

// Writes one key of the job's exchange file; the result is not looked at by
// the callers. Inside an ExchangeBatch the write is kept for the batch.
void WriteExchangeKey(const char* section, const char* key, const std::string& value);
void WriteExchangeNumber(const char* section, const char* key, unsigned long value);
// Reads a key (a write kept by the thread's batch first); `size` bounds the
// text read, terminator included.
std::string ReadExchangeKey(const char* section, const char* key, const char* defaultValue, DWORD size = 2048);
int ReadExchangeInt(const char* section, const char* key, int defaultValue);

// While one lives, the key writes of this thread are kept and written to the
// file as one write (each key still whole) when the outermost batch ends or
// FlushExchangeFile is called: a status costs one rewrite of the file
// instead of one per key. Batches nest.
class ExchangeBatch {
public:
    ExchangeBatch();
    ~ExchangeBatch();
    ExchangeBatch(const ExchangeBatch&) = delete;
    ExchangeBatch& operator=(const ExchangeBatch&) = delete;
};
// Writes what the thread's batch keeps now, with the deferred keys (before
// a post, so that the status monitor finds the keys the post announces).
void FlushExchangeFile();
// Keeps a key for the next write of the file (a status's, a post's or any
// other key's), so that it costs no rewrite of its own: for keys nobody
// waits for between two posts. Every post finds it in the file; reads of
// this process see it at once.
void DeferExchangeKey(const char* section, const char* key, const std::string& value);

// The longest text a hex form may take (the 2048-character buffer less its
// terminator).
inline constexpr std::size_t kHexFormLimit = 2047;

// Printer name, NT family: each UTF-16 unit as four upper-case hex digits
// and "-", closed by "0000" (AB: 0041-0042-0000). Windows 9x: each byte as
// two digits and "-", closed by "00" (AB: 41-42-00). A name too long for the
// limit is cut to whole characters before the closing mark.
std::string PrinterNameHexNt(std::u16string_view name);
std::string PrinterNameHex9x(std::string_view name);
// Document name (both families): each UTF-16 unit in upper-case hex without
// leading zeros and "-", no closing mark (AB: 41-42-; empty: empty). Cut to
// the whole units whose form fits the limit.
std::string DocumentNameHex(std::u16string_view name);
// The key's value after a job.
inline constexpr const char* kDocumentNameAfterJob = "0000-";

// The counters of the exchange file: each adds 1 to the key's value and
// writes it back, starting again at 1 after its wrap point; the new value is
// returned.
inline constexpr DWORD kStatusStrWrap = 9999;
inline constexpr DWORD kErrStatusStrWrap = 30000;
DWORD BumpStatusStrCount();
DWORD BumpErrStatusStrCount();
// A chosen status in [LM Printer Status]: CurrentPrinterStatus, ValueCode,
// LM2SMStatusCnt (the job's status counter plus 1; it does not wrap) and
// ErrorPageNo = 0.
void WritePrinterStatus(DWORD state, DWORD value);

}  // namespace langmon
