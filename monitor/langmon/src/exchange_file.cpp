#include "exchange_file.h"

#include <cstdio>
#include <vector>

#include "job_state.h"
#include "status_link.h"
#include "win/profile.h"

namespace langmon {

namespace {

const char* File() { return Job().exchangeFile.c_str(); }

// The wrapping counter of a [Job Information] key.
DWORD Bump(const char* key, DWORD wrap) {
    const DWORD previous = static_cast<DWORD>(ReadExchangeInt(statuslink::kJobSection, key, 0));
    const DWORD next = previous >= wrap ? 1 : previous + 1;
    WriteExchangeNumber(statuslink::kJobSection, key, next);
    return next;
}

}  // namespace

void WriteExchangeKey(const char* section, const char* key, const std::string& value) {
    WritePrivateProfileStringA(section, key, value.c_str(), File());
}

void WriteExchangeNumber(const char* section, const char* key, unsigned long value) {
    WriteExchangeKey(section, key, std::to_string(value));
}

std::string ReadExchangeKey(const char* section, const char* key, const char* defaultValue, DWORD size) {
    std::vector<char> text(size, '\0');
    const DWORD n = GetPrivateProfileStringA(section, key, defaultValue, text.data(), size, File());
    return std::string(text.data(), n);
}

int ReadExchangeInt(const char* section, const char* key, int defaultValue) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, File()));
}

std::string PrinterNameHexNt(std::u16string_view name) {
    std::string out;
    char unit[8];
    for (char16_t c : name) {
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
        if (out.size() + static_cast<std::size_t>(n) > kHexFormLimit) break;
        out += unit;
    }
    return out;
}

DWORD BumpStatusStrCount() { return Bump("StatusStrCnt", kStatusStrWrap); }
DWORD BumpErrStatusStrCount() { return Bump("ErrStatusStrCnt", kErrStatusStrWrap); }

void WritePrinterStatus(DWORD state, DWORD value) {
    const char* section = statuslink::kPrinterStatusSection;
    WriteExchangeNumber(section, "CurrentPrinterStatus", state);
    WriteExchangeNumber(section, "ValueCode", value);
    WriteExchangeNumber(section, "LM2SMStatusCnt", ++Job().statusCounter);
    WriteExchangeNumber(section, "ErrorPageNo", 0);
}

}  // namespace langmon
