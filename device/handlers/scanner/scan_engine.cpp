// The scan engine's commands and the lamp state read. A scan runs SET WINDOW, RESERVE UNIT, SCAN,
// image READs of whole lines and RELEASE UNIT; a feeder SCAN takes a sheet
// (the feeder state's) and fails when there is none; a jam fails the chosen
// image READ.
#include "scan_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "mfpsim/device.h"
#include "mfpsim/handlers.h"
#include "feeder_state.h"
#include "lamp_state.h"
#include "scanner_identity.h"
#include "scan_test_image.h"
#include "text_util.h"

namespace mfpsim::scanner {
namespace {

// Header and descriptor together make the 70 bytes of kWindowDataLength, the one length SetWindow
// accepts.
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kDescriptorLength = 62;

// Returns 32 bits so that Big32 can shift the upper half by 16 without losing it.
std::uint32_t Big16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Big32(const std::uint8_t* p) { return (Big16(p) << 16) | Big16(p + 2); }

// Sense data the engine reports.
constexpr Sense kSenseBadField{kSenseIllegalRequest, 0x24, 0};
constexpr Sense kSenseBadLength{kSenseIllegalRequest, 0x1A, 0};
// Answers a SCAN with no accepted window and an image READ while no scan runs.
constexpr Sense kSenseSequence{kSenseIllegalRequest, 0x2C, 0};
constexpr Sense kSenseJam{0x03, 0x80, 0x01};
constexpr Sense kSenseNoPaper{0x03, 0x80, 0x03};

// Each pixel is turned into a position on the sheet, so a spot keeps its grey at any resolution:
// with 1200 units to the inch, pixel 3 at 300 dpi lies 12 units right of the window's left edge.
void RenderGreyLine(const ScanWindow& w, std::uint32_t y, int side, std::uint32_t sheet, std::uint8_t* out) {
    std::uint32_t pixels = w.Pixels();
    if (w.bitsPerSample == 8) {
        for (std::uint32_t i = 0; i < pixels; ++i) {
            std::uint32_t x = w.left + i * kImageUnitsPerInch / w.xResolution;
            out[i] = TestGrey(x, y, side, sheet);
        }
        return;
    }
    // One-bit (1 = black below the threshold) and four-bit samples.
    std::memset(out, 0, w.bytesPerLine);
    for (std::uint32_t i = 0; i < pixels; ++i) {
        std::uint32_t x = w.left + i * kImageUnitsPerInch / w.xResolution;
        std::uint8_t level = TestGrey(x, y, side, sheet);
        if (w.bitsPerSample == 1) {
            // The leftmost pixel takes the highest bit: pixel 10 sets 0x20 in byte 1. Bits are
            // only ever set, which is why the line is cleared first.
            if (level < 128) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        } else if (w.bitsPerSample == 4) {
            // Even pixels take the upper half of the byte: level 0xB7 gives 0xB0 for pixel 0 and
            // 0x0B for pixel 1.
            out[i / 2] |= static_cast<std::uint8_t>((level >> 4) << (i % 2 == 0 ? 4 : 0));
        }
    }
}

// Writes red, green, blue pixel after pixel. A 12-bit sample takes two bytes, both holding the
// same 8-bit value, so their order does not matter.
void RenderColourLine(const ScanWindow& w, std::uint32_t y, int side, std::uint32_t sheet, std::uint8_t* out) {
    std::uint32_t pixels = w.Pixels();
    std::uint32_t sampleBytes = w.bitsPerSample == 12 ? 2 : 1;
    for (std::uint32_t i = 0; i < pixels; ++i) {
        std::uint32_t x = w.left + i * kImageUnitsPerInch / w.xResolution;
        const Rgb c = TestColour(x, y, side, sheet);
        const std::uint8_t rgb[3] = {c.r, c.g, c.b};
        for (int s = 0; s < 3; ++s)
            for (std::uint32_t b = 0; b < sampleBytes; ++b) *out++ = rgb[s];
    }
}

// Parses into a local window, so a refused SET WINDOW leaves the earlier window in force. The
// failure reaches the host as sense data; the handler ignores the returned bool.
bool SetWindow(ScanEngine& engine, std::span<const std::uint8_t> data, Exchange& x) {
    ScanWindow window;
    if (data.size() != kWindowDataLength) {
        x.CheckCondition(kSenseBadLength);
        return false;
    }
    if (!ParseWindow(data, window)) {
        x.CheckCondition(kSenseBadField);
        return false;
    }
    engine.window = window;
    engine.windowSet = true;
    engine.windowData.assign(data.begin(), data.end());
    return true;
}

// Needs an accepted window, which stays valid for later scans. Both refusals return before any
// scan field changes.
void Scan(Exchange& x) {
    auto& engine = x.State().Part<ScanEngine>();
    if (!engine.windowSet) return x.CheckCondition(kSenseSequence);
    if (engine.window.feeder) {
        auto& feeder = x.State().Part<FeederState>();
        if (!feeder.feederAttached || feeder.sheets == 0) return x.CheckCondition(kSenseNoPaper);
        --feeder.sheets;
        // Counted up before use, so the first sheet is 1 and 0 stays free for the flatbed.
        engine.sheet = ++feeder.scanned;
        x.Note("feeder: sheet taken, " + std::to_string(feeder.sheets) + " left");
    } else {
        engine.sheet = 0;
    }
    // Lines, sides and blocks restart with each SCAN, so a jam number counts READs within one
    // sheet. jamOnBlock itself is not reset here, so it can be set before the scan.
    engine.scanning = true;
    engine.linesSent = 0;
    engine.sideLinesSent[0] = engine.sideLinesSent[1] = 0;
    engine.nextSide = 0;
    engine.blocksRead = 0;
    ++engine.scans;
}

// Sends as many whole lines as fit the transfer length, fewer at the end of the scan. Once all
// lines are sent it sends an empty block; the scan stays open until RELEASE UNIT.
void ReadImage(Exchange& x) {
    auto& engine = x.State().Part<ScanEngine>();
    if (!engine.scanning) return x.CheckCondition(kSenseSequence);
    const ScanWindow& w = engine.window;
    ++engine.blocksRead;
    if (w.feeder) {
        if (engine.jamOnBlock != 0 && engine.blocksRead == engine.jamOnBlock) {
            // The jam happens once. With scanning off, further READs get the sequence error until
            // a new SCAN, which takes another sheet.
            engine.jamOnBlock = 0;
            engine.scanning = false;
            x.Note("feeder: paper jam");
            return x.CheckCondition(kSenseJam);
        }
    }
    // Rounds down to whole lines: 10000 bytes at 2550 a line give 3 lines. ParseWindow refuses a
    // line size of 0, so the division holds.
    std::uint32_t wanted = x.Block().TransferLength() / w.bytesPerLine;
    const bool interleaved = w.duplex && (x.State().Part<ScannerIdentity>().inquiry[94] & 0x10) != 0;
    std::uint32_t first = engine.linesSent, count = std::min(wanted, w.lines - engine.linesSent);
    if (interleaved) {
        const int side = engine.nextSide;
        const std::uint32_t perSide = w.LinesPerSide();
        count = std::min(wanted, perSide - engine.sideLinesSent[side]);
        first = side * perSide + engine.sideLinesSent[side];
        engine.sideLinesSent[side] += count;
        engine.nextSide = 1 - side;
    }
    std::vector<std::uint8_t> data(std::size_t{count} * w.bytesPerLine);
    RenderLines(w, first, count, data.data(), engine.sheet);
    // In an interleaved scan this is just the total of both sides; the side counters choose the
    // lines.
    engine.linesSent += count;
    x.Send(std::move(data));
}

// Ends the scan even when lines are left. The window and a pending jam are kept for the next SCAN.
void Release(Exchange& x) {
    auto& engine = x.State().Part<ScanEngine>();
    engine.reserved = false;
    engine.scanning = false;
    engine.releases.push_back(ReleaseRecord{(x.Block().bytes[5] & 0x01) != 0});
}

// Fills bytes with a pattern of one or two bytes repeated (the last copy
// cut short when it does not fit): the pattern once, then what is filled
// already copied after itself, so that a reference read of many megabytes
// costs a few block copies.
void FillPattern(std::uint8_t* out, std::size_t bytes, std::span<const std::uint8_t> pattern) {
    // Seven bytes of a two-byte pattern grow 2, 4, 7. Each copy starts at a whole number of
    // patterns and never overlaps its source. The pattern must not be empty unless bytes is 0, or
    // the loop would not end.
    std::size_t filled = std::min(bytes, pattern.size());
    std::copy_n(pattern.begin(), filled, out);
    while (filled < bytes) {
        const std::size_t n = std::min(filled, bytes - filled);
        std::memcpy(out + filled, out, n);
        filled += n;
    }
}

// Reference lines for calibration: line 0 holds the outlier, the others the
// level; one-byte samples carry the level's high byte, two-byte samples the
// level low byte first. A byte left over after the last whole sample is 0.
void ReadReference(Exchange& x, std::uint16_t level) {
    // Uses the same format bytes the host can read: 0 and 1 pixels, 2 sample size, 3 line count.
    const auto& cal = x.State().Part<ScanEngine>().calibration;
    std::uint32_t pixels = Big16(cal.format.data());
    std::uint32_t sampleBytes = cal.format[2] == 2 ? 2 : 1;
    std::uint32_t length = x.Block().TransferLength();
    // A line is the format's pixels, in colour mode three samples each; the
    // outlier line is found from the sizes the host asked for.
    std::uint32_t lineCount = cal.format[3];
    std::uint32_t lineBytes = lineCount ? length / lineCount : length;
    // Reached when fewer bytes than lines are asked for; the line size then comes from the format,
    // at least 1.
    if (lineBytes == 0) lineBytes = std::max<std::uint32_t>(pixels * sampleBytes, 1);
    // The outlier is every sample that starts within the first line.
    const std::size_t sampleEnd = std::size_t{length} / sampleBytes * sampleBytes;
    // Rounds up to a whole sample: 15 bytes in 3 lines of two-byte samples give 5 bytes a line, so
    // the outlier takes bytes 0 to 5, the level 6 to 13, and byte 14 stays 0.
    const std::size_t outlierEnd = std::min<std::size_t>(sampleEnd, (std::size_t{lineBytes} + sampleBytes - 1) /
                                                                         sampleBytes * sampleBytes);
    // Level 0x0C00 becomes 0x0C as one byte, or 0x00 0x0C as two. In the one-byte case the second
    // element is filler, which first(sampleBytes) cuts off below.
    auto sample = [&](std::uint16_t v) {
        return sampleBytes == 2 ? std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(v),
                                                              static_cast<std::uint8_t>(v >> 8)}
                                : std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(v >> 8), 0};
    };
    const auto outlier = sample(cal.outlierLevel), body = sample(level);
    // Made at the level where it is one byte (no fill to overwrite).
    std::vector<std::uint8_t> data(length, sampleBytes == 1 ? body[0] : 0);
    FillPattern(data.data(), outlierEnd, std::span(outlier).first(sampleBytes));
    if (sampleBytes == 2) FillPattern(data.data() + outlierEnd, sampleEnd - outlierEnd, body);
    x.Send(std::move(data));
}

