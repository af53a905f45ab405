/*
 * Reduces, replicates and thresholds lines of 8-bit samples. Both scalers step through the input
 * in fixed point, with kScaleUnit as one output pixel or line, and divide weighted sums by their
 * total weight. ScaleLineHorizontal finishes a line in one call, while LineScaler carries its sums
 * from one Feed to the next and needs a successful Init first.
 */
#include "image_scalers.h"

#include <algorithm>
#include <cstring>

namespace rt552c {

void ScaleLineHorizontal(BYTE* out, const BYTE* in, DWORD spp, DWORD outPixels, DWORD inPixels) {
    if (outPixels == 0 || spp == 0) return;
    if (outPixels == inPixels) {
        std::memcpy(out, in, std::size_t{outPixels} * spp);
        return;
    }
    if (inPixels == 0) {
        std::memset(out, 0, std::size_t{outPixels} * spp);
        return;
    }
    // The advance in output pixels per input pixel: 300 out of 601 gives 300 * 1000000 / 600 =
    // 500000. The single-pixel case keeps the divisor from being 0.
    const std::uint64_t step =
        inPixels > 1 ? static_cast<std::uint64_t>(double(outPixels) * double(kScaleUnit) / double(inPixels - 1))
                     : kScaleUnit;
    std::memcpy(out, in, spp);
    // Per-sample sums; at most 4 samples per pixel (three colours, or the
    // bytes of 16-bit samples handled byte by byte, at most 6: keep 8).
    std::uint64_t acc[8] = {};
    const DWORD samples = std::min<DWORD>(spp, 8);
    std::uint64_t g = step, w = 0;
    DWORD p = spp == 1 ? 0 : 1;
    DWORD left = outPixels - 1;
    BYTE* o = out + spp;
    const DWORD last = inPixels - 1;
    while (left > 0) {
        const BYTE* px = in + std::size_t{std::min(p, last)} * spp;
        if (g < kScaleUnit) {
            for (DWORD s = 0; s < samples; ++s) acc[s] += kScaleUnit * px[s];
            w += kScaleUnit;
        } else {
            g -= kScaleUnit;
            // g is now what this input pixel leaves for the next output pixel. For 2 pixels from
            // 4, step is 666666: the second input pixel brings g to 1333332, leaves 333332 and
            // weighs 666668 here.
            const std::uint64_t part = kScaleUnit - g;
            w += part;
            for (DWORD s = 0; s < samples; ++s) {
                o[s] = static_cast<BYTE>((acc[s] + part * px[s]) / w);
                acc[s] = g * px[s];
            }
            o += spp;
            --left;
            w = g;
        }
        g += step;
        ++p;
    }
}

bool LineScaler::Init(DWORD inLines, DWORD outLines, DWORD samples) {
    Reset();
    if (inLines == 0 || outLines == 0 || outLines > inLines || samples == 0) return false;
    samples_ = samples;
    copy_ = outLines == inLines;
    if (copy_) return true;
    // Equal counts have already returned, so inLines is at least 2 and the divisor is not 0.
    step_ = static_cast<std::uint64_t>(double(outLines) * double(kScaleUnit) / double(inLines - 1));
    // The first Feed brings the phase to exactly kScaleUnit, so the first input line yields an
    // output line at once.
    phase_ = kScaleUnit - std::min(step_, kScaleUnit);
    weight_ = 0;
    accumulator_.assign(samples, 0);
    return true;
}

void LineScaler::Reset() {
    step_ = phase_ = weight_ = 0;
    samples_ = 0;
    copy_ = false;
    accumulator_.clear();
    accumulator_.shrink_to_fit();
}

bool LineScaler::Feed(BYTE* out, const BYTE* in) {
    if (copy_) {
        std::memcpy(out, in, samples_);
        return true;
    }
    phase_ += step_;
    std::uint64_t* acc = accumulator_.data();
    if (phase_ >= kScaleUnit) {
        phase_ -= kScaleUnit;
        // The phase was below kScaleUnit before this step was added, so part is above 0 and so is
        // the divisor below.
        const std::uint64_t part = step_ - phase_;
        weight_ += part;
        for (DWORD s = 0; s < samples_; ++s) {
            out[s] = static_cast<BYTE>((acc[s] + part * in[s]) / weight_);
            acc[s] = phase_ * in[s];
        }
        weight_ = phase_;
        return true;
    }
    for (DWORD s = 0; s < samples_; ++s) acc[s] += kScaleUnit * in[s];
    weight_ += kScaleUnit;
    return false;
}

void ReplicatePixels(BYTE* out, const BYTE* in, DWORD inPixels, DWORD outPixels, DWORD n, DWORD spp, bool grey) {
    if (inPixels == 0 || n == 0) return;
    const DWORD groups = outPixels / n;
    const DWORD shift = grey ? 1 : 0;
    const DWORD last = inPixels - 1;
    BYTE* o = out;
    // The extra round fills the remainder: 10 pixels with n = 4 make two groups of 4 and one of 2.
    for (DWORD j = 0; j <= groups; ++j) {
        const DWORD count = j < groups ? n : outPixels % n;
        const BYTE* px = in + std::size_t{std::min(j + shift, last)} * spp;
        for (DWORD k = 0; k < count; ++k, o += spp) std::memcpy(o, px, spp);
    }
}

void ThresholdLine(BYTE* out, const BYTE* in, BYTE threshold, DWORD pixels) {
    const DWORD bytes = pixels / 8;
    for (DWORD b = 0; b < bytes; ++b, in += 8) {
        unsigned v = 0;
        // With threshold 128, the samples 0, 255, 0, 0 and four of 255 give 0xB0; a sample equal
        // to the threshold gives a 0 bit.
        for (int k = 0; k < 8; ++k) v = (v << 1) | (in[k] < threshold ? 1u : 0u);
        out[b] = static_cast<BYTE>(v);
    }
}

}  // namespace rt552c
