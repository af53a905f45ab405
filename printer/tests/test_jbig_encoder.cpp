// The JBIG encoder, read back by libjbig (an independent T.82 codec) and
// compared with libjbig's own encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/jbig_encoder.h"
#include "testing/jbig_oracle.h"

namespace printer {
namespace {

using testing::BlankPage;
using testing::DecodeWithLibjbig;
using testing::EncodeInStripes;
using testing::EncodeWithLibjbig;
using testing::HalftonePage;
using testing::ImageHeader;
using testing::NoisePage;
using testing::Raster;
using testing::TextPage;

using Bytes = std::vector<std::uint8_t>;

// Noise whose lines come in runs of equal lines, so that typical lines fall
// at the start, inside and at the end of stripes.
Raster RepeatedLines(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t seed) {
    Raster r = NoisePage(bytesPerLine, lines, seed, 0.3);
    std::mt19937 rng(seed);
    for (std::uint32_t y = 1; y < lines; ++y)
        if (rng() % 3 != 0) std::memcpy(r.Row(y), r.Row(y - 1), bytesPerLine);
    return r;
}

// Foreground areas: black blocks and stripes on white, so that the all-black
// run shortcut is taken too.
Raster BlackShapes(std::uint32_t bytesPerLine, std::uint32_t lines) {
    Raster r = BlankPage(bytesPerLine, lines);
    const std::uint32_t width = bytesPerLine * 8;
    for (std::uint32_t y = 0; y < lines; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            if ((x / 50 + y / 40) % 2 == 0 || (x % 97 < 3) || (y > lines / 2 && x > width / 3)) r.Set(x, y);
    return r;
}

struct Sample {
    std::string name;
    Raster raster;
};

std::vector<Sample> Samples() {
    std::vector<Sample> s;
    s.push_back({"noise", NoisePage(64, 120, 1)});
    s.push_back({"sparse_noise", NoisePage(36, 200, 2, 0.03)});
    s.push_back({"dense_noise", NoisePage(8, 300, 3, 0.97)});
    s.push_back({"text", TextPage(256, 400, 4, 0.6)});
    s.push_back({"halftone", HalftonePage(100, 160, 5)});
    s.push_back({"repeated_lines", RepeatedLines(20, 300, 6)});
    s.push_back({"black_shapes", BlackShapes(128, 200)});
    s.push_back({"blank", BlankPage(124, 150)});
    s.push_back({"all_black", BlankPage(124, 150, 0xFF)});
    s.push_back({"narrowest", NoisePage(4, 90, 7)});
    s.push_back({"widest", NoisePage(kJbigMaxBytesPerLine, 6, 8, 0.2)});
    s.push_back({"widest_text", TextPage(kJbigMaxBytesPerLine, 150, 9, 0.8)});
    return s;
}

// Every sample, in stripes of 2 to hundreds of lines, coded without moving
// the AT pixel, equals libjbig's stripes byte for byte (libjbig's encoder
// does not take one-line stripes with typical prediction, so 2 is its
// smallest); the run shortcut changes no byte.
TEST(JbigEncoder, StripesEqualLibjbigEncoder) {
    for (const Sample& sample : Samples()) {
        for (std::uint32_t linesPerStripe : {2u, 3u, 17u, 64u, 500u}) {
            SCOPED_TRACE(sample.name + ", " + std::to_string(linesPerStripe) + " lines per stripe");
            const auto ours = EncodeInStripes(sample.raster, linesPerStripe, 0);
            ASSERT_TRUE(ours.has_value());
            EXPECT_TRUE(*ours == EncodeWithLibjbig(sample.raster, linesPerStripe));
            const auto plain = EncodeInStripes(sample.raster, linesPerStripe, 0, false);
            ASSERT_TRUE(plain.has_value());
            EXPECT_TRUE(*ours == *plain);
        }
    }
}

// With the printer's AT offset 8 (and other offsets), libjbig reads our
// stripes back to exactly the source, also with one-line stripes; the run
// shortcut changes no byte.
TEST(JbigEncoder, LibjbigDecodesMovedAtPixel) {
    for (const Sample& sample : Samples()) {
        for (std::uint32_t linesPerStripe : {1u, 2u, 9u, 128u, 1000u}) {
            for (std::uint32_t tx : {8u, 3u, 16u}) {
                SCOPED_TRACE(sample.name + ", " + std::to_string(linesPerStripe) + " lines per stripe, tx " +
                             std::to_string(tx));
                const Raster& r = sample.raster;
                const auto ours = EncodeInStripes(r, linesPerStripe, tx);
                ASSERT_TRUE(ours.has_value());
                ASSERT_GE(ours->size(), 8u);
                const Bytes marker(ours->begin(), ours->begin() + 8);
                EXPECT_EQ(marker, (Bytes{0xFF, 0x06, 0, 0, 0, 0, static_cast<std::uint8_t>(tx), 0}));
                const auto decoded = DecodeWithLibjbig(ImageHeader(r.bytesPerLine, r.lines, linesPerStripe, 16), *ours);
                ASSERT_TRUE(decoded.ok) << decoded.error;
                EXPECT_TRUE(decoded.image.bits == r.bits);
                const auto plain = EncodeInStripes(r, linesPerStripe, tx, false);
                ASSERT_TRUE(plain.has_value());
                EXPECT_TRUE(*ours == *plain);
            }
        }
    }
}

// A whole A4 page at 600 dpi, as the printer sends it: blocks of
// 0x80000 / bytes-per-line lines, AT offset 8, through MonoCompress.
TEST(JbigEncoder, A4TextPageThroughMonoCompress) {
    const Raster page = TextPage(testing::kA4BytesPerLine, testing::kA4Lines, 21);
    const std::uint32_t linesPerBlock = 0x80000 / page.bytesPerLine;
    Bytes stream, buffer(512 * 1024);
    std::uint32_t blocks = 0;
    for (std::uint32_t y = 0; y < page.lines; y += linesPerBlock, ++blocks) {
        const std::uint32_t n = std::min(linesPerBlock, page.lines - y);
        const std::int32_t r =
            MonoCompress(page.Row(y), buffer.data(), n * page.bytesPerLine, static_cast<std::uint32_t>(buffer.size()),
                         page.bytesPerLine, blocks, 0, 0, 8);
        ASSERT_GT(r, 0);
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + r);
    }
    const auto decoded = DecodeWithLibjbig(ImageHeader(page.bytesPerLine, page.lines, linesPerBlock), stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.image.bits == page.bits);
}

// One image continued over hundreds of calls of different sizes; the
// decoder sees stripes of one size, so the calls are grouped to it.
TEST(JbigEncoder, ImageContinuedOverManyCalls) {
    const Raster r = RepeatedLines(48, 900, 31);
    JbigEncoder encoder;
    Bytes stream, buffer(64 * 1024);
    std::uint32_t calls = 0;
    for (std::uint32_t y = 0; y < r.lines; y += 3, ++calls) {
        const std::int32_t n =
            encoder.Encode(r.Row(y), buffer.data(), 3 * r.bytesPerLine, static_cast<std::uint32_t>(buffer.size()),
                           r.bytesPerLine, calls, 0, 0, 8);
        ASSERT_GT(n, 0);
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + n);
    }
    EXPECT_EQ(calls, 300u);
    const auto decoded = DecodeWithLibjbig(ImageHeader(r.bytesPerLine, r.lines, 3), stream);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.image.bits == r.bits);
}