// The request waits until a feeder scan reaches that READ: flatbed scans and shorter feeder scans
// leave it pending, and 0 withdraws it.
bool JamCtl(Device& device, const std::vector<std::string>& args, std::string& out) {
    std::optional<std::uint64_t> n;
    if (args.size() == 1) n = ParseNumber(args[0]);
    if (!n || *n > 100000) {
        out = "usage: jam <block>: the image READ of that number in the next feeder scan jams (0: none)";
        return false;
    }
    device.WithState([&](DeviceState& s) { s.Part<ScanEngine>().jamOnBlock = static_cast<std::uint32_t>(*n); });
    out = "ok";
    return true;
}

}  // namespace

// Derived from the line size, not from width. Samples of 12 bits occupy 16, so 2400 bytes of
// 12-bit colour hold 2400 * 8 / 48 = 400 pixels.
std::uint32_t ScanWindow::Pixels() const {
    std::uint32_t bits = bitsPerSample == 12 ? 16 : bitsPerSample;
    if (bits == 0) return 0;
    return bytesPerLine * 8 / (bits * SamplesPerPixel());
}

// Fills the caller's window only on success. Offsets below count from the descriptor, after the 8
// header bytes.
bool ParseWindow(std::span<const std::uint8_t> data, ScanWindow& window) {
    if (data.size() < kHeaderLength + kDescriptorLength) return false;
    if (Big16(data.data() + 6) != kDescriptorLength) return false;
    const std::uint8_t* d = data.data() + kHeaderLength;
    ScanWindow w;
    w.xResolution = static_cast<std::uint16_t>(Big16(d + 2));
    w.yResolution = static_cast<std::uint16_t>(Big16(d + 4));
    w.left = Big32(d + 6);
    w.top = Big32(d + 10);
    w.width = Big32(d + 14);
    w.height = Big32(d + 18);
    w.composition = d[25];
    w.bitsPerSample = d[26];
    w.invert = (d[29] & 0x80) != 0;
    w.feeder = (d[42] & 0x80) != 0;
    w.duplex = (d[57] & 0x10) != 0;
    // The high byte lies apart from the low two: 0x01 at 59 and 0x86A0 at 45 make 0x186A0, 100000
    // bytes.
    w.bytesPerLine = (std::uint32_t{d[59]} << 16) | Big16(d + 45);
    w.lines = (std::uint32_t{d[60]} << 16) | Big16(d + 47);
    bool knownDepth = w.bitsPerSample == 1 || w.bitsPerSample == 4 || w.bitsPerSample == 8 || w.bitsPerSample == 12;
    bool knownComposition = w.composition <= 2 || w.composition == 5;
    // Resolutions and line size are divisors later on, so zeros must stop here.
    if (w.xResolution == 0 || w.yResolution == 0 || !knownDepth || !knownComposition) return false;
    // A line too short for one pixel is refused too: 2 bytes of 8-bit colour give 16 / 24 = 0.
    if (w.bytesPerLine == 0 || w.lines == 0 || w.Pixels() == 0) return false;
    window = w;
    return true;
}

