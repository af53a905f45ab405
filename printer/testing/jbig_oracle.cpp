/*
 * Wraps libjbig so that the stripes of JbigEncoder can be decoded by an independent codec and
 * compared with that codec's own output. EncodeInStripes and EncodeWithLibjbig both return bare
 * stripe data; DecodeWithLibjbig needs an image header in front, which ImageHeader builds. The
 * line count, bytes per line and stripe height given to the header must be those used for
 * encoding, or the decoder misreads the data.
 */
#include "testing/jbig_oracle.h"

// jbig.h declares C functions without a C++ guard.
extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cstring>

#include "common/jbig_encoder.h"

namespace printer::testing {

namespace {

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Most significant byte first: 4800 is appended as 00 00 12 C0.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void AppendTo(unsigned char* start, std::size_t len, void* file) {
    // libjbig calls this with each piece of output; file is the vector handed to jbg_enc_init.
    auto* out = static_cast<std::vector<std::uint8_t>*>(file);
    out->insert(out->end(), start, start + len);
}

}  // namespace

std::vector<std::uint8_t> ImageHeader(std::uint32_t bytesPerLine, std::uint32_t lines, std::uint32_t linesPerStripe,
                                      std::uint8_t mx) {
    std::vector<std::uint8_t> h = {0, 0, 1, 0};  // DL, D, P, fill
    PutBigEndian(h, bytesPerLine * 8);
    PutBigEndian(h, lines);
    PutBigEndian(h, linesPerStripe);
    h.push_back(mx);
    h.push_back(0);          // MY
    h.push_back(0);          // order
    h.push_back(JBG_TPBON);  // options
    return h;
}

Decoded DecodeWithLibjbig(const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& stripes) {
    Decoded d;
    std::vector<std::uint8_t> all = header;
    all.insert(all.end(), stripes.begin(), stripes.end());
    jbg_dec_state s;
    jbg_dec_init(&s);
    // The limit has to be set before the first jbg_dec_in, which reads the header.
    jbg_dec_maxsize(&s, 1u << 20, 1u << 20);
    std::size_t used = 0;
    const int rc = jbg_dec_in(&s, all.data(), all.size(), &used);
    // Data that ends early also lands here, because only a finished image gives JBG_EOK.
    if (rc != JBG_EOK) {
        d.error = std::string("libjbig: ") + jbg_strerror(rc) + " after " + std::to_string(used) + " of " +
                  std::to_string(all.size()) + " bytes";
    } else if (used != all.size()) {
        // Left-over bytes count as a failure, so an encoder that writes too much is noticed.
        d.error =
            "libjbig finished the image after " + std::to_string(used) + " of " + std::to_string(all.size()) + " bytes";
    } else {
        d.ok = true;
        d.image.bytesPerLine = static_cast<std::uint32_t>((jbg_dec_getwidth(&s) + 7) / 8);
        d.image.lines = static_cast<std::uint32_t>(jbg_dec_getheight(&s));
        const unsigned char* img = jbg_dec_getimage(&s, 0);
        // Copied before jbg_dec_free, which releases the decoder's planes.
        d.image.bits.assign(img, img + jbg_dec_getsize(&s));
    }
    jbg_dec_free(&s);
    return d;
}

std::vector<std::uint8_t> EncodeWithLibjbig(const Raster& image, std::uint32_t linesPerStripe) {
    std::vector<std::uint8_t> out;
    // libjbig reads the planes through a non-const pointer but does not change them.
    unsigned char* plane = const_cast<unsigned char*>(image.bits.data());
    jbg_enc_state s;
    jbg_enc_init(&s, image.bytesPerLine * 8ul, image.lines, 1, &plane, AppendTo, &out);
    jbg_enc_layers(&s, 0);
    jbg_enc_options(&s, 0, JBG_TPBON, linesPerStripe, 0, 0);
    // Layers and options must be set before this call, which writes the header and the stripes
    // through AppendTo.
    jbg_enc_out(&s);
    jbg_enc_free(&s);
    if (out.size() >= 20) out.erase(out.begin(), out.begin() + 20);
    return out;
}

std::optional<std::vector<std::uint8_t>> EncodeInStripes(const Raster& image, std::uint32_t linesPerStripe,
                                                         std::uint32_t tx, bool runShortcut) {
    JbigEncoder encoder;
    encoder.SetRunShortcut(runShortcut);
    std::vector<std::uint8_t> all;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::uint32_t block = 0;
    // With 300 lines and 128 per stripe the calls cover 128, 128 and 44 lines as blocks 0, 1 and
    // 2. An image without lines still makes one call, with length 0. linesPerStripe must be above
    // 0, being the loop's only step.
    for (std::uint32_t y = 0; y < image.lines || (image.lines == 0 && block == 0); y += linesPerStripe, ++block) {
        const std::uint32_t n = std::min(linesPerStripe, image.lines - y);
        const std::uint32_t length = n * image.bytesPerLine;
        std::int32_t r =
            encoder.Encode(image.bits.data() + static_cast<std::size_t>(y) * image.bytesPerLine, buffer.data(), length,
                           static_cast<std::uint32_t>(buffer.size()), image.bytesPerLine, block, 0, kJbigAtFixed, tx);
        // A negative result other than a refusal is taken as the buffer size needed, negated. The
        // stripe is tried once more, and the larger buffer stays for later stripes.
        if (r < 0 && r != kJbigRefused) {
            buffer.resize(static_cast<std::size_t>(-r));
            r = encoder.Encode(image.bits.data() + static_cast<std::size_t>(y) * image.bytesPerLine, buffer.data(),
                               length, static_cast<std::uint32_t>(buffer.size()), image.bytesPerLine, block, 0,
                               kJbigAtFixed, tx);
        }
        if (r <= 0) return std::nullopt;
        all.insert(all.end(), buffer.begin(), buffer.begin() + r);
        if (image.lines == 0) break;
    }
    return all;
}

}  // namespace printer::testing
