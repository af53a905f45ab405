// The overlay picture file as the printer driver reads it at the start of a
// job: any bytes. A file the check accepts must be drawable without reading
// outside it: it is drawn onto a small memory DC at its place on the page.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_root.h"
#include "marks.h"
#include "win/gdi_dc.h"

namespace {

struct Target {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    Target() {
        fuzz::TheRoot();
        struct {
            BITMAPINFOHEADER head;
            RGBQUAD colours[2];
        } info{};
        info.head = {sizeof(BITMAPINFOHEADER), 96, -64, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
        info.colours[1] = {255, 255, 255, 0};
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Target target;
    const auto file = render::ParseOverlayFile(data, size);
    if (!file) return 0;
    // Everything the check vouches for lies inside the file.
    if (file->bits < data || file->bits > data + size || reinterpret_cast<const std::uint8_t*>(file->info) != data + 14)
        __builtin_trap();
    // The drawing reads the whole picture; the page is small, so at most a
    // few thousand dots across keep each run short.
    const RECT at = render::OverlayPlacement(*file, 96, 64, 100, 8);
    if (at.right - at.left > 4096 || at.bottom - at.top > 4096) return 0;
    render::DrawOverlayOn(target.dc, *file, 100, 8);
    return 0;
}