Bytes EncodeOnce(JbigEncoder& e, const Raster& r, std::uint32_t firstLine, std::uint32_t lines,
                 std::uint32_t continueImage, std::uint32_t tx = 8) {
    Bytes out(1 << 20);
    const std::int32_t n = e.Encode(r.Row(firstLine), out.data(), lines * r.bytesPerLine,
                                    static_cast<std::uint32_t>(out.size()), r.bytesPerLine, continueImage, 0, 0, tx);
    EXPECT_GT(n, 0);
    out.resize(std::max(n, 0));
    return out;
}

TEST(JbigEncoder, EmptyBlockIsSdnormAlone) {
    const Raster r = NoisePage(16, 4, 41);
    JbigEncoder e;
    EXPECT_EQ(EncodeOnce(e, r, 0, 0, 0), (Bytes{0xFF, 0x06, 0, 0, 0, 0, 8, 0, 0xFF, 0x02}));
    EXPECT_EQ(EncodeOnce(e, r, 0, 0, 0, 0), (Bytes{0xFF, 0x02}));
    EXPECT_EQ(EncodeOnce(e, r, 0, 0, 1, 0), (Bytes{0xFF, 0x02}));

    // An empty block in the middle of an image changes nothing else; a
    // source length below one line is an empty block too.
    JbigEncoder with, without;
    const Bytes first = EncodeOnce(with, r, 0, 2, 0);
    EXPECT_EQ(first, EncodeOnce(without, r, 0, 2, 0));
    Bytes out(64);
    EXPECT_EQ(with.Encode(r.Row(2), out.data(), r.bytesPerLine - 1, 64, r.bytesPerLine, 1, 0, 0, 8), 2);
    EXPECT_EQ(EncodeOnce(with, r, 2, 2, 1), EncodeOnce(without, r, 2, 2, 1));
}

