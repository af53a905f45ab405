// The printer DC tests' queue: the installed driver on a file port, and a
// memory DC drawing of the same page as the reference.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brush_pattern.h"
#include "print_stream_check.h"
#include "render_test_support.h"
#include "settings_record.h"
#include "temp_root.h"
#include "test_queue.h"
#include "win/error.h"
#include "win/gdi_dc.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"
#include "memory_page.h"

namespace rendertest {

inline constexpr char16_t kQueue[] = u"DC Printer";

class PrinterDcTest : public ::testing::Test {
protected:
    void SetUp() override {
        rendertest::InstallResourceLibrary(root_);
        const auto folder = root_.c() / "windows/system32/spool/drivers/w32x86/3";
        std::filesystem::copy_file(mfptest::BinDir() / "libDV47K2DR.so", folder / "libDV47K2DR.so",
                                   std::filesystem::copy_options::overwrite_existing);
        mfptest::AddTestDriver(u"DV47K2DR", u"c:\\windows\\system32\\spool\\drivers\\w32x86\\3\\DV47K2DR.DLL");
        // As the installer's queue: a job reaches the port only once its
        // document has ended, so an abandoned job leaves nothing there.
        mfptest::AddTestQueue(kQueue, u"c:\\job.prn", u"DV47K2DR", PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST);
    }

    render::SettingsRecord Settings(SHORT paper, SHORT dpi) {
        render::SettingsRecord s;
        render::SetDefaultDevmode(&s, kQueue);
        s.dm.dmPaperSize = paper;
        s.dm.dmPrintQuality = s.dm.dmYResolution = dpi;
        return s;
    }

    std::vector<BYTE> Stream() const {
        // Every job handed to the spooler has reached the port.
        EXPECT_TRUE(plat::test::WaitForIdleSpooler(20000));
        std::ifstream in(root_.c() / "job.prn", std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }

    mfptest::TempRoot root_;
};

using mfptest::MemoryPage;

// The hatch and pattern fills of Draw as the driver realises them on the
// printer: page pixel (x, y) is the realised pattern's (x mod 32, y mod 32).
inline void PaintRealizedFills(MemoryPage& page, int dpi) {
    std::array<BYTE, 8> rows{};
    for (int y = 0; y < 8; ++y) rows[static_cast<size_t>(y)] = static_cast<BYTE>(0x81 >> ((7 - y) % 4));  // bottom-up DIB
    struct Fill {
        RECT box;
        ULONG hatch;
    };
    for (const Fill& f : {Fill{{500, 200, 901, 503}, HS_DIAGCROSS}, Fill{{1000, 200, 1333, 700}, 6}}) {
        const render::RealizedPattern p = render::RealizePattern(rows, f.hatch, dpi, std::nullopt);
        for (LONG y = f.box.top; y < f.box.bottom; ++y)
            for (LONG x = f.box.left; x < f.box.right; ++x) {
                BYTE& b = static_cast<BYTE*>(page.bits)[y * page.stride + x / 8];
                const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
                b = p.Pixel(static_cast<DWORD>(x % p.width), static_cast<DWORD>(y % p.height)) ? b | bit : b & ~bit;
            }
    }
}

// The test page: shapes, hatches, a pattern brush, lines, stripes across
// every band, text and a 1-bit picture doubled.
// A reference drawing passes afterFills to repaint the fills as the printer
// realises them before the lines and text are drawn over them.
inline void Draw(HDC dc, LONG width, LONG height, HFONT font, const std::function<void()>& afterFills = {}) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    PatBlt(dc, 100, 150, 300, 110, PATCOPY);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
    RECT box{500, 200, 901, 503};
    FillRect(dc, &box, hatch);
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
        DWORD rows[8];
    } pattern{};
    pattern.head = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    pattern.colours[1] = {255, 255, 255, 0};
    for (int i = 0; i < 8; ++i) pattern.rows[i] = static_cast<BYTE>(0x81 >> (i % 4));
    HBRUSH dib = CreateDIBPatternBrushPt(&pattern, DIB_RGB_COLORS);
    RECT box2{1000, 200, 1333, 700};
    FillRect(dc, &box2, dib);
    if (afterFills) afterFills();
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 50, 40, nullptr);
    LineTo(dc, width - 50, 40);
    LineTo(dc, width - 60, height - 40);
    LineTo(dc, 50, 40);
    for (LONG y = 17; y < height; y += 997) PatBlt(dc, 0, y, width, 5, BLACKNESS);
    SelectObject(dc, font);
    const std::u16string text = u"Pages through the bands, glyph by glyph.";
    ExtTextOutW(dc, 300, 900, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // A 1-bit 40 x 20 picture (bottom-up), drawn twice its size.
    struct {
        BITMAPINFOHEADER head;
        RGBQUAD colours[2];
        BYTE rows[20 * 8];
    } picture{};
    picture.head = {sizeof(BITMAPINFOHEADER), 40, 20, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    picture.colours[1] = {255, 255, 255, 0};
    for (int i = 0; i < 20 * 8; ++i) picture.rows[i] = static_cast<BYTE>(i * 37 + 11);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 1500, 1200, 80, 40, 0, 0, 40, 20, picture.rows, reinterpret_cast<BITMAPINFO*>(&picture),
                  DIB_RGB_COLORS, SRCCOPY);
    DeleteObject(hatch);
    DeleteObject(dib);
}

inline HFONT TestFont(LONG pixels) {
    LOGFONTW lf{};
    lf.lfHeight = -pixels;
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

}  // namespace rendertest
