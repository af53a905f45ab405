/*
 * Answers two questions about raster bytes, how many dots they hold and what they become when
 * thinned, by table lookup. The 256-entry tables are computed at compile time, so the run-time
 * loops do one lookup per byte. Each byte is treated alone, so a run of dots crossing a byte edge
 * is thinned as two separate runs.
 */
#include "raster_ops.h"

#include <array>

namespace render {

namespace {

constexpr std::array<BYTE, 256> BitCounts() {
    std::array<BYTE, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int n = 0;
        for (int v = i; v != 0; v >>= 1) n += v & 1;
        t[i] = static_cast<BYTE>(n);
    }
    return t;
}
constexpr auto kBitCounts = BitCounts();

constexpr BYTE ThinNibble(BYTE n) {
    switch (n) {
        case 0x6: case 0x7: return 0x4;
        case 0xC: case 0xE: return 0x8;
        case 0xF: return 0x9;
        case 0x3: return 0x3;
        default: return n;
    }
}

// The switch settles whole-byte patterns first; the rules then work on its result.
constexpr BYTE Thin1200(BYTE b) {
    switch (b) {
        case 0x0F: b = 0x09; break;
        case 0x1E: b = 0x12; break;
        case 0x1F: b = 0x11; break;
        case 0x3C: b = 0x24; break;
        case 0x3E: b = 0x22; break;
        case 0x3F: b = 0x30; break;
        case 0x78: b = 0x48; break;
        case 0x7C: b = 0x44; break;
        case 0x7E: b = 0x60; break;
        case 0xEF: b = 0x43; break;
        case 0xF0: b = 0x90; break;
        case 0xF8: b = 0x88; break;
        case 0xFC: b = 0xC0; break;
        case 0xFE: b = 0xC2; break;
        case 0xFF: b = 0xC3; break;
        default: break;
    }
    struct Rule {
        BYTE all;
        BYTE clear;
    };
    // The rules run in order, each seeing what the previous one left. For example 0xE7 loses 0x60
    // by the first rule and becomes 0x87, then loses 0x03 by the fourth and ends as 0x84.
    constexpr Rule kRules[] = {{0xE0, 0x60}, {0x70, 0x30}, {0x0E, 0x06}, {0x07, 0x03}, {0x28, 0x10}, {0x1C, 0x08}};
    for (const Rule& r : kRules)
        if ((b & r.all) == r.all) b = static_cast<BYTE>(b & ~r.clear);
    return b;
}

template <class F>
constexpr std::array<BYTE, 256> Table(F f) {
    std::array<BYTE, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = f(static_cast<BYTE>(i));
    return t;
}

constexpr auto kThin600 =
    Table([](BYTE b) { return static_cast<BYTE>((ThinNibble(b >> 4) << 4) | ThinNibble(b & 0xF)); });
constexpr auto kThin1200 = Table(Thin1200);

}  // namespace

DWORD CountDots(const BYTE* bytes, size_t count) {
    DWORD n = 0;
    for (size_t i = 0; i < count; ++i) n += kBitCounts[bytes[i]];
    return n;
}

void TonerSaveThin(BYTE* bytes, size_t count, int resolutionCode) {
    const auto& table = resolutionCode == 4 ? kThin1200 : kThin600;
    for (size_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

}  // namespace render
