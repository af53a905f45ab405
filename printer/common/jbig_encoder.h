// JBIG (ITU-T T.82) encoder for the printer stream's raster.
//
// One call codes one block of 1-bit raster lines as one stripe: the
// arithmetic code of its lines (three-line template, typical prediction)
// followed by the SDNORM marker. The blocks of a page form one image; the
// coder's probability states, the typical-prediction flag and the last two
// lines carry over from one call to the next, so a decoder reads the calls'
// output back to back as the stripes of one image. No bi-level image header is
// written: the printer stream carries those parameters itself.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace printer {

// Limits of the arguments.
inline constexpr std::uint32_t kJbigMaxBytesPerLine = 3844;  // 30752 pixels
inline constexpr std::uint32_t kJbigMaxAtOffset = 16;

// The answer to arguments outside the encoder's limits: nothing written, the
// kept state unchanged. It is negative like "output too small" but is not a
// size: a caller must treat it as a failed block and never grow its buffer
// and retry on it.
inline constexpr std::int32_t kJbigRefused = INT32_MIN;

// Template selection: 1 is the two-line template, which this encoder does not
// provide (refused); every other value selects the three-line template.
inline constexpr std::uint32_t kJbigTwoLineTemplate = 1;
// The template value the printer libraries pass: the three-line template.
inline constexpr std::uint32_t kJbigThreeLineTemplate = 0;

// AT modes: 0 places the adaptive pixel by tx; 1 lets the encoder choose,
// and this encoder always chooses the nominal position (no ATMOVE).
inline constexpr std::uint32_t kJbigAtFixed = 0;
inline constexpr std::uint32_t kJbigAtAuto = 1;
// The AT offset tx the printer libraries fix the adaptive pixel at (the
// printer stream's ATMOVE value).
inline constexpr std::uint32_t kJbigPrinterAtOffset = 8;

// The coder and the state it keeps between calls. Not thread-safe; JbigEncode
// below serialises the process-wide instance.
class JbigEncoder {
public:
    JbigEncoder();

    // Codes the source's whole lines (sourceLength / bytesPerLine of them; a
    // remainder is ignored) into output.
    //  - bytesPerLine: a multiple of 4, 4 to kJbigMaxBytesPerLine; every bit
    //    of a line is coded, most significant bit leftmost, 1 = foreground.
    //  - continueImage 0 starts a new image; non-zero continues the image of
    //    the previous successful call, which must have had the same
    //    bytesPerLine.
    //  - atMode kJbigAtFixed with tx 1..16 moves the adaptive pixel to
    //    (x - tx, y) and a new image then starts with the 8-byte ATMOVE
    //    segment FF 06 00 00 00 00 tx 00; tx 0 keeps the nominal template.
    // Result: the number of bytes of the call's output (marker, code and FF 02
    // together), never below 2. When that exceeds outputSize, the negative of
    // that number: nothing was written at or past outputSize and the kept
    // state is exactly as before the call, so the same call can be repeated
    // with a larger buffer and gives the bytes a first try would have given.
    // kJbigRefused for arguments outside the limits (also a continuation
    // without an image, or with another bytesPerLine than its image).
    std::int32_t Encode(const std::uint8_t* source, std::uint8_t* output, std::uint32_t sourceLength,
                        std::uint32_t outputSize, std::uint32_t bytesPerLine, std::uint32_t continueImage,
                        std::uint32_t templateKind, std::uint32_t atMode, std::uint32_t tx);

    // Turns the run shortcut off or on (on by default). The
    // output is the same either way; tests and benchmarks use it to show so.
    void SetRunShortcut(bool on) { runShortcut_ = on; }

private:
    using ContextStates = std::array<std::uint32_t, 1024>;

    ContextStates contexts_;                                  // kept between calls
    ContextStates work_;                                      // the call's working copy, kept on success
    std::array<std::uint8_t, kJbigMaxBytesPerLine> older_{};  // line y-2 after the last call
    std::array<std::uint8_t, kJbigMaxBytesPerLine> newer_{};  // line y-1 after the last call
    std::uint32_t previousLntp_ = 1;
    std::uint32_t atOffset_ = 0;
    std::uint32_t imageBytesPerLine_ = 0;  // 0: no image started
    bool runShortcut_ = true;
};

// The process-wide encoder behind the printer stream (one image at a time),
// with the arguments of JbigEncoder::Encode. Calls are serialised.
std::int32_t JbigEncode(const std::uint8_t* source, std::uint8_t* output, std::uint32_t sourceLength,
                        std::uint32_t outputSize, std::uint32_t bytesPerLine, std::uint32_t continueImage,
                        std::uint32_t templateKind, std::uint32_t atMode, std::uint32_t tx);

// The compression entry of the printer libraries: passes its arguments to
// JbigEncode unchanged. Every caller passes kJbigThreeLineTemplate,
// kJbigAtFixed and kJbigPrinterAtOffset.
std::int32_t MonoCompress(const std::uint8_t* source, std::uint8_t* output, std::uint32_t sourceLength,
                          std::uint32_t outputSize, std::uint32_t bytesPerLine, std::uint32_t continueImage,
                          std::uint32_t templateKind, std::uint32_t atMode, std::uint32_t tx);

// The T.82 probability estimation state of the coder's table.
struct JbigProbabilityState {
    std::uint16_t qe;
    std::uint8_t nextMps;
    std::uint8_t nextLps;
    std::uint8_t switchMps;
};
inline constexpr std::size_t kJbigStateCount = 113;
extern const std::array<JbigProbabilityState, kJbigStateCount> kJbigProbabilityTable;

}  // namespace printer
