// The JBIG encoder and band rotation with any arguments, through the
// compression and rotation exports of the older-system support library.
//
// Input: a sequence of calls. Each starts with a kind byte; an encoder call
// then takes its bytes per line, line count, output size, continue flag,
// template, AT mode and tx, then the raster; a rotation call takes its lines,
// byte columns, strides and direction, then the band. Every buffer is
// allocated at exactly the size the arguments give, so any access past one
// is seen.
//
// Each encoder (the one of this program and the one inside the support
// library) keeps its image from call to call, also from one input to the
// next. Every input therefore starts both with the same image, a new one of
// no lines at 4 bytes per line, so an input does alone what it did in the run.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/band_rotation.h"
#include "common/jbig_encoder.h"
#include "dv47k932.h"
#include "fuzz_input.h"

namespace {

void EncodeCall(fuzz::Input& in) {
    const std::uint8_t bplChoice = in.U8();
    // Mostly valid multiples of 4, sometimes anything (including 0 and odd).
    std::uint32_t bpl = (bplChoice & 0x80) ? in.U16() : 4u * (1u + (bplChoice & 0x3F));
    const std::uint32_t lines = in.U8();
    std::uint32_t outputSize = in.U16();
    const std::uint8_t flags = in.U8();
    const std::uint32_t continueImage = flags & 1;
    const std::uint32_t templateKind = (flags >> 1) & 3;
    const std::uint32_t atMode = (flags >> 3) & 1;
    const std::uint32_t tx = in.U8() & 0x1F;
    const bool legacyExport = (flags & 0x20) != 0;
    const bool retry = (flags & 0x40) != 0;

    // Raster of `lines` lines plus a remainder, each byte from a length-prefixed pattern of the input
    // (repeated when the input runs out, so long lines stay cheap to reach).
    const std::uint64_t wanted = static_cast<std::uint64_t>(bpl) * lines + (flags >> 7);
    if (wanted > (1u << 17)) return;
    auto pattern = in.Piece();
    std::vector<std::uint8_t> source(wanted);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = pattern.empty() ? 0 : pattern[i % pattern.size()];

    for (int attempt = 0; attempt < (retry ? 2 : 1); ++attempt) {
        // Left unfilled: the encoder only writes it.
        const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(outputSize);
        const auto sourceLength = static_cast<std::uint32_t>(source.size());
        std::int32_t result;
        if (legacyExport)
            result = MonoCompress(source.data(), output.get(), sourceLength, outputSize, bpl, continueImage, 0);
        else
            result = printer::JbigEncode(source.data(), output.get(), sourceLength, outputSize, bpl, continueImage,
                                         templateKind, atMode, tx);
        if (result > 0 && static_cast<std::uint32_t>(result) > outputSize) __builtin_trap();
        if (result >= 0 || result == printer::kJbigRefused) break;
        outputSize = static_cast<std::uint32_t>(-static_cast<std::int64_t>(result));  // grow and repeat
        if (outputSize > (1u << 22)) break;
    }
}

void RotateCall(fuzz::Input& in) {
    const std::int32_t lines = in.U8() % 80;
    const std::int32_t byteColumns = in.U8() % 16;
    const std::uint8_t flags = in.U8();
    const std::int32_t direction = (flags & 1) ? 1 : static_cast<std::int8_t>(in.U8());
    if (lines == 0 || byteColumns == 0) {
        // Nothing to turn: the call must not touch either buffer (one byte
        // each, placed where a caller's band would start).
        std::uint8_t source = 0, target = 0;
        printer::RotateBand(&source, &target, 1, 1, lines, byteColumns, direction);
        return;
    }
    // The band as the callers lay it out: rows of sourceStride bytes, output
    // lines of targetStride bytes (one byte per 8 rows, rounded up).
    const std::int32_t sourceStride = byteColumns + (in.U8() & 7);
    const std::int32_t targetStride = (lines + 7) / 8 + (in.U8() & 7);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(sourceStride) * lines);
    auto pattern = in.Piece();
    for (std::size_t i = 0; i < band.size(); ++i) band[i] = pattern.empty() ? 0 : pattern[i % pattern.size()];
    std::vector<std::uint8_t> target(static_cast<std::size_t>(targetStride) * 8 * byteColumns);
    // Direction 1 starts at the last row and walks upwards (the callee
    // negates the stride); any other starts at the first row's last byte
    // column.
    const bool clockwise = direction == 1;
    const std::uint8_t* start = clockwise ? band.data() + static_cast<std::size_t>(sourceStride) * (lines - 1)
                                          : band.data() + (byteColumns - 1);
    if (flags & 2)
        Rotation90_32(start, target.data(), sourceStride, targetStride, lines, byteColumns,
                      direction);
    else
        printer::RotateBand(start, target.data(), sourceStride, targetStride, lines,
                            byteColumns, direction);
}

// Both encoders at the image every input starts with.
void StartEveryInputAlike() {
    std::uint8_t output[32];
    if (MonoCompress(nullptr, output, 0, sizeof output, 4, 0, 0) <= 0 ||
        printer::JbigEncode(nullptr, output, 0, sizeof output, 4, 0, 0, printer::kJbigAtFixed, 0) <= 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartEveryInputAlike();
    fuzz::Input in(data, size);
    for (int call = 0; call < 8 && !in.empty(); ++call) {
        if (in.U8() & 1)
            RotateCall(in);
        else
            EncodeCall(in);
    }
    return 0;
}
