// The engine's path and blend services on 1-bit bitmaps: fills in both
// modes, wide lines with each join and cap and Béziers against cairo's own
// aliased rendering of the same geometry; rectangles and cosmetic lines by
// GDI's exact pixel rules; styles, mixes and clips; and the blends,
// gradients, transparent and parallelogram blits in a few strong cases.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "win/gdi.h"
#include "win/gdi_path.h"

namespace {

// The size shared by the default Bitmap and cairo's reference; Misses and Differences walk this
// area and need a bitmap at least this large.
constexpr LONG kW = 256, kH = 200;

// A surface over its own pixel vector, locked until the destructor runs. The default fill of 0xFF
// makes a 1-bit page white. It must not be copied, as each copy would unlock and delete the same
// surface.
struct Bitmap {
    explicit Bitmap(LONG w = kW, LONG h = kH, ULONG format = BMF_1BPP, BYTE fill = 0xFF) {
        const int bpp = format == BMF_1BPP ? 1 : format == BMF_8BPP ? 8 : 32;
        stride = (w * bpp + 31) / 32 * 4;
        bits.assign(static_cast<size_t>(stride * h), fill);
        handle = reinterpret_cast<HSURF>(EngCreateBitmap({w, h}, stride, format, BMF_TOPDOWN, bits.data()));
        so = EngLockSurface(handle);
    }
    ~Bitmap() {
        EngUnlockSurface(so);
        EngDeleteSurface(handle);
    }
    // A clear bit is black, with the leftmost pixel in the highest bit. It is meant for 1-bit
    // surfaces; the other formats serve as sources here.
    bool Black(LONG x, LONG y) const { return !((bits[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1); }
    long CountBlack(const RECTL& r) const {
        // Right and bottom edges are left out, as in GDI rectangles, so neighbouring rectangles
        // share no pixel.
        long n = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) n += Black(x, y);
        return n;
    }
    LONG stride;
    std::vector<BYTE> bits;
    HSURF handle;
    SURFOBJ* so;
};

// Builds an engine path from pixel coordinates and deletes it at the end of the scope. The calls
// return the path itself, so a figure can be written as one chain.
struct Path {
    Path() : obj(plat::CreatePathObject()) {}
    ~Path() { plat::DeletePathObject(obj); }
    // Path coordinates are fixed point with 4 fraction bits: one pixel is 16 units, so 2.5 becomes
    // 40.
    static POINTFIX F(double x, double y) { return {static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))}; }
    // The comma drops the engine call's own result and returns the path for chaining.
    Path& Move(double x, double y) { return plat::PathMoveTo(obj, F(x, y)), *this; }
    Path& Line(double x, double y) { return plat::PathLineTo(obj, F(x, y)), *this; }
    Path& Bezier(double x1, double y1, double x2, double y2, double x3, double y3) {
        return plat::PathBezierTo(obj, F(x1, y1), F(x2, y2), F(x3, y3)), *this;
    }
    Path& Close() { return plat::PathCloseFigure(obj), *this; }
    PATHOBJ* obj;
};

// cairo's aliased rendering of the same drawing, black where covered.
std::vector<bool> Reference(const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A1, kW, kH);
    cairo_t* cr = cairo_create(s);
    // Without antialiasing a pixel is either covered or not, which is what a 1-bit target can be
    // compared with.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    draw(cr);
    // Pending drawing has to reach the image before its bytes are read directly.
    cairo_surface_flush(s);
    std::vector<bool> out(static_cast<size_t>(kW * kH));
    const BYTE* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // On a little-endian machine cairo's A1 rows start at the lowest bit, the opposite of GDI's
    // order in Bitmap::Black. A new image is clear and the default source is opaque, so a set bit
    // is a painted pixel.
    for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) out[static_cast<size_t>(y * kW + x)] = (data[y * stride + x / 8] >> (x % 8)) & 1;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// Pixels that differ from the reference with no neighbour of the same
// value in the reference (a pixel's tolerance at edges).
long Misses(const Bitmap& b, const std::vector<bool>& ref) {
    // An edge that lies one pixel off still finds its value next door and costs nothing, while a
    // stray black dot with only white around it in the reference counts as one miss.
    long misses = 0;
    for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) {
            const bool ours = b.Black(x, y);
            if (ours == ref[static_cast<size_t>(y * kW + x)]) continue;
            bool near = false;
            for (LONG dy = -1; dy <= 1 && !near; ++dy)
                for (LONG dx = -1; dx <= 1 && !near; ++dx) {
                    const LONG nx = x + dx, ny = y + dy;
                    // Neighbours beyond the border do not count as a match. The centre is visited
                    // too but cannot match, since it has just been found different.
                    near = nx >= 0 && ny >= 0 && nx < kW && ny < kH && ref[static_cast<size_t>(ny * kW + nx)] == ours;
                }
            misses += !near;
        }
    return misses;
}

