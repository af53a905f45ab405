// Internal: the buffer rules of the Windows text queries.
#pragma once

#include <cstring>
#include <string_view>

#include "win/types.h"

namespace plat {

// Directory queries: the length without the NUL when the text fits in `size`
// units with its NUL, otherwise the size needed with the NUL (buffer untouched).
template <class Char>
DWORD CopyOrNeeded(std::basic_string_view<Char> text, Char* buffer, DWORD size) {
    DWORD length = static_cast<DWORD>(text.size());
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, text.data(), text.size() * sizeof(Char));
    buffer[length] = Char{};
    return length;
}

}  // namespace plat
