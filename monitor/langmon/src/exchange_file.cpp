/*
 * Puts two layers of waiting writes in front of the INI file: a list per thread while a batch is
 * open, and the deferred keys in the shared job state. A plain write goes out at once and takes
 * any deferred keys with it, while a batched one waits for the outermost batch to end or a flush.
 * Reads look through both layers before the file, so a counter raised twice inside one batch still
 * gives two different values.
 */
#include "exchange_file.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "job_state.h"
#include "status_link.h"
#include "win/profile.h"

namespace langmon {

namespace {

const char* File() { return Job().exchangeFile.c_str(); }

using KeptWrite = ExchangeKeyWrite;

// The writes kept by this thread's open batches.
struct Batch {
    int depth = 0;
    std::vector<KeptWrite> kept;
};
thread_local Batch t_batch;

// Section and key are compared without case, as INI names are, so two spellings of a key share one
// entry.
KeptWrite* Find(std::vector<KeptWrite>& writes, const char* section, const char* key) {
    for (KeptWrite& w : writes)
        if (::strcasecmp(w.section, section) == 0 && ::strcasecmp(w.key.c_str(), key) == 0) return &w;
    return nullptr;
}

void Keep(std::vector<KeptWrite>& writes, const char* section, const char* key, const std::string& value) {
    // A repeated key changes its entry in place, so the list never holds a key twice and keeps the
    // order of first writes.
    if (KeptWrite* w = Find(writes, section, key)) w->value = value;
    else writes.push_back({section, key, value});
}

// The value this process wrote last and the file may not hold yet.
const KeptWrite* Pending(const char* section, const char* key) {
    // The batch is searched first because inside one even a deferred key goes to the batch, so its
    // entry is the newer of the two.
    if (const KeptWrite* w = Find(t_batch.kept, section, key)) return w;
    return Find(Job().deferredKeys, section, key);
}

// One write of the deferred keys and `writes` (the later of two writes of a
// key wins).
void WriteWithDeferred(std::vector<KeptWrite>& writes) {
    std::vector<KeptWrite> all;
    // The swap empties the deferred list, so a later write does not repeat these keys; the batch's
    // values are then laid over them.
    all.swap(Job().deferredKeys);
    for (const KeptWrite& w : writes) Keep(all, w.section, w.key.c_str(), w.value);
    writes.clear();
    if (all.empty()) return;
    std::vector<plat::ProfileKeyA> keys;
    keys.reserve(all.size());
    // These entries point into the strings of `all`, which must stay unchanged until the write
    // returns.
    for (const KeptWrite& w : all) keys.push_back({w.section, w.key.c_str(), w.value.c_str()});
    plat::WritePrivateProfileKeysA(keys, File());
}

// The wrapping counter of a [Job Information] key.
DWORD Bump(const char* key, DWORD wrap) {
    const DWORD previous = static_cast<DWORD>(ReadExchangeInt(statuslink::kJobSection, key, 0));
    // A missing key reads as 0 and becomes 1. With a wrap of 9999, 9998 gives 9999 and 9999 gives
    // 1; a larger stored value also restarts at 1.
    const DWORD next = previous >= wrap ? 1 : previous + 1;
    WriteExchangeNumber(statuslink::kJobSection, key, next);
    return next;
}

}  // namespace

void WriteExchangeKey(const char* section, const char* key, const std::string& value) {
    if (t_batch.depth > 0) {
        Keep(t_batch.kept, section, key, value);
        return;
    }
    if (Job().deferredKeys.empty()) {
        WritePrivateProfileStringA(section, key, value.c_str(), File());
        return;
    }
    std::vector<KeptWrite> one{{section, key, value}};
    WriteWithDeferred(one);
}

void DeferExchangeKey(const char* section, const char* key, const std::string& value) {
    if (t_batch.depth > 0) {
        Keep(t_batch.kept, section, key, value);
        return;
    }
    Keep(Job().deferredKeys, section, key, value);
}

ExchangeBatch::ExchangeBatch() { ++t_batch.depth; }

ExchangeBatch::~ExchangeBatch() {
    // Only the outermost batch writes; an inner one leaves its keys in the same list.
    if (--t_batch.depth == 0) FlushExchangeFile();
}

// The depth is untouched, so after a flush in mid-batch further writes are kept again.
void FlushExchangeFile() { WriteWithDeferred(t_batch.kept); }

void WriteExchangeNumber(const char* section, const char* key, unsigned long value) {
    WriteExchangeKey(section, key, std::to_string(value));
}

std::string ReadExchangeKey(const char* section, const char* key, const char* defaultValue, DWORD size) {
    // Cut to size - 1 characters to match a buffer with a terminator; the test for 0 keeps the
    // subtraction from wrapping.
    if (const KeptWrite* w = Pending(section, key)) return w->value.substr(0, size > 0 ? size - 1 : 0);
    std::vector<char> text(size, '\0');
    const DWORD n = GetPrivateProfileStringA(section, key, defaultValue, text.data(), size, File());
    return std::string(text.data(), n);
}

int ReadExchangeInt(const char* section, const char* key, int defaultValue) {
    // As GetPrivateProfileIntA reads the value: its leading decimal number.
    if (const KeptWrite* w = Pending(section, key))
        return w->value.empty() ? defaultValue : static_cast<int>(std::strtol(w->value.c_str(), nullptr, 10));
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, File()));
}

std::string PrinterNameHexNt(std::u16string_view name) {
    std::string out;
    char unit[8];
    for (char16_t c : name) {
        // Room for this unit (5) and the closing mark (4): 408 units make 2040 characters, 2044
        // with the mark, and a 409th is refused.
        if (out.size() + 5 + 4 > kHexFormLimit) break;
        std::snprintf(unit, sizeof unit, "%04X-", static_cast<unsigned>(c));
        out += unit;
    }
    return out + "0000";
}

std::string PrinterNameHex9x(std::string_view name) {
    std::string out;
    char unit[8];
    for (char c : name) {
        if (out.size() + 3 + 2 > kHexFormLimit) break;
        // Without the cast to unsigned char, a byte such as 0xE4 could be sign-extended and print
        // as FFFFFFE4.
        std::snprintf(unit, sizeof unit, "%02X-", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += unit;
    }
    return out + "00";
}

std::string DocumentNameHex(std::u16string_view name) {
    std::string out;
    char unit[8];
    for (char16_t c : name) {
        const int n = std::snprintf(unit, sizeof unit, "%X-", static_cast<unsigned>(c));
        // A form takes 2 to 5 characters (0x41 gives 41-, 0x20AC gives 20AC-), so it is measured
        // after formatting.
        if (out.size() + static_cast<std::size_t>(n) > kHexFormLimit) break;
        out += unit;
    }
    return out;
}

DWORD BumpStatusStrCount() { return Bump("StatusStrCnt", kStatusStrWrap); }
DWORD BumpErrStatusStrCount() { return Bump("ErrStatusStrCnt", kErrStatusStrWrap); }

void WritePrinterStatus(DWORD state, DWORD value) {
    const ExchangeBatch batch;
    const char* section = statuslink::kPrinterStatusSection;
    WriteExchangeNumber(section, "CurrentPrinterStatus", state);
    WriteExchangeNumber(section, "ValueCode", value);
    // Raised before it is written, so the first status after a job start, which zeroes the
    // counter, carries 1.
    WriteExchangeNumber(section, "LM2SMStatusCnt", ++Job().statusCounter);
    WriteExchangeNumber(section, "ErrorPageNo", 0);
}

}  // namespace langmon
