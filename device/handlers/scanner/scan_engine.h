// The simulated scanner's scan engine: SET WINDOW, RESERVE UNIT, SCAN,
// image READs, RELEASE UNIT, the tone and shading tables, the
// calibration data and the background strip. Tests read this state to see
// what the host sent.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace mfpsim::scanner {

inline constexpr std::uint8_t kOpReserveUnit = 0x16;
inline constexpr std::uint8_t kOpReleaseUnit = 0x17;
inline constexpr std::uint8_t kOpScan = 0x1B;
inline constexpr std::uint8_t kOpSetWindow = 0x24;

inline constexpr std::uint8_t kDataToneTable = 0x81;
inline constexpr std::uint8_t kDataShadingTable = 0x82;
inline constexpr std::uint8_t kDataCalibrationFormat = 0x60;
inline constexpr std::uint8_t kDataWhiteGrey = 0x61;
inline constexpr std::uint8_t kDataWhiteColour = 0x62;
inline constexpr std::uint8_t kDataDark = 0x66;
inline constexpr std::uint8_t kDataBackground = 0x9B;

inline constexpr std::size_t kWindowDataLength = 70;

// The fields of a SET WINDOW descriptor the engine uses.
struct ScanWindow {
    std::uint16_t xResolution = 0;
    std::uint16_t yResolution = 0;
    std::uint32_t left = 0, top = 0, width = 0, height = 0;  // 1/1200 inch
    std::uint8_t composition = 0;                            // 0 line art, 1 halftone, 2 grey, 5 colour
    std::uint8_t bitsPerSample = 0;                          // descriptor byte 26
    bool invert = false;
    bool feeder = false;  // byte 42 bit 0x80
    bool duplex = false;  // byte 57 bit 0x10: lines hold the front, then the back
    std::uint32_t bytesPerLine = 0;
    std::uint32_t lines = 0;  // of the whole scan (both sides for duplex)

    std::uint32_t SamplesPerPixel() const { return composition == 5 ? 3 : 1; }
    std::uint32_t Pixels() const;
    std::uint32_t LinesPerSide() const { return duplex ? lines / 2 : lines; }
};

// Reads the 70 bytes SET WINDOW carries; false when they are not a window.
bool ParseWindow(std::span<const std::uint8_t> data, ScanWindow& window);

// Fills count lines of the test image for the window, starting at line
// first of the scan, bytesPerLine each; a feeder sheet's number (0 for the
// flatbed) adds its marks.
void RenderLines(const ScanWindow& window, std::uint32_t first, std::uint32_t count, std::uint8_t* out,
                 std::uint32_t sheet = 0);

// What the device reports for calibration and the levels of its reference
// lines (16-bit levels; one-byte samples carry the high byte). Line 0 of
// each reference read holds the outlier level, which a robust mean drops.
struct CalibrationData {
    std::array<std::uint8_t, 32> format{};
    std::uint16_t darkLevel = 0x0C00;
    std::uint16_t whiteLevel = 0x7800;
    std::uint16_t outlierLevel = 0xFFFF;
};

struct ReleaseRecord {
    bool cancel = false;
};

// Device state part (DeviceState::Part<ScanEngine>()).
struct ScanEngine {
    bool windowSet = false;
    ScanWindow window;
    std::vector<std::uint8_t> windowData;  // the last 70 bytes of SET WINDOW
    bool reserved = false;
    bool scanning = false;
    std::uint32_t linesSent = 0;
    // The number of the feeder sheet being scanned (FeederState::scanned at
    // its SCAN), 0 for the flatbed.
    std::uint32_t sheet = 0;
    // A both-sides scan on a device with the interleaved layout (INQUIRY
    // byte 94 bit 0x10): READs alternate between the front and the back,
    // each side counting its own lines.
    std::uint32_t sideLinesSent[2] = {0, 0};
    int nextSide = 0;
    std::uint32_t blocksRead = 0;
    std::uint32_t scans = 0;
    // When non-zero: the image READ of that number in a feeder scan (1 = the
    // first of a sheet) fails with a paper jam, and the sheet is lost.
    std::uint32_t jamOnBlock = 0;
    std::vector<ReleaseRecord> releases;
    // Tone tables (WRITE 0x81) and shading tables (WRITE 0x82) by qualifier.
    std::map<std::uint16_t, std::vector<std::uint8_t>> toneTables;
    std::map<std::uint16_t, std::vector<std::uint8_t>> shadingTables;
    CalibrationData calibration;
    std::uint8_t backgroundLevel = 200;
};

}  // namespace mfpsim::scanner
