// GDIINFO and DEVINFO of a device record.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

#include "device_tables.h"
#include "page_geometry.h"

namespace render {

namespace {

// The upper half of a 16 x 16 cell; BuildPattern derives the lower half from it.
constexpr BYTE kThresholds1200[8][16] = {
    {8, 24, 48, 88, 191, 223, 247, 255, 253, 245, 221, 189, 86, 46, 22, 6},
    {20, 32, 64, 104, 167, 207, 231, 243, 241, 229, 205, 165, 102, 62, 30, 18},
    {44, 60, 84, 120, 151, 187, 203, 219, 217, 201, 185, 149, 118, 82, 58, 42},
    {80, 100, 116, 128, 135, 147, 163, 183, 181, 161, 145, 133, 126, 114, 98, 78},
    {179, 159, 143, 131, 124, 112, 96, 76, 74, 94, 110, 122, 129, 141, 157, 177},
    {215, 199, 175, 139, 108, 72, 56, 40, 38, 54, 70, 106, 137, 173, 197, 213},
    {239, 227, 195, 155, 92, 52, 28, 16, 14, 26, 50, 90, 153, 193, 225, 237},
    {251, 235, 211, 171, 68, 36, 12, 4, 2, 10, 34, 66, 169, 209, 233, 249},
};
constexpr BYTE kThresholds600[8][16] = {
    {6, 82, 233, 254, 251, 226, 70, 5, 7, 85, 235, 255, 252, 228, 73, 5},
    {55, 121, 165, 218, 211, 152, 114, 49, 57, 122, 167, 220, 213, 156, 115, 47},
    {199, 134, 105, 41, 27, 95, 126, 192, 202, 136, 107, 45, 31, 97, 123, 190},
    {243, 180, 18, 3, 1, 13, 172, 238, 244, 182, 19, 3, 1, 12, 170, 237},
    {248, 222, 65, 4, 10, 79, 232, 253, 250, 224, 67, 4, 9, 76, 230, 252},
    {208, 145, 109, 53, 62, 119, 162, 216, 210, 149, 112, 51, 59, 117, 159, 215},
    {22, 88, 131, 197, 206, 142, 102, 38, 24, 91, 128, 195, 204, 139, 100, 34},
    {2, 16, 177, 241, 247, 187, 21, 2, 1, 15, 175, 240, 245, 185, 20, 2},
};

// The user halftone pattern handed to the engine; the engine keeps the pointer.
struct Pattern {
    std::mutex mutex;
    std::array<BYTE, 256> cells{};
};
// A function-local static, so the cells keep one address for the life of the process.
Pattern& ThePattern() {
    static Pattern p;
    return p;
}

// Rows 8-15 repeat rows 0-7 moved by eight columns, and each threshold t is stored as 256 - t. For
// the 1200 table, row 8, column 0 takes the 253 of row 0, column 8 and stores 3. The final modulo
// would keep a threshold of 0 within a byte.
BYTE* BuildPattern(const BYTE (&t)[8][16]) {
    Pattern& p = ThePattern();
    std::lock_guard lock(p.mutex);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            const int src = row < 8 ? col : (col + 8) % 16;
            p.cells[row * 16 + col] = static_cast<BYTE>((256 - t[row % 8][src]) % 256);
        }
    return p.cells.data();
}

// Gamma in units of 1/10000: density 1 gives 0.5 and density 7 gives 2.5. A density of 0 or above
// 7 gives the neutral 1.0.
LONG Gamma(DWORD density) {
    static constexpr LONG kGamma[] = {5000, 7000, 9000, 12000, 15000, 20000, 25000};
    return density >= 1 && density <= 7 ? kGamma[density - 1] : 10000;
}

std::atomic<bool> g_windows2000{false};
std::atomic<int> g_hostFlags{0};

// Halves go up, towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
LONG RoundHalfUp(double v) { return static_cast<LONG>(std::floor(v + 0.5)); }

}  // namespace

bool IsWindows2000() { return g_windows2000; }
void SetWindows2000(bool value) { g_windows2000 = value; }
int LastHostFlags() { return g_hostFlags; }