// Counts each differing pixel, also those that Misses forgives, so a test can limit how many edge
// pixels may be off in total.
long Differences(const Bitmap& b, const std::vector<bool>& ref) {
    long n = 0;
    for (LONG y = 0; y < kH; ++y)
        for (LONG x = 0; x < kW; ++x) n += b.Black(x, y) != ref[static_cast<size_t>(y * kW + x)];
    return n;
}

struct Brushes {
    BRUSHOBJ* black = plat::CreateSolidBrushObject(0);
    ~Brushes() { plat::DeleteBrushObject(black); }
};

void Star(cairo_t* cr) {
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        const double x = 128 + 90 * std::cos(a), y = 100 + 90 * std::sin(a);
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}
// The same corners as the cairo version, so the two drawings can be compared; here they are
// rounded to a sixteenth of a pixel.
void Star(Path& p) {
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        const double x = 128 + 90 * std::cos(a), y = 100 + 90 * std::sin(a);
        i == 0 ? p.Move(x, y) : p.Line(x, y);
    }
    p.Close();
}

TEST(GdiPath, TheStarInBothFillModesMatchesCairo) {
    Brushes br;
    for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
        Bitmap b;
        Path p;
        Star(p);
        ASSERT_TRUE(EngFillPath(b.so, p.obj, nullptr, br.black, nullptr, R2_COPYPEN, mode));
        const auto ref = Reference([&](cairo_t* cr) {
            Star(cr);
            cairo_set_fill_rule(cr, mode == FP_WINDINGMODE ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(cr);
        });
        // Two limits work together: no pixel may be more than a neighbour away from the reference,
        // and fewer than 20 may differ at all.
        EXPECT_EQ(Misses(b, ref), 0) << mode;
        EXPECT_LT(Differences(b, ref), 20) << mode;
        // The pentagon in the middle is inside only by winding.
        EXPECT_EQ(b.Black(128, 100), mode == FP_WINDINGMODE) << mode;
        EXPECT_TRUE(b.Black(128, 20));
    }
}

