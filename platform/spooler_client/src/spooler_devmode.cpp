#include "spooler_client/spooler_devmode.h"

#include <algorithm>
#include <cstring>

#include "win/codepage.h"

namespace plat::spool {

namespace {

// Both forms share the fields between the two names and those after the
// form name; only the names differ in width (32 bytes or 32 UTF-16 units).
constexpr size_t kNameUnits = 32;
constexpr size_t kNarrowSizeAt = 36, kWideSizeAt = 68;
constexpr size_t kNarrowFormAt = 70, kWideFormAt = 102;
constexpr size_t kNarrowTailAt = 102, kWideTailAt = 166;
constexpr size_t kWidthGap = kWideSizeAt - kNarrowSizeAt;

size_t U16(const std::string& b, size_t at) {
    return size_t(static_cast<unsigned char>(b[at])) | size_t(static_cast<unsigned char>(b[at + 1])) << 8;
}
void PutU16(std::string& b, size_t at, size_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// dmSize and dmDriverExtra when the bytes hold the whole record, else false.
bool Sizes(const std::string& record, size_t sizeAt, size_t& size, size_t& extra) {
    if (record.size() < sizeAt + 4) return false;
    size = U16(record, sizeAt);
    extra = U16(record, sizeAt + 2);
    return size >= sizeAt + 4 && record.size() >= size + extra;
}

std::u16string WideName(const std::string& record, size_t at, size_t size) {
    if (at >= size) return {};
    std::string narrow(record.data() + at, std::min(kNameUnits, size - at));
    narrow.resize(std::strlen(narrow.c_str()));
    return AnsiToWide(narrow);
}

std::string NarrowName(const std::string& record, size_t at, size_t size) {
    std::u16string wide;
    for (size_t i = 0; i < kNameUnits && at + 2 * i + 1 < size; ++i) {
        const char16_t c = char16_t(U16(record, at + 2 * i));
        if (c == 0) break;
        wide.push_back(c);
    }
    return WideToAnsi(wide);
}

// Copies a name into its field, cut so that it ends in a terminator (a
// double-byte character is not split).
void PutNarrowName(std::string& out, size_t at, const std::string& name) {
    size_t n = 0;
    while (n < name.size()) {
        const size_t step = IsDBCSLeadByte(static_cast<unsigned char>(name[n])) ? 2 : 1;
        if (n + step > kNameUnits - 1) break;
        n += step;
    }
    std::memcpy(out.data() + at, name.data(), std::min(n, name.size()));
}

void PutWideName(std::string& out, size_t at, const std::u16string& name) {
    const size_t n = std::min(name.size(), kNameUnits - 1);
    for (size_t i = 0; i < n; ++i) PutU16(out, at + 2 * i, name[i]);
}

}  // namespace

std::string NarrowDevmode(const std::string& wide) {
    size_t size = 0, extra = 0;
    if (!Sizes(wide, kWideSizeAt, size, extra)) return {};
    // Every field but the names keeps its bytes; a record that ends inside
    // the form name loses the part of the name it has.
    const size_t narrowSize = size > kWideTailAt ? size - 2 * kWidthGap : std::min(size - kWidthGap, kNarrowFormAt);
    std::string out(narrowSize + extra, '\0');
    PutNarrowName(out, 0, NarrowName(wide, 0, size));
    std::memcpy(out.data() + kNarrowSizeAt - 4, wide.data() + kWideSizeAt - 4,
                std::min(size, kWideFormAt) - (kWideSizeAt - 4));
    if (size > kWideTailAt) {
        PutNarrowName(out, kNarrowFormAt, NarrowName(wide, kWideFormAt, size));
        std::memcpy(out.data() + kNarrowTailAt, wide.data() + kWideTailAt, size - kWideTailAt);
    }
    PutU16(out, kNarrowSizeAt, narrowSize);
    std::memcpy(out.data() + narrowSize, wide.data() + size, extra);
    return out;
}

std::string WideDevmode(const std::string& narrow) {
    size_t size = 0, extra = 0;
    if (!Sizes(narrow, kNarrowSizeAt, size, extra)) return {};
    const size_t wideSize = size > kNarrowTailAt ? size + 2 * kWidthGap : std::min(size + kWidthGap, kWideFormAt);
    std::string out(wideSize + extra, '\0');
    PutWideName(out, 0, WideName(narrow, 0, size));
    std::memcpy(out.data() + kWideSizeAt - 4, narrow.data() + kNarrowSizeAt - 4,
                std::min(size, kNarrowFormAt) - (kNarrowSizeAt - 4));
    if (size > kNarrowTailAt) {
        PutWideName(out, kWideFormAt, WideName(narrow, kNarrowFormAt, size));
        std::memcpy(out.data() + kWideTailAt, narrow.data() + kNarrowTailAt, size - kNarrowTailAt);
    }
    PutU16(out, kWideSizeAt, wideSize);
    std::memcpy(out.data() + wideSize, narrow.data() + size, extra);
    return out;
}

}  // namespace plat::spool
