/*
 * Forwards each block, with the template and AT settings fixed here, to the printer library's
 * compressor or to a replacement installed through the test hook.
 */
#include "jbig_block.h"

#include <atomic>

#include "common/jbig_encoder.h"
#include "stream_writer.h"

namespace render {

namespace {
// Null means the real compressor; atomic, so a replacement can be set while another thread
// compresses.
std::atomic<test::Compressor> g_compressor{nullptr};
}

LONG JbigBlock(const BYTE* source, BYTE* output, DWORD sourceLength, DWORD outputSize, DWORD bytesPerLine,
               DWORD blocksBefore) {
    if (auto fake = g_compressor.load())
        return fake(source, output, sourceLength, outputSize, bytesPerLine, blocksBefore,
                    printer::kJbigThreeLineTemplate, printer::kJbigAtFixed, printer::kJbigPrinterAtOffset);
    return printer::MonoCompress(source, output, sourceLength, outputSize, bytesPerLine, blocksBefore,
                                 printer::kJbigThreeLineTemplate, printer::kJbigAtFixed, printer::kJbigPrinterAtOffset);
}

// kJbigRefused is negative too, so it is excluded: a refused block must not be retried with more
// memory.
bool NeedsLargerBuffer(LONG result) { return result < 0 && result != printer::kJbigRefused; }

}  // namespace render

namespace render::test {

void SetCompressor(Compressor compressor) { g_compressor = compressor; }

}  // namespace render::test