void RenderLines(const ScanWindow& w, std::uint32_t first, std::uint32_t count, std::uint8_t* out, std::uint32_t sheet) {
    std::uint32_t perSide = std::max<std::uint32_t>(w.LinesPerSide(), 1);
    for (std::uint32_t j = first; j < first + count; ++j, out += w.bytesPerLine) {
        int side = w.duplex && j >= perSide ? 1 : 0;
        std::uint32_t y = w.top + (j % perSide) * kImageUnitsPerInch / w.yResolution;
        if (w.composition == 5) RenderColourLine(w, y, side, sheet, out);
        else RenderGreyLine(w, y, side, sheet, out);
        // Works on the packed bytes, so it fits each depth; unused bits at the line's end are
        // flipped as well.
        if (w.invert)
            for (std::uint32_t i = 0; i < w.bytesPerLine; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
    }
}

}  // namespace mfpsim::scanner

// Handlers hold no state of their own: each gets its part from the device state, which tests and
// the ctl command reach too.
MFPSIM_HANDLERS(ScanEngineHandlers) {
    using namespace mfpsim;
    using namespace mfpsim::scanner;
    handlers.OnCommand(kOpSetWindow, DataPhase::Out, [](Exchange& x) {
        SetWindow(x.State().Part<ScanEngine>(), x.DataOut(), x);
    });
    handlers.OnCommand(kOpReserveUnit, DataPhase::None,
                       [](Exchange& x) { x.State().Part<ScanEngine>().reserved = true; });
    handlers.OnCommand(kOpScan, DataPhase::None, &Scan);
    handlers.OnCommand(kOpReleaseUnit, DataPhase::None, &Release);
    handlers.OnRead(0x00, &ReadImage);
    // The lamp state: 0 off, 2 warming up, 1 ready.
    handlers.OnRead(kDataLamp, [](Exchange& x) {
        const LampState& lamp = x.State().Part<LampState>();
        x.Send({static_cast<std::uint8_t>(!lamp.on ? 0 : lamp.Ready() ? 1 : 2)});
    });
    // A later write with the same qualifier replaces the whole table; the length is not checked.
    handlers.OnWrite(kDataToneTable, [](Exchange& x) {
        auto data = x.DataOut();
        x.State().Part<ScanEngine>().toneTables[x.Block().Qualifier()].assign(data.begin(), data.end());
    });
    handlers.OnWrite(kDataShadingTable, [](Exchange& x) {
        auto data = x.DataOut();
        x.State().Part<ScanEngine>().shadingTables[x.Block().Qualifier()].assign(data.begin(), data.end());
    });
    handlers.OnRead(kDataCalibrationFormat,
                    [](Exchange& x) { x.Send(x.State().Part<ScanEngine>().calibration.format); });
    handlers.OnRead(kDataDark,
                    [](Exchange& x) { ReadReference(x, x.State().Part<ScanEngine>().calibration.darkLevel); });
    handlers.OnRead(kDataWhiteGrey,
                    [](Exchange& x) { ReadReference(x, x.State().Part<ScanEngine>().calibration.whiteLevel); });
    // Grey and colour white share one level; the host's transfer length sets how much is sent.
    handlers.OnRead(kDataWhiteColour,
                    [](Exchange& x) { ReadReference(x, x.State().Part<ScanEngine>().calibration.whiteLevel); });
    // A plain strip at one level, without an outlier line; it needs no running scan.
    handlers.OnRead(kDataBackground, [](Exchange& x) {
        std::vector<std::uint8_t> data(x.Block().TransferLength(), x.State().Part<ScanEngine>().backgroundLevel);
        x.Send(std::move(data));
    });
    handlers.OnCtl("jam", "jam <block>: the image READ of that number in the next feeder scan jams", &JamCtl);
}
