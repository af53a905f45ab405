// Stand-in for the printer driver's companion resource library DV47K2RC:
// the display strings the driver and its settings pages look up by id
// (paper names 1202-1223, media 1180-1183, tray 1131, settings name 1235,
// watermark styles 1150-1153 and densities 1230-1234), answered through the
// export LoadResourceString, and the settings pages' collation pictures
// 4001-4005 and 4010 (masks 4003 and 4004, images of collated and uncollated
// copies in either order), answered through PlatformModuleResources.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "win/resource.h"
#include "win/types.h"

namespace {

const std::map<UINT, std::u16string>& Strings() {
    static const std::map<UINT, std::u16string> table = {
        {1131, u"Multi-purpose tray"},
        {1150, u"Regular"},
        {1151, u"Bold"},
        {1152, u"Italic"},
        {1153, u"Bold Italic"},
        {1180, u"Plain paper"},
        {1181, u"Thick coated paper"},
        {1182, u"Transparency"},
        {1183, u"Envelope"},
        {1202, u"Letter"},
        {1203, u"A4"},
        {1204, u"Legal"},
        {1205, u"A5"},
        {1206, u"B5 (JIS)"},
        {1211, u"Japanese postcard"},
        {1218, u"Executive"},
        {1220, u"Monarch envelope"},
        {1221, u"DL envelope"},
        {1222, u"C5 envelope"},
        {1223, u"#10 envelope"},
        {1230, u"Lightest"},
        {1231, u"Light"},
        {1232, u"Medium"},
        {1233, u"Dark"},
        {1234, u"Darkest"},
        {1235, u"Printer Default"},
    };
    return table;
}

constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

void Fill(std::uint32_t* p, int w, int h, int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) p[y * w + x] = c;
}

// Two copies of three sheets: collated copies as two fanned stacks, uncollated
// as three stacks of two; the mask is black where the sheets are.
constexpr int kSheetW = 12, kSheetH = 16;

template <bool Collated>
void SheetPositions(int index, int& x, int& y) {
    if (Collated) {
        x = 4 + (index / 3) * 30 + (index % 3) * 4;
        y = 4 + (index % 3) * 4;
    } else {
        x = 4 + (index / 2) * 20 + (index % 2) * 4;
        y = 4 + (index % 2) * 4;
    }
}

template <bool Collated>
void PaintMask(std::uint32_t* p, int w, int h) {
    Fill(p, w, h, 0, 0, w, h, kWhite);
    for (int i = 0; i < 6; ++i) {
        int x, y;
        SheetPositions<Collated>(i, x, y);
        Fill(p, w, h, x, y, x + kSheetW, y + kSheetH, kBlack);
    }
}

// Image: outside the sheets black (XOR keeps the background); each sheet
// white with a frame and its page number as bars, numbered 1-2-3 or 3-2-1.
template <bool Collated, bool Reverse>
void PaintImage(std::uint32_t* p, int w, int h) {
    Fill(p, w, h, 0, 0, w, h, kBlack);
    for (int i = 0; i < 6; ++i) {
        int x, y;
        SheetPositions<Collated>(i, x, y);
        Fill(p, w, h, x, y, x + kSheetW, y + kSheetH, 0xFF202020u);
        Fill(p, w, h, x + 1, y + 1, x + kSheetW - 1, y + kSheetH - 1, kWhite);
        int page = Collated ? i % 3 + 1 : i / 2 + 1;
        if (Reverse) page = 4 - page;
        for (int b = 0; b < page; ++b) Fill(p, w, h, x + 3 + b * 3, y + 6, x + 5 + b * 3, y + 11, 0xFF2050C0u);
    }
}

const plat::res::BitmapEntry kBitmaps[] = {
    {4001, 64, 32, PaintImage<true, true>},   {4002, 64, 32, PaintImage<false, true>},
    {4003, 64, 32, PaintMask<true>},          {4004, 64, 32, PaintMask<false>},
    {4005, 64, 32, PaintImage<false, false>}, {4010, 64, 32, PaintImage<true, false>},
};
const plat::res::ResourceTable kTable = {nullptr, 0, kBitmaps, std::size(kBitmaps), nullptr, 0};

}  // namespace

PLATFORM_MODULE_RESOURCES(kTable)

// Copies string `id` into the buffer (at most capacity - 1 units, terminated)
// and returns its length; 0 when the id is unknown.
extern "C" __attribute__((visibility("default"))) int WINAPI LoadResourceString(UINT id, WCHAR* buffer,
                                                                                int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    buffer[0] = 0;
    auto it = Strings().find(id);
    if (it == Strings().end()) return 0;
    const size_t n = std::min(it->second.size(), static_cast<size_t>(capacity - 1));
    it->second.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}