// A blank page: every line is typical, the code is empty, and only the
// marker and the SDNORM markers are left (what the printer's blank page
// sends without coding).
TEST(JbigEncoder, BlankPageBytes) {
    const Raster page = BlankPage(620, 3000);
    JbigEncoder e;
    EXPECT_EQ(EncodeOnce(e, page, 0, 845, 0), (Bytes{0xFF, 0x06, 0, 0, 0, 0, 8, 0, 0xFF, 0x02}));
    EXPECT_EQ(EncodeOnce(e, page, 845, 845, 1), (Bytes{0xFF, 0x02}));
    EXPECT_EQ(EncodeOnce(e, page, 1690, 1310, 2), (Bytes{0xFF, 0x02}));
}

// A block of lines that all equal the line before it codes only the
// typical-prediction pseudo-pixels, so its code does not depend on what the
// lines hold. Two images whose one-line first blocks differ (their pixels
// only reach contexts below 8, never the pseudo-pixel's 0x0E5) give the same
// code for a block that repeats that line.
TEST(JbigEncoder, TypicalBlockCodesOnlyPseudoPixels) {
    const Raster a = NoisePage(400, 1, 51), b = NoisePage(400, 1, 52);
    Raster blockA = BlankPage(400, 200), blockB = BlankPage(400, 200);
    for (std::uint32_t y = 0; y < 200; ++y) {
        std::memcpy(blockA.Row(y), a.Row(0), 400);
        std::memcpy(blockB.Row(y), b.Row(0), 400);
    }
    JbigEncoder ea, eb;
    EncodeOnce(ea, a, 0, 1, 0);
    EncodeOnce(eb, b, 0, 1, 0);
    const Bytes codeA = EncodeOnce(ea, blockA, 0, 200, 1);
    EXPECT_LE(codeA.size(), 8u);
    EXPECT_EQ(codeA, EncodeOnce(eb, blockB, 0, 200, 1));
}

// A continued call whose first line equals the previous call's last line
// codes that line as typical: the stream decodes, and equals libjbig's.
TEST(JbigEncoder, ContinuedBlockStartingWithTypicalLine) {
    Raster r = NoisePage(32, 40, 61, 0.4);
    std::memcpy(r.Row(20), r.Row(19), 32);
    std::memcpy(r.Row(21), r.Row(19), 32);
    const auto ours = EncodeInStripes(r, 20, 0);
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(*ours == EncodeWithLibjbig(r, 20));
}

