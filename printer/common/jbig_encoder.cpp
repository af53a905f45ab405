// T.82 arithmetic coder with the three-line template and typical prediction.
//
// Speed comes from three things, none of which changes an output byte:
//  - the context rows are 64-bit bit windows around each 32-pixel word of the
//    line, so a pixel's 10-bit context is a few shifts and masks;
//  - renormalisation after an LPS shifts by the leading-zero count of A in one
//    step instead of bit by bit;
//  - a run of pixels whose pixels and context pixels are all background (or
//    all foreground) is coded in one subtraction when none of its MPS codings
//    would renormalise;
//  - a line that follows one with many LPSs is coded without a branch on each
//    pixel's value, which a processor cannot predict there.
#include "common/jbig_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>

namespace printer {

namespace {

constexpr JbigProbabilityState kRows[] = {
#include "t82_states.inc"
};
static_assert(std::size(kRows) == kJbigStateCount, "the T.82 table has 113 states");

constexpr std::array<JbigProbabilityState, kJbigStateCount> MakeTable() {
    std::array<JbigProbabilityState, kJbigStateCount> t{};
    for (std::size_t i = 0; i < kJbigStateCount; ++i) t[i] = kRows[i];
    return t;
}

}  // namespace

constinit const std::array<JbigProbabilityState, kJbigStateCount> kJbigProbabilityTable = MakeTable();

namespace {

// A context state word: T.82 state index in bits 16-23, MPS in bit 15, the
// state's Qe in bits 0-14. Tables below are indexed by bits 15-23 (index * 2
// + MPS) and give the whole next word. Built from kRows, the constant
// itself: the exported table is not usable in constant expressions for every
// compiler.
constexpr std::uint32_t Pack(std::uint32_t index, std::uint32_t mps) {
    return (index << 16) | (mps << 15) | kRows[index].qe;
}
constexpr std::uint32_t kResetState = Pack(0, 0);
static_assert(kResetState == 0x00005A1D);

using Transitions = std::array<std::uint32_t, 2 * kJbigStateCount>;

constexpr Transitions MakeMpsTransitions() {
    Transitions t{};
    for (std::uint32_t i = 0; i < kJbigStateCount; ++i)
        for (std::uint32_t mps = 0; mps < 2; ++mps) t[i * 2 + mps] = Pack(kRows[i].nextMps, mps);
    return t;
}
constexpr Transitions MakeLpsTransitions() {
    Transitions t{};
    for (std::uint32_t i = 0; i < kJbigStateCount; ++i)
        for (std::uint32_t mps = 0; mps < 2; ++mps)
            t[i * 2 + mps] = Pack(kRows[i].nextLps, kRows[i].switchMps ? 1 - mps : mps);
    return t;
}
constexpr Transitions kAfterMps = MakeMpsTransitions();
constexpr Transitions kAfterLps = MakeLpsTransitions();
// Both, LPS first: kAfter[isMps][index * 2 + mps].
constexpr std::array<Transitions, 2> kAfter = {kAfterLps, kAfterMps};

constexpr std::uint32_t kTypicalContext = 0x0E5;

// The call's output: bounded by the buffer's size, counting what does not
// fit. Code bytes of value 0 are held back until a non-zero byte follows, so
// the code's trailing zeros are never written.
class Output {
public:
    Output(std::uint8_t* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    void Raw(std::uint8_t b) {
        if (pos_ < size_) buffer_[pos_] = b;
        ++pos_;
    }

    // One code byte, with a stuffed 0x00 after 0xFF.
    void Code(std::uint8_t b) {
        if (b == 0) {
            ++heldZeros_;
            return;
        }
        for (; heldZeros_ > 0; --heldZeros_) Raw(0);
        Raw(b);
        lastWasFF_ = (b == 0xFF);
        if (lastWasFF_) ++heldZeros_;
    }

    // Ends the code: drops its trailing zeros, keeping the stuffed 0x00 after
    // a final 0xFF.
    void EndCode() {
        heldZeros_ = 0;
        if (lastWasFF_) Raw(0);
    }

    std::size_t Count() const { return pos_; }

private:
    std::uint8_t* buffer_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t heldZeros_ = 0;
    bool lastWasFF_ = false;
};

// BYTEOUT's buffered byte and stacked 0xFF count.
class ByteStage {
public:
    explicit ByteStage(Output& out) : out_(out) {}

