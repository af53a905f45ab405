// Internal: the layout of the spooler's enumeration results, records first,
// then each record's byte block (a settings record), then their texts, all
// in the caller's buffer.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "win/codepage.h"
#include "win/error.h"
#include "win/types.h"

namespace plat::spool {

// A text of the service (UTF-8) as a caller's record holds it: in the system
// code page for the A calls, UTF-16 for the W calls.
template <typename Char>
std::basic_string<Char> Out(const std::string& utf8) {
    if constexpr (sizeof(Char) == 1)
        return Utf8ToAnsi(utf8);
    else
        return Utf8ToWide(utf8);
}

// Lays out `count` records of type Record, each with the texts that texts(i)
// gives (std::basic_string<Char>: system code page or UTF-16), the bytes
// that block(i) gives, and fill(i, record, text pointers, block or null)
// stores. Sets *needed and *returned; FALSE with ERROR_INSUFFICIENT_BUFFER
// when the buffer cannot hold them all (nothing is written then).
template <typename Record, typename Char, typename Texts, typename Block, typename Fill>
BOOL PackRecordsWith(size_t count, Texts texts, Block block, Fill fill, LPBYTE buffer, DWORD size, LPDWORD needed,
                     LPDWORD returned) {
    std::vector<std::vector<std::basic_string<Char>>> all(count);
    std::vector<std::string> blocks(count);
    auto align = [](size_t n) { return (n + 7) & ~size_t{7}; };
    size_t bytes = align(count * sizeof(Record));
    for (size_t i = 0; i < count; ++i) {
        blocks[i] = block(i);
        bytes += align(blocks[i].size());
    }
    for (size_t i = 0; i < count; ++i) {
        all[i] = texts(i);
        for (const auto& t : all[i]) bytes += (t.size() + 1) * sizeof(Char);
    }
    if (count == 0) bytes = 0;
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
    LPBYTE at = buffer + align(count * sizeof(Record));
    std::vector<LPBYTE> blockAt(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        if (blocks[i].empty()) continue;
        std::memcpy(at, blocks[i].data(), blocks[i].size());
        blockAt[i] = at;
        at += align(blocks[i].size());
    }
    auto* text = reinterpret_cast<Char*>(at);
    for (size_t i = 0; i < count; ++i) {
        std::vector<Char*> pointers;
        for (const auto& t : all[i]) {
            std::memcpy(text, t.c_str(), (t.size() + 1) * sizeof(Char));
            pointers.push_back(text);
            text += t.size() + 1;
        }
        records[i] = Record{};
        fill(i, records[i], pointers, blockAt[i]);
    }
    *returned = static_cast<DWORD>(count);
    return TRUE;
}

// Narrow texts and no byte blocks.
template <typename Record, typename Texts, typename Fill>
BOOL PackRecords(size_t count, Texts texts, Fill fill, LPBYTE buffer, DWORD size, LPDWORD needed,
                 LPDWORD returned) {
    return PackRecordsWith<Record, char>(
        count, texts, [](size_t) { return std::string(); },
        [&](size_t i, Record& r, const std::vector<char*>& t, LPBYTE) { fill(i, r, t); }, buffer, size, needed,
        returned);
}

}  // namespace plat::spool