// Searches small images for one whose code ends in 0xFF: it must be followed
// by a stuffed 0x00 before FF 02, and still decode.
TEST(JbigEncoder, CodeEndingInFFKeepsStuffedZero) {
    bool found = false;
    for (std::uint32_t seed = 0; seed < 20000 && !found; ++seed) {
        const Raster r = NoisePage(4, 1 + seed % 3, seed, 0.5);
        const auto ours = EncodeInStripes(r, r.lines, 0);
        ASSERT_TRUE(ours.has_value());
        const Bytes& s = *ours;
        if (s.size() < 4 || s[s.size() - 4] != 0xFF) continue;
        found = true;
        EXPECT_EQ(Bytes(s.end() - 4, s.end()), (Bytes{0xFF, 0x00, 0xFF, 0x02}));
        EXPECT_TRUE(s == EncodeWithLibjbig(r, r.lines)) << "seed " << seed;
        const auto decoded = DecodeWithLibjbig(ImageHeader(r.bytesPerLine, r.lines, r.lines), s);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_TRUE(decoded.image.bits == r.bits);
    }
    EXPECT_TRUE(found);
}

// Too small a buffer: the negative of the size needed, nothing written at or
// past the buffer's size, and the kept state as before, so that the same call
// with a larger buffer gives what a first try with it gives, and the image
// goes on as if the failed call never happened.
TEST(JbigEncoder, ShortBufferLeavesStateForIdenticalRetry) {
    const Raster r = HalftonePage(64, 120, 71);
    JbigEncoder reference;
    const Bytes first = EncodeOnce(reference, r, 0, 60, 0);
    const Bytes second = EncodeOnce(reference, r, 60, 60, 1);
    ASSERT_GT(second.size(), 10u);

    for (std::uint32_t shortBy : {1u, 2u, 9u}) {
        SCOPED_TRACE("short by " + std::to_string(shortBy));
        JbigEncoder e;
        ASSERT_EQ(EncodeOnce(e, r, 0, 60, 0), first);
        const std::uint32_t size = static_cast<std::uint32_t>(second.size()) - shortBy;
        Bytes out(second.size() + 16, 0xA5);
        EXPECT_EQ(e.Encode(r.Row(60), out.data(), 60 * r.bytesPerLine, size, r.bytesPerLine, 1, 0, 0, 8),
                  -static_cast<std::int32_t>(second.size()));
        EXPECT_TRUE(std::all_of(out.begin() + size, out.end(), [](std::uint8_t b) { return b == 0xA5; }));
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + size, second.begin()));
        // Repeated with a buffer of the size asked for.
        EXPECT_EQ(EncodeOnce(e, r, 60, 60, 1), second);
    }

    // A failed new image leaves the previous image's state too.
    JbigEncoder e;
    EncodeOnce(e, r, 0, 60, 0);
    Bytes small(4, 0xA5);
    EXPECT_EQ(e.Encode(r.Row(0), small.data(), 60 * r.bytesPerLine, 3, r.bytesPerLine, 0, 0, 0, 8),
              -static_cast<std::int32_t>(first.size()));
    EXPECT_EQ(small, (Bytes{0xFF, 0x06, 0x00, 0xA5}));
    EXPECT_EQ(EncodeOnce(e, r, 60, 60, 1), second);
}

// The printer's retry: grow to (size - result) rounded up to 8192 and repeat.
// Every answer to a valid call is at least 2 bytes in magnitude, so the loop
// always grows and ends, from any starting size (0 and tiny buffers below the
// 8 marker bytes included).
TEST(JbigEncoder, RetryLoopAlwaysEnds) {
    const Raster r = NoisePage(620, 40, 81);
    JbigEncoder reference;
    const Bytes expected = EncodeOnce(reference, r, 0, 40, 0);
    for (std::uint32_t start : {0u, 1u, 7u, 8u, 9u, 8192u}) {
        SCOPED_TRACE("start size " + std::to_string(start));
        JbigEncoder e;
        std::uint32_t size = start;
        Bytes out(size);
        int tries = 0;
        std::int32_t n;
        while ((n = e.Encode(r.Row(0), out.data(), 40 * 620, size, 620, 0, 0, 0, 8)) <= 0) {
            ASSERT_NE(n, 0);
            ASSERT_NE(n, kJbigRefused);
            const std::uint32_t grown = (size - static_cast<std::uint32_t>(n) + 8191) / 8192 * 8192;
            ASSERT_GT(grown, size);
            size = grown;
            out.resize(size);
            ASSERT_LT(++tries, 3);
        }
        EXPECT_TRUE(Bytes(out.begin(), out.begin() + n) == expected);
    }
    JbigEncoder e;
    EXPECT_EQ(e.Encode(nullptr, nullptr, 0, 0, 4, 0, 0, 0, 0), -2);
    EXPECT_EQ(e.Encode(nullptr, nullptr, 0, 0, 4, 0, 0, 0, 8), -10);
}