    // Takes the byte above bit 19 of C; returns C with it removed.
    std::uint32_t Out(std::uint32_t c) {
        const std::uint32_t temp = c >> 19;
        if (temp > 0xFF) {
            if (buffer_ >= 0) out_.Code(static_cast<std::uint8_t>(buffer_ + 1));
            for (; stacked_ > 0; --stacked_) out_.Code(0x00);
            buffer_ = static_cast<int>(temp & 0xFF);
        } else if (temp == 0xFF) {
            ++stacked_;
        } else {
            if (buffer_ >= 0) out_.Code(static_cast<std::uint8_t>(buffer_));
            for (; stacked_ > 0; --stacked_) out_.Code(0xFF);
            buffer_ = static_cast<int>(temp);
        }
        return c & 0x7FFFF;
    }

    void Flush(std::uint32_t a, std::uint32_t c, int ct) {
        const std::uint32_t t = (a - 1 + c) & 0xFFFF0000u;
        c = (t < c) ? t + 0x8000 : t;
        c <<= ct;
        if (c & 0xF8000000u) {
            if (buffer_ >= 0) out_.Code(static_cast<std::uint8_t>(buffer_ + 1));
            for (; stacked_ > 0; --stacked_) out_.Code(0x00);
        } else {
            if (buffer_ >= 0) out_.Code(static_cast<std::uint8_t>(buffer_));
            for (; stacked_ > 0; --stacked_) out_.Code(0xFF);
        }
        if (c & 0x7FFF800u) {
            out_.Code(static_cast<std::uint8_t>(c >> 19));
            if (c & 0x7F800u) out_.Code(static_cast<std::uint8_t>(c >> 11));
        }
        out_.EndCode();
    }

private:
    Output& out_;
    int buffer_ = -1;  // no byte buffered yet
    std::uint32_t stacked_ = 0;
};

// The coder registers of one stripe.
struct Coder {
    std::uint32_t a = 0x10000;
    std::uint32_t c = 0;
    int ct = 11;
    ByteStage* bytes;
    std::uint32_t* states;
    std::uint32_t lps = 0;  // LPS codings, to choose the coding style of the next line

    [[gnu::always_inline]] inline void Encode(std::uint32_t ctx, std::uint32_t pix) {
        const std::uint32_t s = states[ctx];
        const std::uint32_t qe = s & 0x7FFF;
        a -= qe;
        if (pix == ((s >> 15) & 1)) {
            if (a >= 0x8000) return;
            if (a < qe) {
                c += a;
                a = qe;
            }
            states[ctx] = kAfterMps[s >> 15];
            a <<= 1;
            c <<= 1;
            if (--ct == 0) {
                c = bytes->Out(c);
                ct = 8;
            }
        } else {
            if (a >= qe) {
                c += a;
                a = qe;
            }
            states[ctx] = kAfterLps[s >> 15];
            ++lps;
            Renormalise();
        }
    }

    // The same coding without a branch on the pixel's value, for pixels that
    // are hard to predict: the interval exchange, A, C and the next state
    // are selected arithmetically.
    [[gnu::always_inline]] inline void EncodeFlat(std::uint32_t ctx, std::uint32_t pix) {
        const std::uint32_t s = states[ctx];
        const std::uint32_t qe = s & 0x7FFF;
        const std::uint32_t d = a - qe;
        const std::uint32_t isMps = static_cast<std::uint32_t>(pix == ((s >> 15) & 1));
        // C moves up by the reduced A and A becomes Qe: for an MPS when the
        // reduced A is below Qe, for an LPS when it is not.
        const std::uint32_t exchange = static_cast<std::uint32_t>(d >= qe) ^ isMps;
        const std::uint32_t mask = 0u - exchange;
        c += d & mask;
        a = (qe & mask) | (d & ~mask);
        const std::uint32_t keep = isMps & static_cast<std::uint32_t>(d >= 0x8000);
        const std::uint32_t next = kAfter[isMps][s >> 15];
        const std::uint32_t keepMask = 0u - keep;
        states[ctx] = (s & keepMask) | (next & ~keepMask);
        lps += isMps ^ 1;
        Renormalise();
    }

