// The background strip behind GetBackgroundRaster: READ 0x9B of the strip's
// lines (twice for a both-sides scan) at the window's x resolution.
#include "byte_order.h"
#include "driver_state.h"
#include "model_scanner.h"

namespace rt552c {
namespace {
constexpr BYTE kDataBackground = 0x9B;
}

bool ModelScanner::GetBackgroundRaster(BYTE* buffer, DWORD length) {
    if (!Link()) return false;
    const DWORD width = DWORD{AbilityExCopy().Value84} * scan_.copy.XResolution / 300;
    const DWORD lineBytes = scan_.copy.ImageType == 3 || scan_.copy.ImageType == 4 ? width * 3 : width;
    if (scan_.copy.Descriptor61 == 0) scan_.copy.Descriptor61 = 1;
    const DWORD lines = scan_.copy.Descriptor61;
    const DWORD sides = scan_.copy.Source == 4 ? 2 : 1;
    const std::uint64_t strip = std::uint64_t{lineBytes} * lines * sides;
    if (!buffer || length < strip || strip == 0) {
        SetPendingCode(kErrBadArgument);
        return false;
    }
    for (DWORD side = 0; side < sides; ++side) {
        DWORD part = lineBytes * lines;
        const int read =
            Link()->ReadData(kDataBackground, &part, 0, buffer + std::size_t{side} * lineBytes * lines, nullptr);
        if (KeepLinkResult(read) != 1) return false;
    }
    return true;
}

}  // namespace rt552c
