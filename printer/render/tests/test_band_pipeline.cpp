// Pages drawn on the band surface through the document, page and band
// entries come out of the simulated printer's decoder pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>

#include "band_pipeline.h"
#include "common/jbig_encoder.h"
#include "page_entries.h"
#include "render_job_fixture.h"
#include "win/testing/gdi.h"

namespace {

// The test drawing in page coordinates: two filled rectangles, a frame and a
// row of glyph-like marks, none symmetric under a half or quarter turn.
bool Black(LONG x, LONG y) {
    if (x >= 100 && x < 400 && y >= 150 && y < 260) return true;
    if (x >= 1200 && x < 1213 && y >= 1600 && y < 3000) return true;
    const bool frame = x >= 50 && x < 2000 && y >= 40 && y < 1700;
    if (frame && (x < 53 || x >= 1997 || y < 43 || y >= 1697)) return true;
    if (y >= 900 && y < 940 && x >= 300 && x < 1100) {
        const LONG cell = (x - 300) % 40, row = y - 900;
        return cell < 24 && ((cell + row) % 7 == 0 || cell < 3 || row < 3);
    }
    return false;
}

class BandPipelineTest : public rendertest::SurfaceJobFixture {
protected:
    // Builds the record with bands of one block each, so a page has several.
    render::DeviceRecord& BuildBanded(const render::SettingsRecord& s) {
        auto& r = Build(s);
        r.flags &= ~render::kFlagOneBand;
        const bool turned = (r.bandLayout & render::kLayoutTurned) != 0;
        DWORD& band = turned ? r.bandWidth : r.bandHeight;
        band = std::min(band, r.linesPerBlock);
        surface_ = EngLockSurface(r.deviceSurface);
        EXPECT_NE(surface_, nullptr);
        return r;
    }
    // Renders one page band by band as the engine does; returns the bands' origins.
    std::vector<POINTL> RenderPage(render::DeviceRecord& r) {
        std::vector<POINTL> origins;
        EXPECT_TRUE(render::DrvStartPage(surface_));
        POINTL o{};
        EXPECT_TRUE(render::DrvStartBanding(surface_, &o));
        while (o.x != -1 || o.y != -1) {
            origins.push_back(o);
            for (DWORD y = 0; y < r.bandHeight; ++y)
                for (DWORD x = 0; x < r.bandWidth; ++x)
                    if (Black(o.x + static_cast<LONG>(x), o.y + static_cast<LONG>(y)))
                        r.bandBuffer[y * r.bandBytesPerLine + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
            EXPECT_TRUE(render::DrvNextBand(surface_, &o));
            if (origins.size() > 100) break;
        }
        return origins;
    }

    static bool Decoded(const mfpsim::print::PageReport& p, DWORD x, DWORD y) {
        const size_t stride = p.paddedWidth / 8;
        return (p.bitmap[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
    }
};

TEST_F(BandPipelineTest, StraightPortraitPageIsDecodedAsDrawn) {
    auto& r = BuildBanded(Settings());
    ASSERT_TRUE(r.bandLayout & render::kLayoutStraight);
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    const auto origins = RenderPage(r);
    ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
    const LONG W = r.geometry.printableWidth, H = r.geometry.printableHeight;
    ASSERT_GT(origins.size(), 1u);
    for (size_t i = 0; i < origins.size(); ++i) EXPECT_EQ(origins[i].y, static_cast<LONG>(i * r.bandHeight));

    const auto report = Check();
    ASSERT_EQ(report.pages.size(), 1u);
    const auto& page = report.pages[0];
    ASSERT_EQ(page.rasterHeight, H);
    ASSERT_GE(page.paddedWidth, W);
    long mismatches = 0, black = 0;
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < static_cast<LONG>(page.paddedWidth); ++x) {
            const bool want = x < W && Black(x, y);
            black += want;
            mismatches += Decoded(page, static_cast<DWORD>(x), static_cast<DWORD>(y)) != want;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(page.decodedBlack, static_cast<uint64_t>(black));
}

TEST_F(BandPipelineTest, LandscapePageGoesOutTurnedAQuarterClockwise) {
    auto& r = BuildBanded(Settings([](auto& s) { s.dm.dmOrientation = DMORIENT_LANDSCAPE; }));
    ASSERT_TRUE(r.bandLayout & render::kLayoutTurned);
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    const auto origins = RenderPage(r);
    ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
    ASSERT_GT(origins.size(), 1u);
    EXPECT_EQ(origins[1].x, static_cast<LONG>(r.bandWidth));

    const auto report = Check();
    ASSERT_EQ(report.pages.size(), 1u);
    const auto& page = report.pages[0];
    // Landscape W x H becomes H wide (the band's lines) and W high.
    const LONG W = r.geometry.printableWidth, B = static_cast<LONG>(r.bandHeight);
    ASSERT_EQ(page.rasterHeight, W);
    long mismatches = 0;
    for (LONG k = 0; k < W; ++k)
        for (LONG j = 0; j < static_cast<LONG>(page.paddedWidth); ++j) {
            const bool want = j < B && Black(k, B - 1 - j);
            mismatches += Decoded(page, static_cast<DWORD>(j), static_cast<DWORD>(k)) != want;
        }
    EXPECT_EQ(mismatches, 0);
}

// Back sides turned by 180 degrees: portrait with straight bands (dmDuplex 3)
// and landscape with turned bands (dmDuplex 2).
class BackSideTest : public BandPipelineTest, public ::testing::WithParamInterface<SHORT> {};

TEST_P(BackSideTest, DuplexBackSideIsTurnedByHalf) {
    {
        const SHORT orientation = GetParam();
        const bool landscape = orientation == DMORIENT_LANDSCAPE;
        auto& r = BuildBanded(Settings([&](auto& s) {
            s.dm.dmOrientation = orientation;
            s.dm.dmDuplex = landscape ? 2 : 3;
        }));
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        RenderPage(r);
        const auto back = RenderPage(r);
        ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
        // The back side's bands run from the end of the page back to its start.
        ASSERT_GT(back.size(), 1u);
        EXPECT_GT(landscape ? back[0].x : back[0].y, landscape ? back[1].x : back[1].y);
        EXPECT_EQ(landscape ? back.back().x : back.back().y, 0);

        const auto report = Check();
        ASSERT_EQ(report.pages.size(), 2u);
        const auto& page = report.pages[1];
        const LONG W = r.geometry.printableWidth, H = r.geometry.printableHeight;
        const LONG B = static_cast<LONG>(r.bandHeight);
        long mismatches = 0;
        for (LONG y = 0; y < static_cast<LONG>(page.rasterHeight); ++y)
            for (LONG x = 0; x < static_cast<LONG>(page.paddedWidth); ++x) {
                // Landscape: a quarter turn counter-clockwise; portrait: a half turn.
                const bool want = landscape ? x < B && Black(W - 1 - y, x) : x < W && Black(W - 1 - x, H - 1 - y);
                mismatches += Decoded(page, static_cast<DWORD>(x), static_cast<DWORD>(y)) != want;
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(page.rasterHeight, landscape ? W : H);
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, BackSideTest,
                         ::testing::Values(SHORT{DMORIENT_PORTRAIT}, SHORT{DMORIENT_LANDSCAPE}));

TEST_F(BandPipelineTest, NegativeBandIsSentAsDrawn) {
    auto& r = BuildBanded(Settings());
    r.negative = 1;
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    RenderPage(r);
    ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
    const auto report = Check();
    ASSERT_EQ(report.pages.size(), 1u);
    // White (1 bits in the band) prints as dots; drawn dots stay clear.
    EXPECT_FALSE(Decoded(report.pages[0], 120, 200));
    EXPECT_TRUE(Decoded(report.pages[0], 10, 10));
}

TEST_F(BandPipelineTest, SpoolingAndHalfTurnDecisions) {
    const struct {
        DWORD copies, collate, reverse;
        SHORT duplex;
        bool spool;
    } spool[] = {{3, 0, 0, 1, false}, {3, 1, 0, 1, true}, {1, 0, 1, 1, true}, {1, 0, 0, 5, true},
                 {2, 0, 0, 2, true}, {1, 0, 0, 2, false}, {1, 1, 0, 1, false}};
    render::DeviceRecord r;
    for (const auto& c : spool) {
        r.copies = c.copies;
        r.collate = c.collate;
        r.reverseOrder = c.reverse;
        r.settings.dm.dmDuplex = c.duplex;
        EXPECT_EQ(render::NeedsSpooling(r), c.spool) << c.copies << " " << c.collate << " " << c.duplex;
    }
    const struct {
        SHORT duplex, orientation;
        DWORD page;
        bool turned;
    } turn[] = {{2, DMORIENT_LANDSCAPE, 2, true}, {2, DMORIENT_LANDSCAPE, 3, false}, {2, DMORIENT_PORTRAIT, 2, false},
                {3, DMORIENT_PORTRAIT, 4, true},  {3, DMORIENT_LANDSCAPE, 2, false}, {1, DMORIENT_PORTRAIT, 2, false}};
    for (const auto& c : turn) {
        r.settings.dm.dmDuplex = c.duplex;
        r.settings.dm.dmOrientation = c.orientation;
        r.pagesStarted = c.page;
        EXPECT_EQ(render::TurnedBackSide(r), c.turned) << c.duplex << " " << c.orientation << " " << c.page;
    }
}

TEST_F(BandPipelineTest, HalfTurnedBandsStepUpAndShortenTheLast) {
    auto& r = BuildBanded(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    r.geometry.printableHeight = 7000;
    r.bandHeight = 3000;
    r.bandBuffer.resize(static_cast<size_t>(r.bandBytesPerLine) * r.bandHeight);
    r.flags |= render::kFlagTurned180;
    std::vector<std::pair<LONG, DWORD>> bands;
    POINTL o = render::FirstBandOrigin(&r);
    while (o.y != -1 && bands.size() < 10) {
        bands.emplace_back(o.y, r.currentBandHeight);
        EXPECT_TRUE(render::NextBandOrigin(&r, &o));
    }
    const std::vector<std::pair<LONG, DWORD>> want = {{4000, 3000}, {1000, 3000}, {0, 1000}};
    EXPECT_EQ(bands, want);
    render::EndJob(&r);
}

TEST_F(BandPipelineTest, EntriesFailWithoutAWriterOrABandedPage) {
    auto& r = BuildBanded(Settings());
    // The writer cannot start: the job is refused rather than losing its pages.
    render::test::FailOutputBuffer(1);
    EXPECT_FALSE(render::DrvStartDoc(surface_, nullptr, 1));
    EXPECT_FALSE(r.flags & render::kFlagJobOpen);
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    // A banded page is not sent whole.
    EXPECT_FALSE(render::DrvSendPage(surface_));
    // Banding starts only on the device surface.
    SURFOBJ* band = r.bandSurface;
    const USHORT type = band->iType;
    band->dhpdev = reinterpret_cast<DHPDEV>(&r);
    POINTL o{};
    EXPECT_FALSE(render::DrvStartBanding(band, &o));
    band->dhpdev = nullptr;
    EXPECT_EQ(band->iType, type);
    // An abort stays with the job: DrvEndDoc reports it, and frees the
    // writer so that the record's next job starts.
    plat::test::SetEngineAbort(nullptr, true);
    EXPECT_FALSE(render::DrvStartPage(surface_));
    plat::test::SetEngineAbort(nullptr, false);
    EXPECT_FALSE(render::DrvStartPage(surface_));
    EXPECT_FALSE(render::DrvEndDoc(surface_, 0));
    EXPECT_EQ(r.job, nullptr);
    EXPECT_FALSE(r.flags & render::kFlagJobOpen);
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 2));
    EXPECT_TRUE(render::DrvEndDoc(surface_, 0));
}

}  // namespace

namespace {

TEST_F(BandPipelineTest, OneBandPageIsSentWholeAndReportsItsBand) {
    auto& r = Build(Settings());
    const LONG W = r.geometry.printableWidth, H = r.geometry.printableHeight;
    ASSERT_GE(static_cast<LONG>(r.bandHeight), H);
    r.flags |= render::kFlagOneBand;
    surface_ = EngLockSurface(r.deviceSurface);
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    ASSERT_TRUE(render::DrvStartPage(surface_));
    PERBANDINFO info{};
    ASSERT_TRUE(render::DrvQueryPerBandInfo(surface_, &info));
    EXPECT_FALSE(info.bRepeatThisBand);
    EXPECT_EQ(info.szlBand.cx, static_cast<LONG>(r.bandWidth));
    EXPECT_EQ(info.szlBand.cy, H);
    EXPECT_EQ(info.ulHorzRes, static_cast<ULONG>(gdi_.ulHorzRes));
    EXPECT_EQ(info.ulVertRes, static_cast<ULONG>(gdi_.ulVertRes));
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < W; ++x)
            if (Black(x, y)) r.bandBuffer[static_cast<size_t>(y) * r.bandBytesPerLine + x / 8] &= static_cast<BYTE>(~(0x80 >> (x % 8)));
    ASSERT_TRUE(render::DrvSendPage(surface_));
    ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
    const auto report = Check();
    ASSERT_EQ(report.pages.size(), 1u);
    long mismatches = 0;
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < W; ++x) mismatches += Decoded(report.pages[0], static_cast<DWORD>(x), static_cast<DWORD>(y)) != Black(x, y);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

namespace {

TEST_F(BandPipelineTest, PosterPageRunsThroughAllFourTiles) {
    auto& r = BuildBanded(Settings([](auto& s) { s.priv.Poster = 1; }));
    ASSERT_EQ(r.posterTiles, 2u);
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    const auto origins = RenderPage(r);
    ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
    const LONG W = r.geometry.unscaledWidth, H = r.geometry.unscaledHeight;
    const size_t perTile = (static_cast<size_t>(H) + r.bandHeight - 1) / r.bandHeight;
    ASSERT_EQ(origins.size(), 4 * perTile);
    EXPECT_EQ(origins[perTile].x, W);
    EXPECT_EQ(origins[2 * perTile].y, H);
    EXPECT_EQ(r.pagesStarted, 4u);

    const auto report = Check();
    ASSERT_EQ(report.pages.size(), 4u);
    for (LONG t = 0; t < 4; ++t) {
        const auto& page = report.pages[static_cast<size_t>(t)];
        const LONG ox = (t % 2) * W, oy = (t / 2) * H;
        long mismatches = 0;
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x)
                mismatches += Decoded(page, static_cast<DWORD>(x), static_cast<DWORD>(y)) != Black(ox + x, oy + y);
        EXPECT_EQ(mismatches, 0) << t;
    }
}

}  // namespace

namespace {

LONG RefuseSecondBlock(const BYTE* source, BYTE* output, DWORD sourceLength, DWORD outputSize, DWORD bytesPerLine,
                       DWORD blocksBefore, DWORD templ, DWORD atMode, DWORD tx) {
    if (blocksBefore == 1) return printer::kJbigRefused;
    return printer::MonoCompress(source, output, sourceLength, outputSize, bytesPerLine, blocksBefore, templ, atMode,
                                 tx);
}

// A band that cannot go out fails the page where it fails: the page and the
// job are closed at once, and every later entry fails without writing.
TEST_F(BandPipelineTest, AFailedBandEndsThePageAndTheJob) {
    const struct {
        const char* what;
        bool landscape;
        size_t goodBands;  // bands that go out before the failing one
    } cases[] = {{"the writer refuses the second band", false, 1},
                 {"a turned band's chunk size breaks the rotation rule", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& r = BuildBanded(Settings([&](auto& s) {
            if (c.landscape) s.dm.dmOrientation = DMORIENT_LANDSCAPE;
        }));
        if (c.landscape) r.linesPerBlock = 7;  // chunks of 7 output lines cannot be cut from 8-column groups
        else render::test::SetCompressor(&RefuseSecondBlock);
        // Each case's job follows the earlier one on the port.
        const auto start = static_cast<std::ptrdiff_t>(Stream().size());
        ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
        ASSERT_TRUE(render::DrvStartPage(surface_));
        POINTL o{};
        ASSERT_TRUE(render::DrvStartBanding(surface_, &o));
        for (size_t i = 0; i < c.goodBands; ++i) EXPECT_TRUE(render::DrvNextBand(surface_, &o));
        EXPECT_FALSE(render::DrvNextBand(surface_, &o));
        EXPECT_EQ(o.x, -1);
        EXPECT_EQ(o.y, -1);
        render::test::SetCompressor(nullptr);
        const auto closed = Stream();
        EXPECT_FALSE(render::DrvNextBand(surface_, &o));
        EXPECT_FALSE(render::DrvStartPage(surface_));
        EXPECT_FALSE(render::DrvEndDoc(surface_, 0));
        EXPECT_EQ(r.job, nullptr);
        const auto all = Stream();
        EXPECT_EQ(all, closed);
        const std::vector<BYTE> stream(all.begin() + start, all.end());
        // The printer reads the page as far as it went, then its trailer and
        // the job end: it finds the page broken and is ready for the next job.
        const auto report = mfpsim::print::CheckJob(stream);
        EXPECT_TRUE(report.error);
        EXPECT_EQ(mfpsim::print::WholeJobLength(stream), stream.size());
        const BYTE marker[] = {0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
        EXPECT_NE(std::search(stream.begin(), stream.end(), std::begin(marker), std::end(marker)), stream.end());
        Release();
    }
}

}  // namespace

namespace {

// A landscape Legal poster at 1200 dpi: its turned bands go out in chunks of
// whole blocks, so every stripe inside a tile is as long as the band header
// says and each tile decodes whole, with every drawn dot.
TEST_F(BandPipelineTest, LandscapePosterAt1200DpiDecodesWhole) {
    // The record's own band size: bands wider than a chunk.
    auto& r = Build(Settings([](auto& s) {
        s.priv.Poster = 1;
        s.dm.dmOrientation = DMORIENT_LANDSCAPE;
        s.dm.dmPaperSize = 5;
        s.dm.dmPrintQuality = s.dm.dmYResolution = 1200;
    }));
    surface_ = EngLockSurface(r.deviceSurface);
    ASSERT_NE(surface_, nullptr);
    ASSERT_TRUE(r.bandLayout & render::kLayoutTurned);
    ASSERT_GT(r.bandWidth, r.linesPerBlock);
    ASSERT_EQ(r.posterTiles, 2u);
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    ASSERT_TRUE(render::DrvStartPage(surface_));
    POINTL o{};
    ASSERT_TRUE(render::DrvStartBanding(surface_, &o));
    // One vertical bar per band (turned bands run along x), 8 columns wide.
    uint64_t drawn = 0;
    for (int guard = 0; (o.x != -1 || o.y != -1) && guard < 400; ++guard) {
        const DWORD width = r.currentBandWidth;
        if (width > 20) {
            for (DWORD y = 100; y < 300 && y < r.bandHeight; ++y) {
                r.bandBuffer[y * r.bandBytesPerLine + 1] = 0x00;
                ++drawn;
            }
        }
        ASSERT_TRUE(render::DrvNextBand(surface_, &o));
    }
    ASSERT_TRUE(render::DrvEndDoc(surface_, 0));
    const auto report = Check();
    ASSERT_EQ(report.pages.size(), 4u);
    uint64_t black = 0;
    for (const auto& page : report.pages) {
        black += page.decodedBlack;
        EXPECT_EQ(page.dotCount, page.decodedBlack);
        // Every stripe but the page's last is a whole block.
        EXPECT_EQ(page.blocks.size(), (page.rasterHeight + page.linesPerBlock - 1) / page.linesPerBlock);
    }
    EXPECT_EQ(black, drawn * 8);
}

}  // namespace
