// Values under the machine-wide TWAIN key, with the file c:\temp\twain32.ini
// standing in for the key on machines where it cannot be written. The first
// failed write switches the file on (when the key holds no "SAVEPATH"); from
// then on reads take the file's value.
#pragma once

#include <mutex>
#include <string>

#include "win/types.h"

namespace velto {

enum TwainKind : int { kTwainNumber = 0, kTwainText = 1 };

class TwainValues {
public:
    // kind 0 writes a REG_DWORD from 4 bytes of data, kind 1 a REG_EXPAND_SZ of
    // `length` bytes. 1 when the registry write succeeded, 0 when the fallback
    // is in force.
    int WriteTwainValue(const char* name, const void* data, DWORD length, int kind);
    // kind 1 reads text, kind 0 a 32-bit number into `buffer` (cleared first).
    // 1 when the registry read succeeded; with the fallback file in force its
    // value replaces the buffer.
    int ReadTwainValue(const char* name, void* buffer, DWORD size, int kind);

    bool TwainFileFallback() const;
    std::string TwainFileName() const;

private:
    mutable std::mutex mutex_;
    int fallback_ = 0;
    std::string fileName_;
};

}  // namespace velto