// Arguments outside the encoder's limits are refused with kJbigRefused (not
// a size to grow to): nothing written, the kept state unchanged.
TEST(JbigEncoder, RefusesArgumentsOutsideLimits) {
    const Raster r = NoisePage(16, 8, 91);
    Bytes src(kJbigMaxBytesPerLine * 2 + 8, 0x5A);
    struct Case {
        const char* what;
        const std::uint8_t* source;
        bool output;
        std::uint32_t length, bytesPerLine, continueImage, templateKind, atMode, tx;
    };
    const Case cases[] = {
        {"no bytes per line", src.data(), true, 32, 0, 0, 0, 0, 8},
        {"bytes per line not a multiple of 4", src.data(), true, 36, 6, 0, 0, 0, 8},
        {"bytes per line above the limit", src.data(), true, 2 * 3848, 3848, 0, 0, 0, 8},
        {"tx above 16", src.data(), true, 32, 16, 0, 0, 0, 17},
        {"AT mode 2", src.data(), true, 32, 16, 0, 0, 2, 8},
        {"two-line template", src.data(), true, 32, 16, 0, 1, 0, 8},
        {"no source for a line", nullptr, true, 32, 16, 0, 0, 0, 8},
        {"no output for a size", src.data(), false, 32, 16, 0, 0, 0, 8},
        {"continuation with another width", src.data(), true, 32, 8, 1, 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JbigEncoder e, reference;
        const Bytes first = EncodeOnce(e, r, 0, 4, 0);
        EncodeOnce(reference, r, 0, 4, 0);
        Bytes out(256, 0xA5);
        EXPECT_EQ(e.Encode(c.source, c.output ? out.data() : nullptr, c.length, 256, c.bytesPerLine, c.continueImage,
                           c.templateKind, c.atMode, c.tx),
                  kJbigRefused);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xA5; }));
        EXPECT_EQ(EncodeOnce(e, r, 4, 4, 1), EncodeOnce(reference, r, 4, 4, 1));
    }

    // A continuation with no image started has nothing to continue.
    JbigEncoder fresh;
    Bytes out(256);
    EXPECT_EQ(fresh.Encode(r.Row(0), out.data(), 32, 256, 16, 1, 0, 0, 8), kJbigRefused);
    // The limit itself is taken.
    EXPECT_GT(fresh.Encode(src.data(), out.data(), 2 * kJbigMaxBytesPerLine, 256, kJbigMaxBytesPerLine, 0, 0, 0, 16),
              0);
}

// The automatic AT mode keeps the nominal position: no marker, and the
// stripes of a plain T.82 coder.
TEST(JbigEncoder, AutomaticAtKeepsNominalTemplate) {
    const Raster r = HalftonePage(40, 60, 101);
    JbigEncoder e;
    Bytes out(1 << 16);
    const std::int32_t n =
        e.Encode(r.Row(0), out.data(), 60 * 40, static_cast<std::uint32_t>(out.size()), 40, 0, 0, kJbigAtAuto, 8);
    ASSERT_GT(n, 0);
    out.resize(n);
    EXPECT_TRUE(out == EncodeWithLibjbig(r, 60));
}

}  // namespace
}  // namespace printer
