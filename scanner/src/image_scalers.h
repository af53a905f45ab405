// Host image processing of scanned lines: replication of pixels for a
// substituted resolution, area scaling in both directions with fixed-point
// weights, and the 8-bit to 1-bit threshold of line art. All work on 8-bit
// samples, one per byte; a pixel is one sample (grey) or several
// consecutive ones (colour). Nothing here allocates per line.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

namespace rt552c {

inline constexpr std::uint64_t kScaleUnit = 1000000;

// Scales one line of inPixels pixels down to outPixels pixels. Equal counts
// copy the line. Grey walks from input pixel 0, colour from input pixel 1;
// output pixel 0 is input pixel 0. Sums are 64-bit, so any reduction is
// exact; the walk never reads past the input line (pixels it would need
// beyond it repeat the last one).
void ScaleLineHorizontal(BYTE* out, const BYTE* in, DWORD samplesPerPixel, DWORD outPixels, DWORD inPixels);

// The vertical area scaler: fed one input line at a time, it writes an
// output line whenever the input has covered one.
class LineScaler {
public:
    // False when inLines is below outLines, or either count or samples is
    // 0. Equal counts pass every line through.
    bool Init(DWORD inLines, DWORD outLines, DWORD samples);
    void Reset();
    bool Ready() const { return samples_ != 0; }
    // True when an output line was written to out.
    bool Feed(BYTE* out, const BYTE* in);
    DWORD Step() const { return static_cast<DWORD>(step_); }

private:
    std::uint64_t step_ = 0;
    std::uint64_t phase_ = 0;
    std::uint64_t weight_ = 0;
    DWORD samples_ = 0;
    bool copy_ = false;
    std::vector<std::uint64_t> accumulator_;
};

// Replicates one device line at the window resolution into one line of
// outPixels pixels at the replication resolution, each input pixel n times.
// Grey lines take input pixel j + 1 for output group j (the device's first
// pixel is dropped), colour lines input pixel j; pixels past the input line
// repeat its last pixel.
void ReplicatePixels(BYTE* out, const BYTE* in, DWORD inPixels, DWORD outPixels, DWORD n, DWORD samplesPerPixel,
                     bool grey);

// 8-bit samples to 1-bit: a sample below the threshold is a 1 bit (black),
// the first sample in the most significant bit; pixels / 8 bytes are
// written, pixels past the last whole byte are dropped.
void ThresholdLine(BYTE* out, const BYTE* in, BYTE threshold, DWORD pixels);

}  // namespace rt552c
