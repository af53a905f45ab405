// printdemo's grey and path pages through the installed queue: each page the
// simulated printer decodes equals the page printdemo drew on a memory DC as
// its reference, with the pattern fills as the driver realises them. The
// grey page also on Legal at 1200 dpi with 6 MB of free memory reported, so
// that it is drawn in bands: a fill that crossed a band edge out of the
// page's phase would differ from the one-band reference.
#include <fstream>
#include <iterator>

#include "child_process.h"
#include "printer_dc_fixture.h"

namespace {

using namespace rendertest;

struct Pbm {
    LONG width = 0, height = 0;
    std::vector<BYTE> rows;  // 1 = black, width / 8 bytes a row
};

Pbm ReadPbm(const std::filesystem::path& file) {
    Pbm p;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    in >> magic >> p.width >> p.height;
    in.get();
    if (magic != "P4") return {};
    p.rows.assign(std::istreambuf_iterator<char>(in), {});
    return p;
}

TEST_F(PrinterDcTest, PrintdemoGreyAndPathPagesAreDecodedAsTheirReferences) {
    const struct {
        const char* name;
        const char* avail;
        const char* paper;
        const char* dpi;
        std::vector<std::string> pages;
    } cases[] = {
        {"A4 600, one band", "67108864", "9", "600", {"grey", "paths"}},
        {"Legal 1200, in bands", "6291456", "5", "1200", {"grey"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stream();
        std::filesystem::remove(root_.c() / "job.prn");
        ASSERT_TRUE(plat::SetRootSetting("memory.avail", c.avail));
        const auto refs = root_.path() / "refs";
        std::filesystem::remove_all(refs);
        std::filesystem::create_directories(refs);
        std::vector<std::string> args{"--queue", "DC Printer", "--paper", c.paper, "--dpi", c.dpi, "--reference", refs.string()};
        args.insert(args.end(), c.pages.begin(), c.pages.end());
        ASSERT_EQ(mfptest::WaitPid(mfptest::Spawn((mfptest::BinDir() / "printdemo").string(), args), 120000), 0);
        const auto report = mfpsim::print::CheckJob(Stream());
        ASSERT_FALSE(report.error) << report.error->rule << " at " << report.error->offset;
        ASSERT_TRUE(report.complete);
        ASSERT_EQ(report.pages.size(), c.pages.size());
        for (size_t n = 0; n < c.pages.size(); ++n) {
            SCOPED_TRACE(c.pages[n]);
            const auto& page = report.pages[n];
            const Pbm ref = ReadPbm(refs / ("page" + std::to_string(n + 1) + ".pbm"));
            ASSERT_EQ(static_cast<LONG>(page.paddedWidth), ref.width);
            ASSERT_GE(page.rasterHeight, ref.height);
            ASSERT_EQ(ref.rows.size(), static_cast<size_t>(ref.width / 8 * ref.height));
            const size_t rowBytes = static_cast<size_t>(ref.width / 8);
            long wrongBytes = 0, black = 0;
            for (LONG y = 0; y < page.rasterHeight; ++y)
                for (size_t x = 0; x < rowBytes; ++x) {
                    const BYTE decoded = page.bitmap[static_cast<size_t>(y) * rowBytes + x];
                    // The lines below the page (a 1200-dpi page carries 4 more) are white.
                    const BYTE expected = y < ref.height ? ref.rows[static_cast<size_t>(y) * rowBytes + x] : 0;
                    wrongBytes += decoded != expected;
                    black += __builtin_popcount(decoded);
                }
            EXPECT_EQ(wrongBytes, 0);
            EXPECT_GT(black, 100000);
        }
    }
}

}  // namespace
