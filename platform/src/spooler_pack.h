// Internal: the layout of the spooler's enumeration results, records first
// and their texts behind them in the caller's buffer.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "win/error.h"
#include "win/types.h"

namespace plat::spool {

// Lays out `count` records of type Record, each with the texts that
// texts(i) gives (system code page) and fill(i, record, pointers) stores.
// Sets *needed and *returned; FALSE with ERROR_INSUFFICIENT_BUFFER when the
// buffer cannot hold them all (nothing is written then).
template <typename Record, typename Texts, typename Fill>
BOOL PackRecords(size_t count, Texts texts, Fill fill, LPBYTE buffer, DWORD size, LPDWORD needed,
                 LPDWORD returned) {
    std::vector<std::vector<std::string>> all(count);
    size_t bytes = count * sizeof(Record);
    for (size_t i = 0; i < count; ++i) {
        all[i] = texts(i);
        for (const auto& t : all[i]) bytes += t.size() + 1;
    }
    *returned = 0;
    if (bytes > 0xFFFFFFFFu) {
        *needed = 0;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *needed = static_cast<DWORD>(bytes);
    if (bytes > size || (buffer == nullptr && bytes > 0)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* records = reinterpret_cast<Record*>(buffer);
    char* text = reinterpret_cast<char*>(buffer + count * sizeof(Record));
    for (size_t i = 0; i < count; ++i) {
        std::vector<LPSTR> pointers;
        for (const auto& t : all[i]) {
            std::memcpy(text, t.c_str(), t.size() + 1);
            pointers.push_back(text);
            text += t.size() + 1;
        }
        records[i] = Record{};
        fill(i, records[i], pointers);
    }
    *returned = static_cast<DWORD>(count);
    return TRUE;
}

}  // namespace plat::spool