// The result is a set of bits: 3 joins the bits of 1 and 2, and 4 stands apart from both. A null
// or unknown name gives 0.
int HostFlagsOfClass(const char* name) {
    if (name == nullptr) return 0;
    // Compares at most n characters without case; a shorter name must end where the word ends.
    auto starts = [name](const char* word, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const int a = std::tolower(static_cast<unsigned char>(name[i]));
            const int b = std::tolower(static_cast<unsigned char>(word[i]));
            if (a != b) return false;
            // Both strings end here, so they match. This also stops the loop at the end of a word
            // shorter than n, as in the last test, where 9 exceeds the word's six letters: a
            // longer name has already failed against the terminator.
            if (a == 0) return true;
        }
        return true;
    };
    if (starts("Illustrator", 11)) return 1;
    if (starts("VWClass500", 10)) return 3;
    if (starts("PhotoShop", 9)) return 2;
    if (starts("XLMAIN", 9)) return 4;  // the whole name, terminator included
    return 0;
}

// The resolution code, density, settings and pages per sheet must already be in the record. Sizes
// are worked out upright and turned for landscape at the end; the reported size and vertical
// resolution are written back to the record even when out is null.
void FillGdiInfo(DeviceRecord& r, GDIINFO* out, ULONG size) {
    GDIINFO g{};
    const int code = static_cast<int>(r.resolutionCode);
    const ResolutionRow& res = ResolutionRowOfCode(code);
    const LONG aspect = code == 4 ? 600 : res.xDpi;
    g.ulVersion = 0x500;
    g.ulTechnology = DT_RASPRINTER;
    g.cBitsPixel = 8;
    g.cPlanes = 1;
    g.ulNumColors = 2;
    g.ulNumPalReg = 2;
    g.xStyleStep = g.yStyleStep = 1;
    g.denStyleStep = res.xDpi / 25;
    g.ulPrimaryOrder = PRIMARY_ORDER_ABC;
    g.ulHTOutputFormat = HT_FORMAT_1BPP;
    g.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
    g.ulAspectX = g.ulAspectY = static_cast<ULONG>(aspect);
    // The diagonal is the side times the square root of 2 in integers: 600 gives 848.
    g.ulAspectXY = static_cast<ULONG>(aspect * 1414 / 1000);
    g.ulDevicePelsDPI = static_cast<ULONG>(res.xDpi);
    // FillDevInfo chooses its dither cell by the same codes, 16 for codes 3 and 4, so a change to
    // the pattern size here must be made there too.
    if (code == 4 || code == 3) {
        BYTE* pattern = BuildPattern(code == 4 ? kThresholds1200 : kThresholds600);
        g.ulHTPatternSize = HT_PATSIZE_USER;
        g.cxHTPat = g.cyHTPat = 16;
        g.pHTPatA = g.pHTPatB = g.pHTPatC = pattern;
    } else {
        g.ulHTPatternSize = code == 1 ? 5 : 7;
    }
    g.ciDevice = COLORINFO{{6400, 3300, 0}, {3000, 6000, 0}, {1500, 600, 0}, {0, 0, 65534}, {0, 0, 0}, {0, 0, 0},
                           {3127, 3290, 10000}, 0, 0, 0, 712, 121, 86, 260, 21, 35};
    const LONG gamma = Gamma(r.density);
    g.ciDevice.RedGamma = g.ciDevice.GreenGamma = g.ciDevice.BlueGamma = gamma;

    // A poster overrides the user's scale with 200, and a scale of 0 counts as 100.
    const int scale = r.settings.priv.Poster >= 1 ? 200 : (r.settings.dm.dmScale == 0 ? 100 : r.settings.dm.dmScale);
    Geometry geo = PageGeometry(r.settings.dm, code, scale);
    const LONG w = geo.printableWidth, h = geo.printableHeight;
    // The scale goes into the resolution as well as the page geometry: 600 dpi at 50 percent is
    // reported as 300.
    LONG dpiX = res.xDpi * scale / 100, dpiY = dpiX;
    LONG resX = w, resY = h;
    LONG offX = geo.offsetX, offY = geo.offsetY, physX = geo.physicalWidth, physY = geo.physicalHeight;
    const DWORD n = r.pagesPerSheet;
    // The size test keeps zero out of the divisions below.
    if (n == 2 && w > 0 && h > 0) {
        LONG w2, h2;
        TwoUpSize(w, h, &w2, &h2);
        // Rounds dpiX * w2 / w to the nearest integer, halves up, by adding half the divisor: 600
        // dpi with w = 4800 and w2 = 3396 is 424.5 and gives 425.
        const LONG x2 = static_cast<LONG>((static_cast<long long>(w) + static_cast<long long>(dpiX) * w2 * 2) / (w * 2LL));
        const LONG y2 = static_cast<LONG>((static_cast<long long>(h) + static_cast<long long>(dpiY) * h2 * 2) / (h * 2LL));
        // Both axes take the larger value so that pixels stay square; the offsets and physical
        // size below follow the larger ratio for the same reason.
        dpiX = dpiY = std::max(x2, y2);
        resX = w2;
        resY = h2;
        const double f = std::max(static_cast<double>(w2) / w, static_cast<double>(h2) / h);
        offX = RoundHalfUp(offX * f);
        offY = RoundHalfUp(offY * f);
        physX = RoundHalfUp(physX * f);
        physY = RoundHalfUp(physY * f);
    } else if (n == 4 || n == 9) {
        // Four pages halve each measure and nine divide it by three, dropping remainders: 600 dpi
        // becomes 300 or 200.
        const LONG k = n == 4 ? 2 : 3;
        for (LONG* v : {&dpiX, &dpiY, &resX, &resY, &offX, &offY, &physX, &physY}) *v /= k;
    }
    // Whole millimetres, rounded down: 4800 pixels at 600 dpi are 203.2 and give 203. A resolution
    // of 0 gives 0 instead of a division by zero.
    LONG mmX = dpiX > 0 ? static_cast<LONG>(std::floor(resX * 25.4 / dpiX)) : 0;
    LONG mmY = dpiY > 0 ? static_cast<LONG>(std::floor(resY * 25.4 / dpiY)) : 0;
    // Comes after the scaling and the millimetres, which pair each size with its own axis; all
    // five pairs must turn together.
    if (r.settings.dm.dmOrientation == DMORIENT_LANDSCAPE) {
        std::swap(physX, physY);
        std::swap(offX, offY);
        std::swap(mmX, mmY);
        std::swap(resX, resY);
        std::swap(dpiX, dpiY);
    }
    g.ulHorzSize = static_cast<ULONG>(mmX);
    g.ulVertSize = static_cast<ULONG>(mmY);
    g.ulHorzRes = static_cast<ULONG>(resX);
    g.ulVertRes = static_cast<ULONG>(resY);
    g.ulLogPixelsX = static_cast<ULONG>(dpiX);
    g.ulLogPixelsY = static_cast<ULONG>(dpiY);
    g.ptlPhysOffset = {offX, offY};
    g.szlPhysSize = {physX, physY};
    r.reportedWidth = g.ulHorzRes;
    r.reportedHeight = g.ulVertRes;
    r.reportedYDpi = g.ulLogPixelsY;
    // Copies no more than the caller's block holds, so a caller with a shorter structure gets its
    // leading part.
    if (out != nullptr) std::memcpy(out, &g, std::min<size_t>(size, sizeof g));
}

