// DoCalibration: reads the calibration format and the device's dark and
// white reference lines, reduces every column to a robust level, and writes
// the dark offsets and the gains back with WRITE 0x82. Every buffer lives
// for one run.
#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "byte_order.h"
#include "calibration_math.h"
#include "model_scanner.h"

namespace rt552c {
namespace {

constexpr BYTE kDataFormat = 0x60;
constexpr BYTE kDataWhiteGrey = 0x61;
constexpr BYTE kDataWhiteColour = 0x62;
constexpr BYTE kDataDark = 0x66;
constexpr BYTE kDataShading = 0x82;
constexpr BYTE kNoCalibration = 3;
constexpr BYTE kFlagPlanes = 0x01;
constexpr BYTE kFlagDark = 0x04;
constexpr BYTE kFlagColour = 0x08;
constexpr BYTE kFlagWhiteOnly = 0x10;

// samples counts the values in one line (three per pixel in colour), and lines counts the readings
// behind each column.
struct Format {
    DWORD pixels, sampleBytes, lines, samples;
    BYTE state, flags;
    WORD whiteTarget[3], darkLimit[3];
    bool colour;
};

Format ReadFormat(const std::array<BYTE, 32>& f, bool colourWindow) {
    Format r{};
    r.pixels = GetBigWord(f.data());
    r.sampleBytes = f[2];
    r.state = f[4];
    r.flags = f[5];
    for (int c = 0; c < 3; ++c) {
        r.whiteTarget[c] = GetBigWord(f.data() + 9 + 2 * c);
        r.darkLimit[c] = GetBigWord(f.data() + 15 + 2 * c);
    }
    r.colour = colourWindow || (r.flags & kFlagColour);
    r.samples = r.colour ? 3 * r.pixels : r.pixels;
    // In colour the line byte is shared among the three channels: 24 becomes 8 lines of 3 x pixels
    // samples.
    r.lines = r.colour ? f[3] / 3 : f[3];
    return r;
}

// Every sample as a 16-bit level: one byte v as v x 256, two bytes low first.
WORD Level(const std::vector<BYTE>& data, std::size_t index, DWORD sampleBytes) {
    // index counts samples, not bytes: a single 0x12 becomes 0x1200, and the pair 34 12 becomes
    // 0x1234.
    if (sampleBytes == 1) return static_cast<WORD>(data[index] << 8);
    return static_cast<WORD>(data[2 * index] | (data[2 * index + 1] << 8));
}

}  // namespace

// Works in a fixed order: format, dark lines, white lines, then offsets and gains. The three
// arguments are ignored; the settings come from the format record and the driver's scan copy.
bool ModelScanner::DoCalibration(BYTE, DWORD, BYTE) {
    if (!Link()) return false;
    std::array<BYTE, 32> raw{};
    DWORD length = raw.size();
    if (KeepLinkResult(Link()->ReadData(kDataFormat, &length, 0, raw.data(), nullptr)) != 1) return false;
    const Format f = ReadFormat(raw, scan_.copy.ImageType == 4);
    // At low resolution only state 1 goes on to calibrate; the other states count as success with
    // nothing written back.
    if (f.state == kNoCalibration || (scan_.lowResolution && f.state != 1)) return true;
    if (f.sampleBytes != 1 && f.sampleBytes != 2) {
        RecordError(kErrDeviceError);
        return false;
    }
    const bool planes = scan_.copy.ImageType == 4;
    const DWORD n = f.samples, p = f.pixels, l = f.lines;
    const std::size_t total = std::size_t{f.sampleBytes} * n * l;
    // Maps a pixel-interleaved position to one plane per channel: with p = 100, e = 7 (pixel 2,
    // channel 1) goes to 2 + 100 = 102. An image type of 4 makes n three times p, so the result
    // stays below n.
    auto place = [&](DWORD e) { return planes ? e / 3 + p * (e % 3) : e; };

    std::vector<BYTE> data;
    std::vector<WORD> column, dark, white, output;
    try {
        data.resize(total);
        column.resize(l);
        // The output table is always taken: the dark offsets go there even
        // when the gains come from the white levels alone.
        output.assign(n, 0);
        white.assign(n, 0);
        if (f.flags & kFlagDark) dark.assign(n, 0);
    } catch (const std::bad_alloc&) {
        RecordError(kErrNoBuffer);
        return false;
    }
    auto readColumns = [&](BYTE type, auto&& use) {
        // The cast loses nothing: the format's fields limit total to 2 x 65535 x 255 = 33422850
        // bytes.
        DWORD bytes = static_cast<DWORD>(total);
        if (KeepLinkResult(Link()->ReadData(type, &bytes, 0, data.data(), nullptr)) != 1) return false;
        for (DWORD e = 0; e < n; ++e) {
            // The column is refilled for every e because TrimmedMean sorts it in place.
            for (DWORD i = 0; i < l; ++i) column[i] = Level(data, std::size_t{i} * n + e, f.sampleBytes);
            use(e, TrimmedMean(column));
        }
        return true;
    };

    // Must finish before the white read, which overwrites the shared data buffer.
    if (f.flags & kFlagDark) {
        bool ok = readColumns(kDataDark, [&](DWORD e, WORD m) {
            // Only the excess over the limit is kept: a darkLimit of 16 gives 4096, so a level of
            // 4196 yields 100.
            const DWORD limit = DWORD{f.darkLimit[e % 3]} * 256;
            // An offset beyond one byte saturates instead of wrapping.
            dark[e] = m > limit ? static_cast<WORD>(std::min<DWORD>(m - limit, 255)) : 0;
        });
        if (!ok) return false;
    }
    bool ok = readColumns(f.colour ? kDataWhiteColour : kDataWhiteGrey,
                          [&](DWORD e, WORD m) { white[e] = m == 0 ? 1 : m; });
    if (!ok) return false;

    // Table entries go out low byte first, unlike the big-endian fields of the format record.
    auto send = [&](WORD qualifier, const WORD* table, DWORD entries) {
        std::vector<BYTE> bytes(std::size_t{entries} * 2);
        for (DWORD i = 0; i < entries; ++i) {
            bytes[2 * i] = static_cast<BYTE>(table[i]);
            bytes[2 * i + 1] = static_cast<BYTE>(table[i] >> 8);
        }
        return KeepLinkResult(Link()->WriteData(kDataShading, qualifier, entries * 2, bytes.data())) == 1;
    };
    const bool threePlanes = f.colour && (f.flags & kFlagPlanes);

    if (f.flags & kFlagDark) {
        for (DWORD e = 0; e < n; ++e) {
            white[e] = static_cast<WORD>(white[e] - dark[e]);
            if (white[e] == 0) white[e] = 1;
            output[place(e)] = dark[e];
        }
        // The offsets have to be sent now, because the gain loop below reuses output. Their plane
        // qualifiers are 3 to 5, those of the gains 0 to 2.
        if (threePlanes) {
            for (WORD c = 0; c < 3; ++c) send(static_cast<WORD>(3 + c), output.data() + std::size_t{p} * c, p);
        } else {
            send(5, output.data(), p);
        }
    }

    // This fallback is used when a colour format gives 0 as its first white target; grey replaces
    // it with its own target.
    std::uint64_t target = AbilityExCopy().Value126 ? AbilityExCopy().Value126 : 4095;
    bool last;
    if (f.flags & kFlagWhiteOnly) {
        // Gains replace the white levels in place and keep their order; the whole table goes out
        // in one transfer.
        for (DWORD e = 0; e < n; ++e) white[e] = WhiteOnlyGain(std::uint64_t{f.whiteTarget[e % 3]} * 256, white[e]);
        last = send(f.colour ? 18 : 17, white.data(), n);
    } else {
        for (DWORD e = 0; e < n; ++e) {
            if (f.colour) {
                if (f.whiteTarget[0] != 0) target = std::uint64_t{f.whiteTarget[e % 3]} * 256;
            } else {
                target = std::uint64_t{f.whiteTarget[0]} * 256;
            }
            // A target of 51200 and a white level of 40000 give 16384 x 51200 / 40000 = 20971.
            output[f.colour ? place(e) : e] = LimitedGain(target, white[e]);
        }
        if (threePlanes) {
            last = true;
            for (WORD c = 0; c < 3; ++c) last = send(c, output.data() + std::size_t{p} * c, p);
        } else {
            last = send(2, output.data(), p);
        }
    }
    return last;
}

}  // namespace rt552c