    // Shifts A back to at least 0x8000 in as few steps as bytes allow.
    [[gnu::always_inline]] inline void Renormalise() {
        // A is 1 to 0xFFFF here, so (A << 16) | 1 counts A's leading zeros
        // as a 16-bit value and is never 0.
        int n = __builtin_clz((a << 16) | 1);
        while (n >= ct) [[unlikely]] {
                a <<= ct;
                c <<= ct;
                n -= ct;
                c = bytes->Out(c);
                ct = 8;
            }
        a <<= n;
        c <<= n;
        ct -= n;
    }
};

inline std::uint32_t LoadWord(const std::uint8_t* line, std::uint32_t w) {
    std::uint32_t v;
    std::memcpy(&v, line + 4 * static_cast<std::size_t>(w), 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}

// Window of 64 pixels around word w: bit 63 - k is pixel 32w - 16 + k. So
// pixel 32w + i + d sits at bit 47 - i - d.
inline std::uint64_t Window(std::uint32_t before, std::uint32_t word, std::uint32_t after) {
    return (static_cast<std::uint64_t>(before & 0xFFFF) << 48) | (static_cast<std::uint64_t>(word) << 16) |
           (after >> 16);
}

// Pixels of a word seen through a window at offset d: bit 31 - i of the
// result is pixel 32w + i + d.
inline std::uint32_t Shifted(std::uint64_t window, int d) { return static_cast<std::uint32_t>(window >> (16 - d)); }

// Codes the pixels of one line. kAtOnLine: the adaptive pixel is (x - tx, y)
// rather than (x + 2, y - 1). kFlat: code the pixels without branching on
// their values (faster where LPSs are frequent). Returns the number of pixels
// coded one by one.
//
// Run shortcut: a pixel whose context pixels and itself are all background
// is coded in context 0 as 0, and one that is all foreground in context 1023
// as 1. While such a context's MPS is that value, each of those pixels takes
// Qe off A and nothing else happens until A falls below 0x8000; so a run of n
// of them with A - n * Qe still at least 0x8000 is coded by one subtraction.
// The masks of such pixels come from the same windows as the contexts.
template <bool kAtOnLine, bool kFlat>
std::uint32_t CodeLine(Coder& coder, const std::uint8_t* y2, const std::uint8_t* y1, const std::uint8_t* y0,
                       std::uint32_t words, std::uint32_t tx, bool shortcut) {
    Coder k = coder;  // a local copy stays in registers
    std::uint32_t single = 0;
    const int at = static_cast<int>(tx);
    std::uint32_t p2 = 0, p1 = 0, p0 = 0;
    std::uint32_t c2 = LoadWord(y2, 0), c1 = LoadWord(y1, 0), c0 = LoadWord(y0, 0);
    for (std::uint32_t w = 0; w < words; ++w) {
        std::uint32_t n2 = 0, n1 = 0, n0 = 0;
        if (w + 1 < words) {
            n2 = LoadWord(y2, w + 1);
            n1 = LoadWord(y1, w + 1);
            n0 = LoadWord(y0, w + 1);
        }
        const std::uint64_t v2 = Window(p2, c2, n2);
        const std::uint64_t v1 = Window(p1, c1, n1);
        const std::uint64_t v0 = Window(p0, c0, n0);
        // Pre-shifted so that one shift by 46 - i lines each row's bits up
        // with its context bits (9-7 from y-2, 6-3 from y-1).
        const std::uint64_t x2 = v2 << 7;
        const std::uint64_t x1 = v1 << 3;
        auto codeRange = [&](int from, int to) {
            single += static_cast<std::uint32_t>(to - from);
            for (int i = from; i < to; ++i) {
                const int sh = 46 - i;
                std::uint32_t ctx =
                    static_cast<std::uint32_t>(((x2 >> sh) & 0x380) | ((x1 >> sh) & 0x78) | ((v0 >> (sh + 2)) & 0x3));
                if constexpr (kAtOnLine)
                    ctx |= static_cast<std::uint32_t>((v0 >> (sh + 1 + at)) & 1) << 2;
                else
                    ctx |= static_cast<std::uint32_t>((v1 >> (sh - 1)) & 1) << 2;
                const std::uint32_t pix = static_cast<std::uint32_t>((v0 >> (sh + 1)) & 1);
                if constexpr (kFlat)
                    k.EncodeFlat(ctx, pix);
                else
                    k.Encode(ctx, pix);
            }
        };

        std::uint32_t white = 0, black = 0;
        if (shortcut) {
            const std::uint32_t adaptive = kAtOnLine ? Shifted(v0, -at) : Shifted(v1, 2);
            const std::uint32_t line[4] = {Shifted(v0, 0), Shifted(v0, -1), Shifted(v0, -2), adaptive};
            const std::uint32_t above[4] = {Shifted(v1, -2), Shifted(v1, -1), Shifted(v1, 0), Shifted(v1, 1)};
            const std::uint32_t twoAbove[3] = {Shifted(v2, -1), Shifted(v2, 0), Shifted(v2, 1)};
            const std::uint32_t any = line[0] | line[1] | line[2] | line[3] | above[0] | above[1] | above[2] |
                                      above[3] | twoAbove[0] | twoAbove[1] | twoAbove[2];
            const std::uint32_t all = line[0] & line[1] & line[2] & line[3] & above[0] & above[1] & above[2] &
                                      above[3] & twoAbove[0] & twoAbove[1] & twoAbove[2];
            white = ~any;
            black = all;
        }
        const std::uint32_t special = white | black;
        int i = 0;
        while (i < 32) {
            const std::uint32_t rest = special << i;
            if (rest == 0) {
                codeRange(i, 32);
                break;
            }
            const int start = i + std::countl_zero(rest);
            codeRange(i, start);
            i = start;
            const bool isWhite = (white << i) & 0x80000000u;
            const int run = std::countl_one((isWhite ? white : black) << i);
            const std::uint32_t s = k.states[isWhite ? 0 : 1023];
            const std::uint32_t take = static_cast<std::uint32_t>(run) * (s & 0x7FFF);
            if (((s >> 15) & 1) == (isWhite ? 0u : 1u) && k.a >= take + 0x8000) {
                k.a -= take;
                i += run;
            } else {
                codeRange(i, i + 1);
                ++i;
            }
        }
        p2 = c2;
        p1 = c1;
        p0 = c0;
        c2 = n2;
        c1 = n1;
        c0 = n0;
    }
    coder = k;
    return single;
}

// Lines whose pixels coded one by one had more LPSs than this share are
// followed by a line coded without branches.
constexpr std::uint32_t kFlatLpsShare = 8;  // one in eight

template <bool kAtOnLine>
class LineCoder {
public:
    void operator()(Coder& k, const std::uint8_t* y2, const std::uint8_t* y1, const std::uint8_t* y0,
                    std::uint32_t words, std::uint32_t tx, bool shortcut) {
        k.lps = 0;
        const std::uint32_t single = flat_ ? CodeLine<kAtOnLine, true>(k, y2, y1, y0, words, tx, shortcut)
                                           : CodeLine<kAtOnLine, false>(k, y2, y1, y0, words, tx, shortcut);
        flat_ = k.lps * kFlatLpsShare > single;
    }

private:
    bool flat_ = false;
};

}  // namespace

JbigEncoder::JbigEncoder() {
    contexts_.fill(kResetState);
    work_.fill(kResetState);
}

std::int32_t JbigEncoder::Encode(const std::uint8_t* source, std::uint8_t* output, std::uint32_t sourceLength,
                                 std::uint32_t outputSize, std::uint32_t bytesPerLine, std::uint32_t continueImage,
                                 std::uint32_t templateKind, std::uint32_t atMode, std::uint32_t tx) {
    if (bytesPerLine == 0 || bytesPerLine % 4 != 0 || bytesPerLine > kJbigMaxBytesPerLine) return kJbigRefused;
    if (templateKind == kJbigTwoLineTemplate) return kJbigRefused;
    if (atMode != kJbigAtFixed && atMode != kJbigAtAuto) return kJbigRefused;
    if (tx > kJbigMaxAtOffset) return kJbigRefused;
    const std::uint32_t lines = sourceLength / bytesPerLine;
    if (source == nullptr && lines > 0) return kJbigRefused;
    if (output == nullptr && outputSize > 0) return kJbigRefused;
    const bool newImage = continueImage == 0;
    if (!newImage && imageBytesPerLine_ != bytesPerLine) return kJbigRefused;

    // Work on copies; they become the kept state only when the output fits.
    static const std::array<std::uint8_t, kJbigMaxBytesPerLine> kBlank{};
    const std::uint8_t* older = older_.data();
    const std::uint8_t* newer = newer_.data();
    std::uint32_t previousLntp = previousLntp_;
    std::uint32_t at = atOffset_;
    if (newImage) {
        work_.fill(kResetState);
        older = kBlank.data();
        newer = kBlank.data();
        previousLntp = 1;
        at = (atMode == kJbigAtFixed) ? tx : 0;
    } else {
        work_ = contexts_;
    }

    Output out(output, outputSize);
    if (newImage && at != 0) {
        const std::uint8_t marker[8] = {0xFF, 0x06, 0, 0, 0, 0, static_cast<std::uint8_t>(at), 0};
        for (std::uint8_t b : marker) out.Raw(b);
    }

    ByteStage bytes(out);
    Coder coder{.bytes = &bytes, .states = work_.data()};
    const std::uint32_t words = bytesPerLine / 4;
    LineCoder<true> codeLineAt;
    LineCoder<false> codeLineNominal;
    for (std::uint32_t y = 0; y < lines; ++y) {
        const std::uint8_t* y0 = source + static_cast<std::size_t>(y) * bytesPerLine;
        const std::uint8_t* y1 = y >= 1 ? y0 - bytesPerLine : newer;
        const std::uint8_t* y2 = y >= 2 ? y0 - 2 * static_cast<std::size_t>(bytesPerLine) : (y == 1 ? newer : older);
        const std::uint32_t lntp = std::memcmp(y0, y1, bytesPerLine) != 0 ? 1 : 0;
        coder.Encode(kTypicalContext, (lntp ^ previousLntp) ^ 1);
        previousLntp = lntp;
        if (lntp == 0) continue;
        if (at != 0)
            codeLineAt(coder, y2, y1, y0, words, at, runShortcut_);
        else
            codeLineNominal(coder, y2, y1, y0, words, at, runShortcut_);
    }
    bytes.Flush(coder.a, coder.c, coder.ct);
    out.Raw(0xFF);
    out.Raw(0x02);

    const std::size_t total = out.Count();
    if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return kJbigRefused;
    if (total > outputSize) return -static_cast<std::int32_t>(total);

    contexts_.swap(work_);
    if (lines >= 2) {
        std::memcpy(older_.data(), source + static_cast<std::size_t>(lines - 2) * bytesPerLine, bytesPerLine);
        std::memcpy(newer_.data(), source + static_cast<std::size_t>(lines - 1) * bytesPerLine, bytesPerLine);
    } else if (lines == 1) {
        std::memcpy(older_.data(), newer, bytesPerLine);
        std::memcpy(newer_.data(), source, bytesPerLine);
    } else if (newImage) {
        older_.fill(0);
        newer_.fill(0);
    }
    previousLntp_ = previousLntp;
    atOffset_ = at;
    imageBytesPerLine_ = bytesPerLine;
    return static_cast<std::int32_t>(total);
}

namespace {

std::mutex& EncoderLock() {
    static std::mutex lock;
    return lock;
}

JbigEncoder& ProcessEncoder() {
    static JbigEncoder encoder;
    return encoder;
}

}  // namespace

std::int32_t JbigEncode(const std::uint8_t* source, std::uint8_t* output, std::uint32_t sourceLength,
                        std::uint32_t outputSize, std::uint32_t bytesPerLine, std::uint32_t continueImage,
                        std::uint32_t templateKind, std::uint32_t atMode, std::uint32_t tx) {
    std::lock_guard<std::mutex> guard(EncoderLock());
    return ProcessEncoder().Encode(source, output, sourceLength, outputSize, bytesPerLine, continueImage, templateKind,
                                   atMode, tx);
}

std::int32_t MonoCompress(const std::uint8_t* source, std::uint8_t* output, std::uint32_t sourceLength,
                          std::uint32_t outputSize, std::uint32_t bytesPerLine, std::uint32_t continueImage,
                          std::uint32_t templateKind, std::uint32_t atMode, std::uint32_t tx) {
    return JbigEncode(source, output, sourceLength, outputSize, bytesPerLine, continueImage, templateKind, atMode, tx);
}

}  // namespace printer