bool FillDevInfo(DeviceRecord& r, DEVINFO* out, ULONG size) {
    DEVINFO d{};
    d.flGraphicsCaps = 0x70008430;
    const int host = HostFlagsOfActiveWindow();
    // Kept for LastHostFlags, so that later callers see the value this decision was based on.
    g_hostFlags = host;
    const bool noJournal = (host & 2) != 0 || (IsWindows2000() && r.settings.dm.dmPaperSize == 8 && (host & 1) != 0) ||
                           WholePageFits(r.settings);
    // Without journalling the engine draws straight to the driver, and kFlagOneBand records that
    // choice. The other branch clears the flag because the record may carry it from an earlier
    // call.
    if (noJournal) {
        d.flGraphicsCaps |= GCAPS_DONTJOURNAL;
        r.flags |= kFlagOneBand;
    } else {
        r.flags &= ~kFlagOneBand;
    }
    if (!IsWindows2000() && host >= 1 && host <= 3) r.flags |= kFlagBrushRefused;
    // Frees the palette of an earlier call before it is replaced. If the new one cannot be made,
    // r.palette is left null and out is not written.
    if (r.palette != nullptr) EngDeletePalette(r.palette);
    // Index 0 is black and 1 white, the same sense as the bits of the realised brush patterns.
    ULONG colours[2] = {0x000000, 0xFFFFFF};
    r.palette = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
    if (r.palette == nullptr) return false;
    d.hpalDefault = r.palette;
    const int code = static_cast<int>(r.resolutionCode);
    const USHORT cell = (code == 3 || code == 4) ? 16 : code == 1 ? 6 : 8;
    d.cxDither = d.cyDither = cell;
    // AdjustBrushOrigin takes its modulus from these fields, so they must equal the cell reported
    // to the engine or halftones would shift between bands.
    r.ditherWidth = r.ditherHeight = cell;
    d.iDitherFormat = BMF_1BPP;
    if (out != nullptr) std::memcpy(out, &d, std::min<size_t>(size, sizeof d));
    return true;
}

}  // namespace render