TEST(GdiPath, WideLinesWithEachJoinAndCapMatchCairo) {
    Brushes br;
    for (ULONG join : {JOIN_ROUND, JOIN_BEVEL, JOIN_MITER})
        for (ULONG cap : {ENDCAP_ROUND, ENDCAP_SQUARE, ENDCAP_BUTT}) {
            Bitmap b;
            Path p;
            p.Move(40, 160).Line(128, 40).Line(216, 160);
            LINEATTRS la{};
            la.fl = LA_GEOMETRIC;
            la.iJoin = join;
            la.iEndCap = cap;
            // Geometric lines read the width from the float member e, in this case 18 units, the
            // same as cairo's line width below.
            la.elWidth.e = 18;
            la.eMiterLimit = 10;
            ASSERT_TRUE(EngStrokePath(b.so, p.obj, nullptr, nullptr, br.black, nullptr, &la, R2_COPYPEN));
            const auto ref = Reference([&](cairo_t* cr) {
                cairo_move_to(cr, 40, 160);
                cairo_line_to(cr, 128, 40);
                cairo_line_to(cr, 216, 160);
                cairo_set_line_width(cr, 18);
                cairo_set_miter_limit(cr, 10);
                cairo_set_line_join(cr, join == JOIN_ROUND ? CAIRO_LINE_JOIN_ROUND : join == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
                cairo_set_line_cap(cr, cap == ENDCAP_ROUND ? CAIRO_LINE_CAP_ROUND : cap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
                cairo_stroke(cr);
            });
            EXPECT_EQ(Misses(b, ref), 0) << join << "/" << cap;
            // The miter's tip reaches above the bevel's.
            EXPECT_EQ(b.Black(128, 26), join == JOIN_MITER) << join << "/" << cap;
            // A butt end stops at the end point; a round and a square one go
            // on, the square one into its corners.
            EXPECT_EQ(b.Black(220, 165), cap != ENDCAP_BUTT) << join << "/" << cap;
            // About 8 pixels along the line and 7 to its side: inside the square cap's corner, but
            // almost 11 from the end point and so outside the round cap's radius of 9.
            EXPECT_EQ(b.Black(226, 162), cap == ENDCAP_SQUARE) << join << "/" << cap;
        }
}

TEST(GdiPath, BeziersAndDashedWideLinesMatchCairo) {
    Brushes br;
    Bitmap fill, stroke;
    Path p;
    // Close adds the straight edge from (236, 180) back to (20, 180), so the stroke below dashes
    // that edge as well as the curve.
    p.Move(20, 180).Bezier(20, 0, 236, 0, 236, 180).Close();
    ASSERT_TRUE(EngFillPath(fill.so, p.obj, nullptr, br.black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    auto curve = [](cairo_t* cr) {
        cairo_move_to(cr, 20, 180);
        cairo_curve_to(cr, 20, 0, 236, 0, 236, 180);
        cairo_close_path(cr);
    };
    EXPECT_EQ(Misses(fill, Reference([&](cairo_t* cr) { curve(cr), cairo_fill(cr); })), 0);
    FLOAT_LONG dashes[2];
    // Dash lengths of a geometric line are floats, 20 on and 10 off, and must be set through e;
    // the cosmetic styles further down use the integer member l.
    dashes[0].e = 20;
    dashes[1].e = 10;
    LINEATTRS la{LA_GEOMETRIC | LA_STYLED, JOIN_ROUND, ENDCAP_BUTT, {}, 10, 2, dashes, {}};
    la.elWidth.e = 6;
    ASSERT_TRUE(EngStrokePath(stroke.so, p.obj, nullptr, nullptr, br.black, nullptr, &la, R2_COPYPEN));
    EXPECT_EQ(Misses(stroke, Reference([&](cairo_t* cr) {
                  curve(cr);
                  const double d[2] = {20, 10};
                  // Offset 0 starts the pattern at the path's first point, matching the zero style
                  // state in the line attributes.
                  cairo_set_dash(cr, d, 2, 0);
                  cairo_set_line_width(cr, 6);
                  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                  cairo_stroke(cr);
              })),
              0);
    // The flag has to survive filling and stroking: the path still says that it holds curves.
    EXPECT_EQ(p.obj->fl & PO_BEZIERS, PO_BEZIERS);
}

TEST(GdiPath, RectanglesAndCosmeticLinesKeepGdisPixelRules) {
    Brushes br;
    // A fill leaves the right and bottom edges out.
    Bitmap rect;
    Path r;
    r.Move(10, 10).Line(50, 10).Line(50, 30).Line(10, 30).Close();
    ASSERT_TRUE(EngFillPath(rect.so, r.obj, nullptr, br.black, nullptr, R2_COPYPEN, FP_ALTERNATEMODE));
    // 40 columns by 20 rows on the whole page; the next line finds the same number inside the
    // rectangle, so none lies elsewhere.
    EXPECT_EQ(rect.CountBlack({0, 0, kW, kH}), 40 * 20);
    EXPECT_EQ(rect.CountBlack({10, 10, 50, 30}), 40 * 20);
    // A cosmetic polyline: each segment as EngLineTo draws it, without its last pixel.
    const POINTL pts[] = {{5, 7}, {120, 40}, {60, 190}, {5, 7}};
    Bitmap lines, expected;
    Path poly;
    poly.Move(5, 7).Line(120, 40).Line(60, 190).Close();
    // Null line attributes ask for a plain solid cosmetic line.
    ASSERT_TRUE(EngStrokePath(lines.so, poly.obj, nullptr, nullptr, br.black, nullptr, nullptr, R2_COPYPEN));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(EngLineTo(expected.so, nullptr, br.black, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, nullptr, R2_COPYPEN));
    // Comparing all the bytes also finds a pixel drawn twice under a different rule or one outside
    // the lines.
    EXPECT_EQ(lines.bits, expected.bits);
    // Guards against two blank pages counting as equal. The three segments have about 115, 150 and
    // 183 pixels, well over the limit.
    EXPECT_GT(lines.CountBlack({0, 0, kW, kH}), 300);
}

TEST(GdiPath, CosmeticStylesRunPixelByPixel) {
    Brushes br;
    FLOAT_LONG style[2];
    // Cosmetic styles count whole pixels and use the integer member: 6, then 4, a period of 10.
    style[0].l = 6;
    style[1].l = 4;
    struct Case {
        FLONG fl;
        // Tells whether the pixel i steps from the start of a line has to be black.
        std::function<bool(LONG)> on;
    };
    // LA_STARTGAP keeps the lengths but swaps their roles: pixels 0-5 are the gap and 6-9 are
    // drawn. LA_ALTERNATE draws each second pixel although the same style array is passed.
    const Case cases[] = {
        {LA_STYLED, [](LONG i) { return i % 10 < 6; }},
        {LA_STYLED | LA_STARTGAP, [](LONG i) { return i % 10 >= 6; }},
        {LA_ALTERNATE, [](LONG i) { return i % 2 == 0; }},
    };
    for (const Case& c : cases) {
        Bitmap b;
        Path p;
        // One horizontal and one vertical figure; both are checked from i = 0 at their own first
        // point.
        p.Move(10, 20).Line(200, 20).Move(30, 40).Line(30, 150);
        LINEATTRS la{c.fl, 0, 0, {}, 0, 2, style, {}};
        ASSERT_TRUE(EngStrokePath(b.so, p.obj, nullptr, nullptr, br.black, nullptr, &la, R2_COPYPEN));
        for (LONG i = 0; i < 190; ++i) ASSERT_EQ(b.Black(10 + i, 20), c.on(i)) << c.fl << " x " << i;
        for (LONG i = 0; i < 110; ++i) ASSERT_EQ(b.Black(30, 40 + i), c.on(i)) << c.fl << " y " << i;
        // The end point itself stays white, because a cosmetic line leaves out its last pixel.
        EXPECT_FALSE(b.Black(200, 20));
    }
}

TEST(GdiPath, MixesBrushesAndClipsApplyToTheCoveredPixelsOnly) {
    Bitmap b(kW, kH, BMF_1BPP, 0x0F);
    Path p;
    p.Move(0, 0).Line(64, 0).Line(64, 2).Line(0, 2).Close();
    // R2_NOT inverts the target and needs no colour, so no brush is passed. The 64 pixel wide path
    // covers the first 8 bytes of a row: 0x0F becomes 0xF0 in byte 0, and byte 8 keeps its value.
    ASSERT_TRUE(EngFillPath(b.so, p.obj, nullptr, nullptr, nullptr, R2_NOT, FP_ALTERNATEMODE));
    EXPECT_EQ(b.bits[0], 0xF0);
    EXPECT_EQ(b.bits[8], 0x0F);  // outside the path
    // A complex clip limits the fill; a pattern brush fills at its phase.
    Bitmap c;
    CLIPOBJ* clip = EngCreateClip();
    const RECTL rects[] = {{0, 0, 40, 10}, {100, 50, 140, 60}};
    plat::SetClipRects(clip, rects, 2);
    BYTE rows[8 * 4] = {};
    // The pattern's rows are 4 bytes apart. 0x55 is 01010101, so even columns are clear bits,
    // which print black, and odd ones are white.
    for (int i = 0; i < 8; ++i) rows[i * 4] = 0x55;
    BRUSHOBJ* pattern = plat::CreatePatternBrushObject({8, 8, rows}, 6, nullptr, nullptr, nullptr, nullptr);
    Path all;
    all.Move(0, 0).Line(kW, 0).Line(kW, kH).Line(0, kH).Close();
    ASSERT_TRUE(EngFillPath(c.so, all.obj, clip, pattern, nullptr, R2_COPYPEN, FP_WINDINGMODE));
    // Each clip rectangle has 40 * 10 pixels and an even width, so exactly half of them are black:
    // 400. The path covers the whole page, so anything beyond this would have escaped the clip.
    EXPECT_EQ(c.CountBlack({0, 0, kW, kH}), (40 * 10 + 40 * 10) / 2);
    EXPECT_TRUE(c.Black(0, 0));
    EXPECT_FALSE(c.Black(1, 0));
    plat::DeleteBrushObject(pattern);
    EngDeleteClip(clip);
}

TEST(GdiPath, PathEnumerationGivesRecordsOfOneKind) {
    Path p;
    p.Move(1, 2).Line(3, 4).Bezier(5, 6, 7, 8, 9, 10).Line(11, 12).Close().Move(20, 20).Line(30, 30);
    // Three lines and one Bézier; the moves and the closing of the figure are not counted.
    EXPECT_EQ(p.obj->cCurves, 4u);
    PATHOBJ_vEnumStart(p.obj);
    std::vector<std::pair<FLONG, ULONG>> records;
    PATHDATA d{};
    for (bool more = true; more;) {
        // The result says whether more records follow, so the call that returns false has still
        // filled in the last record, and it has to be kept.
        more = PATHOBJ_bEnum(p.obj, &d);
        records.emplace_back(d.flags, d.count);
    }
    // A new record starts where lines turn into curves or back, and at each new figure. The curve
    // has 3 points because it starts from the last point of the record before; the closing line
    // adds just its end point.
    const std::vector<std::pair<FLONG, ULONG>> want = {
        {PD_BEGINSUBPATH | PD_RESETSTYLE, 2},
        {PD_BEZIERS, 3},
        {PD_ENDSUBPATH | PD_CLOSEFIGURE, 1},
        {PD_BEGINSUBPATH | PD_RESETSTYLE | PD_ENDSUBPATH, 2},
    };
    EXPECT_EQ(records, want);
    RECTFX bounds{};
    PATHOBJ_vGetBounds(p.obj, &bounds);
    // The bounds are in sixteenths of a pixel: the leftmost point 1 gives 16 and the topmost point
    // 2 gives 32.
    EXPECT_EQ(bounds.xLeft, 16);
    EXPECT_EQ(bounds.yTop, 32);
    EXPECT_EQ(bounds.xRight, 30 * 16);
    EXPECT_EQ(bounds.yBottom, 30 * 16);
}

TEST(GdiBlend, AlphaBlendIsExactAtFullAndZeroAlphaAndGreyBetween) {
    Bitmap source(64, 64, BMF_32BPP, 0x00);  // black, alpha 0
    // The fourth byte of each pixel is its alpha; the colour stays black. With alpha format 0 the
    // first three blends use the constant alpha alone.
    for (size_t i = 3; i < source.bits.size(); i += 4) source.bits[i] = 0xFF;
    RECTL trg{0, 0, 64, 64}, src{0, 0, 64, 64};
    for (BYTE alpha : {BYTE{255}, BYTE{0}, BYTE{128}}) {
        Bitmap b;
        BLENDOBJ blend{{AC_SRC_OVER, 0, alpha, 0}};
        ASSERT_TRUE(EngAlphaBlend(b.so, source.so, nullptr, nullptr, &trg, &src, &blend));
        const long black = b.CountBlack(trg);
        // Half-strength black over white is a mid grey, which a 1-bit target can show only as
        // about half black pixels, hence the 10% tolerance. Full and zero alpha have to be exact.
        const long want = alpha == 255 ? 64 * 64 : alpha == 0 ? 0 : 64 * 64 / 2;
        EXPECT_NEAR(black, want, alpha == 128 ? 64 * 64 / 10 : 0) << int{alpha};
        EXPECT_EQ(b.CountBlack({64, 0, kW, kH}), 0);
    }
    // The source's own alpha: transparent pixels keep the target.
    for (size_t i = 3; i < source.bits.size() / 2; i += 4) source.bits[i] = 0;
    Bitmap b;
    BLENDOBJ blend{{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}};
    ASSERT_TRUE(EngAlphaBlend(b.so, source.so, nullptr, nullptr, &trg, &src, &blend));
    EXPECT_EQ(b.CountBlack({0, 0, 64, 32}), 0);
    EXPECT_EQ(b.CountBlack({0, 32, 64, 64}), 64 * 32);
}

TEST(GdiBlend, GradientsRunFromOneColourToTheOther) {
    // The colour channels are 16 bits wide, with 0xFF00 as white. The rectangles use the first two
    // vertices as opposite corners, which is why the count passed below is 2.
    TRIVERTEX v[3] = {{0, 0, 0, 0, 0, 0}, {256, 100, 0xFF00, 0xFF00, 0xFF00, 0}, {0, 200, 0xFF00, 0xFF00, 0xFF00, 0}};
    GRADIENT_RECT rect{0, 1};
    for (ULONG mode : {GRADIENT_FILL_RECT_H, GRADIENT_FILL_RECT_V}) {
        Bitmap b;
        ASSERT_TRUE(EngGradientFill(b.so, nullptr, nullptr, v, 2, &rect, 1, nullptr, nullptr, mode));
        const bool h = mode == GRADIENT_FILL_RECT_H;
        // The strip next to the black end, 16 columns or 8 rows depending on the direction; the
        // strip after it lies at the white end.
        const RECTL first = h ? RECTL{0, 0, 16, 100} : RECTL{0, 0, 256, 8};
        const RECTL last = h ? RECTL{240, 0, 256, 100} : RECTL{0, 92, 256, 100};
        EXPECT_GT(b.CountBlack(first), (first.right - first.left) * (first.bottom - first.top) * 8 / 10);
        EXPECT_LT(b.CountBlack(last), (last.right - last.left) * (last.bottom - last.top) * 2 / 10);
        // An even run from black to white averages to half black over the whole area.
        EXPECT_NEAR(b.CountBlack({0, 0, 256, 100}), 256 * 100 / 2, 256 * 100 / 10);
        EXPECT_EQ(b.CountBlack({0, 100, kW, kH}), 0);
    }
    // A black triangle: inside black, outside untouched.
    TRIVERTEX t[3] = {{10, 10, 0, 0, 0, 0}, {200, 10, 0, 0, 0, 0}, {10, 190, 0, 0, 0, 0}};
    GRADIENT_TRIANGLE tri{0, 1, 2};
    Bitmap b;
    ASSERT_TRUE(EngGradientFill(b.so, nullptr, nullptr, t, 3, &tri, 1, nullptr, nullptr, GRADIENT_FILL_TRIANGLE));
    EXPECT_TRUE(b.Black(20, 20));
    // Inside the triangle's bounding box but beyond its slanted edge, so filling the box instead
    // would show here.
    EXPECT_FALSE(b.Black(190, 180));
    // The legs are 190 and 180 long, an area of 17100; 400 allows about two pixels per row along
    // the slanted edge.
    EXPECT_NEAR(b.CountBlack({0, 0, kW, kH}), 190 * 180 / 2, 400);
}

TEST(GdiBlend, TransparentAndParallelogramBlits) {
    // An 8-bit source whose index 3 is the key: those pixels keep the target.
    Bitmap source(16, 16, BMF_8BPP, 0);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) source.bits[static_cast<size_t>(y * 16 + x)] = x < 8 ? 3 : 0;
    // Index 3, the key, is itself black, so if the key were ignored the left half would come out
    // black instead of keeping the white target.
    const ULONG palette[4] = {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
    XLATEOBJ* xlate = plat::CreateXlateToMono(palette, 4);
    Bitmap b;
    RECTL trg{0, 0, 32, 32}, src{0, 0, 16, 16};
    ASSERT_TRUE(EngTransparentBlt(b.so, source.so, nullptr, xlate, &trg, &src, 3, 0));
    // At double size the source's key columns 0-7 cover target columns 0-15, and columns 8-15
    // cover 16-31.
    EXPECT_EQ(b.CountBlack({0, 0, 16, 32}), 0);
    EXPECT_EQ(b.CountBlack({16, 0, 32, 32}), 16 * 32);
    plat::DeleteXlate(xlate);
    // A 1-bit picture turned a quarter: (x, y) of the source lands at (h - 1 - y, x).
    Bitmap pic(32, 16, BMF_1BPP, 0xFF);
    pic.bits[0] = 0x7F;  // source pixel (0, 0) black
    // Row 15, byte 3, lowest bit: the bottom right pixel of the 32 x 16 source. These two opposite
    // corners are enough to tell a turn from a mirror image.
    pic.bits[static_cast<size_t>(15 * pic.stride + 3)] = 0xFE;  // (31, 15)
    Bitmap out;
    // Targets of the source's upper left, upper right and lower left corners, in sixteenths of a
    // pixel: (16, 0), (16, 32) and (0, 0). The 32 x 16 picture becomes 16 wide and 32 high.
    POINTFIX points[3] = {{16 * 16, 0}, {16 * 16, 32 * 16}, {0, 0}};
    RECTL whole{0, 0, 32, 16};
    ASSERT_TRUE(EngPlgBlt(out.so, pic.so, nullptr, nullptr, nullptr, nullptr, nullptr, points, &whole, nullptr, COLORONCOLOR));
    EXPECT_EQ(out.CountBlack({0, 0, kW, kH}), 2);
    // Source (0, 0) lands at (16 - 1 - 0, 0) = (15, 0), and (31, 15) at (16 - 1 - 15, 31) = (0,
    // 31).
    EXPECT_TRUE(out.Black(15, 0));
    EXPECT_TRUE(out.Black(0, 31));
}

}  // namespace
