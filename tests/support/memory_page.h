// A white memory DC on a 1-bit top-down DIB section, for tests that draw
// through the engine and read the pixels back.
#pragma once

#include "win/gdi_dc.h"

namespace mfptest {

struct MemoryPage {
    // compatibleWith: a printer DC whose halftone the page takes.
    MemoryPage(LONG w, LONG h, HDC compatibleWith = nullptr) : width(w), height(h), stride(((w + 31) / 32) * 4) {
        struct {
            BITMAPINFOHEADER head;
            RGBQUAD colours[2];
        } info{};
        info.head = {sizeof(BITMAPINFOHEADER), w, -h, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
        info.colours[1] = {255, 255, 255, 0};
        dc = CreateCompatibleDC(compatibleWith);
        bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~MemoryPage() {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    MemoryPage(const MemoryPage&) = delete;
    MemoryPage& operator=(const MemoryPage&) = delete;

    bool Black(LONG x, LONG y) const {
        return ((static_cast<const BYTE*>(bits)[y * stride + x / 8] >> (7 - x % 8)) & 1) == 0;
    }
    // Black pixels in [l, r) x [t, b).
    long Count(LONG l, LONG t, LONG r, LONG b) const {
        long n = 0;
        for (LONG y = t; y < b; ++y)
            for (LONG x = l; x < r; ++x) n += Black(x, y);
        return n;
    }

    LONG width, height, stride;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
};

}  // namespace mfptest
