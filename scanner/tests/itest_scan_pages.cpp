// Whole pages scanned through the library from the simulated device and
// compared with the device's test image at the requested resolution:
// flatbed pages byte for byte, line art bit for bit, rescaled and feeder
// pages (replication and area scaling) wherever the image is uniform around
// the pixel.
#include <gtest/gtest.h>

#include "scan_test_support.h"

namespace {

using namespace rt552ctest;

struct PageCase {
    const char* name;
    SCAN_PARAMETER request;
    DWORD margin;  // 0: every sample exact
    DWORD sheets = 0;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class ScanPages : public ::testing::TestWithParam<PageCase> {
protected:
    mfptest::TempRoot root;
    SimulatedDevice device;
};

TEST_P(ScanPages, DeliveredLinesMatchTheTestImage) {
    const PageCase& c = GetParam();
    LoadSheets(device, c.sheets);
    ScanSession s(device);
    SCAN_PARAMETER p = c.request;
    ASSERT_EQ(s.x.SetScanParameter(&p), 1) << s.driver.Status();
    const DWORD lineBytes = LineBytes(c.request);
    PageResult page = ScanPage(s, lineBytes, c.request.Lines);
    ASSERT_TRUE(page.started);
    ASSERT_TRUE(page.read);
    EXPECT_TRUE(page.stopped);

    const SCAN_PARAMETER& q = c.request;
    const DWORD spp = q.ImageType == 4 ? 3 : 1;
    // A feeder page is the stack's first sheet, with its mark.
    const DWORD sheet = c.sheets > 0 ? 1 : 0;
    DWORD checked = 0, wrong = 0;
    for (DWORD j = 0; j < q.Lines; ++j) {
        const std::uint8_t* line = page.data.data() + std::size_t{j} * lineBytes;
        for (DWORD i = 0; i < q.Pixels; ++i) {
            for (DWORD k = 0; k < spp; ++k) {
                if (c.margin && !Interior(q, i, j, k, c.margin)) continue;
                int got, want;
                if (q.ImageType == 0) {
                    got = (line[i / 8] >> (7 - i % 8)) & 1;
                    want = Expected(q, i, j, 0, 0, sheet) < 127 ? 1 : 0;
                } else {
                    got = line[i * spp + k];
                    want = Expected(q, i, j, k, 0, sheet);
                }
                ++checked;
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "line " << j << " pixel " << i << " sample " << k << ": " << got << " not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked;
    // Most of the page is checked even with a margin.
    EXPECT_GT(checked, DWORD{q.Pixels} * q.Lines * spp / 3);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ScanPages,
    ::testing::Values(
        // Flatbed at table resolutions: the device's lines pass unchanged,
        // over several ring slots for the larger ones.
        PageCase{"FlatbedGrey300", Request(2, 0, 300, 2400, 700, 30, 45), 0},
        PageCase{"FlatbedColour300", Request(4, 0, 300, 600, 500, 0, 0), 0},
        PageCase{"FlatbedGrey600", Request(2, 0, 600, 1200, 400, 75, 75), 0},
        PageCase{"FlatbedGrey100", Request(2, 0, 100, 300, 200), 0},
        PageCase{"FlatbedLineArt300", Request(0, 0, 300, 1200, 600, 0, 0), 0},
        // Taken at the next resolution of the table and scaled down.
        PageCase{"FlatbedGrey250", Request(2, 0, 250, 500, 300), 12},
        PageCase{"FlatbedColour120", Request(4, 0, 120, 240, 180), 24},
        // 1200 dpi flatbed: 600 dpi replicated to 1200.
        PageCase{"FlatbedLineArt1200", Request(0, 0, 1200, 1600, 400), 12},
        // The feeder scans at 150 or 200 dpi; the host replicates and scales.
        PageCase{"FeederGrey300", Request(2, 1, 300, 900, 400), 30, 1},
        PageCase{"FeederColour300", Request(4, 1, 300, 600, 400), 30, 1},
        PageCase{"FeederColour600", Request(4, 1, 600, 800, 600), 30, 1},
        PageCase{"FeederGrey200", Request(2, 1, 200, 400, 300), 30, 1},
        PageCase{"FeederLineArt300", Request(0, 1, 300, 800, 300), 30, 1},
        // The largest replication factors: 6 (grey) and 8 (colour) to 1200 dpi.
        PageCase{"FeederGrey1200", Request(2, 1, 1200, 1200, 900), 30, 1},
        PageCase{"FeederColour1200", Request(4, 1, 1200, 1200, 900), 30, 1},
        PageCase{"FeederColour450", Request(4, 1, 450, 600, 500), 30, 1},
        PageCase{"FlatbedColour400", Request(4, 0, 400, 800, 500), 12}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
