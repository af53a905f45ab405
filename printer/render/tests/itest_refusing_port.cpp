// A job through the document and page entries to a printer port of the test's
// own that refuses data: the entries' results, the bytes that reached the
// port, and what the printer's checker reads of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/jbig_encoder.h"
#include "page_entries.h"
#include "pdev.h"
#include "print_stream_check.h"
#include "scripted_endpoint.h"
#include "settings_record.h"
#include "stream_writer.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The printer port usbprint0 (USB001) in the root's dev folder, speaking the
// device endpoint protocol. A write takes at most `perWrite` bytes (0: all),
// and once `failAfter` bytes are taken every write is answered with a failed
// status (a write that reaches the limit is taken short up to it).
class ScriptedPort {
public:
    ScriptedPort(const std::filesystem::path& root, DWORD perWrite, size_t failAfter)
        : perWrite_(perWrite),
          failAfter_(failAfter),
          endpoint_(root / "dev" / "usbprint0", [this](const Bytes& request) { return Answer(request); }) {}
    Bytes Taken() {
        std::lock_guard lock(mutex_);
        return taken_;
    }
    int FailedWrites() {
        std::lock_guard lock(mutex_);
        return failed_;
    }

private:
    Bytes Answer(const Bytes& request) {
        if (request[0] != 'W') return {0};  // reads and controls: success, no data
        std::lock_guard lock(mutex_);
        const size_t offered = request.size() - 1;
        if (taken_.size() >= failAfter_) {
            ++failed_;
            return {1, 0, 0, 0, 0};
        }
        size_t n = std::min(offered, failAfter_ - taken_.size());
        if (perWrite_ != 0) n = std::min<size_t>(n, perWrite_);
        taken_.insert(taken_.end(), request.begin() + 1, request.begin() + 1 + static_cast<std::ptrdiff_t>(n));
        return mfptest::Accepted(static_cast<std::uint32_t>(n));
    }

    DWORD perWrite_;
    size_t failAfter_;
    std::mutex mutex_;
    Bytes taken_;
    int failed_ = 0;
    mfptest::ScriptedEndpoint endpoint_;  // last: its thread stops before the rest goes
};

constexpr std::uint8_t kMarker[9] = {0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
constexpr char kQueue[] = "Port Queue";

// A drawing with enough detail for a raster of many blocks.
bool Black(LONG x, LONG y) {
    if (x >= 300 && x < 2600 && y >= 400 && y < 5200) return (x / 9 + y / 7) % 4 == 0 || (x * 7 + y * 3) % 61 < 5;
    return x >= 3000 && x < 3040 && y >= 200 && y < 6000;
}

struct EntryResults {
    BOOL startDoc, startPage, sendPage, endDoc;
    bool operator==(const EntryResults&) const = default;
};

std::ostream& operator<<(std::ostream& o, const EntryResults& e) {
    return o << "StartDoc " << e.startDoc << ", StartPage " << e.startPage << ", SendPage " << e.sendPage
             << ", EndDoc " << e.endDoc;
}

class RefusingPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        render::SetMetricFlag(true);
        PRINTER_INFO_2W info{};
        std::u16string name = plat::Utf8ToWide(kQueue), port = u"USB001";
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        // Printing directly: each WritePrinter is the port's own answer, so
        // its refusals reach the driver.
        info.Attributes = PRINTER_ATTRIBUTE_DIRECT;
        HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer, nullptr);
        ClosePrinter(printer);
    }

    // Prints one page drawn into the one band of the page through the
    // document and page entries on a fresh printer handle.
    EntryResults PrintOnePage() {
        EntryResults e{};
        std::u16string name = plat::Utf8ToWide(kQueue);
        HANDLE printer = nullptr;
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
        render::SettingsRecord s;
        render::SetDefaultDevmode(&s, name.c_str());
        GDIINFO gdi{};
        DEVINFO dev{};
        DHPDEV h = render::EnablePDEV(&s.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, s.dm.dmDeviceName, printer);
        EXPECT_NE(h, nullptr);
        if (h == nullptr) return e;
        render::DeviceRecord& r = *render::RecordOf(h);
        render::CompletePDEV(h, reinterpret_cast<HDEV>(0x6000));
        EXPECT_NE(render::EnableSurface(h), nullptr);
        r.flags |= render::kFlagOneBand;
        EXPECT_GE(static_cast<LONG>(r.bandHeight), r.geometry.printableHeight);
        SURFOBJ* surface = EngLockSurface(r.deviceSurface);
        e.startDoc = render::DrvStartDoc(surface, nullptr, 1);
        e.startPage = render::DrvStartPage(surface);
        for (LONG y = 0; y < r.geometry.printableHeight; ++y)
            for (LONG x = 0; x < r.geometry.printableWidth; ++x)
                if (Black(x, y))
                    r.bandBuffer[static_cast<size_t>(y) * r.bandBytesPerLine + static_cast<size_t>(x) / 8] &=
                        static_cast<BYTE>(~(0x80 >> (x % 8)));
        e.sendPage = render::DrvSendPage(surface);
        e.endDoc = render::DrvEndDoc(surface, 0);
        EngUnlockSurface(surface);
        render::DisableSurface(h);
        render::DisablePDEV(h);
        ClosePrinter(printer);
        return e;
    }

    // The stream of the job on a port that takes everything.
    Bytes GoodStream() {
        ScriptedPort port(root_.path(), 0, SIZE_MAX);
        const EntryResults e = PrintOnePage();
        EXPECT_EQ(e, (EntryResults{TRUE, TRUE, TRUE, TRUE}));
        return port.Taken();
    }

    mfptest::TempRoot root_;
};

// One case of a refusing port. failAfter counts from the job's start, or from
// its end when fromEnd is set (SIZE_MAX: never fails).
struct PortCase {
    const char* name;
    DWORD perWrite;
    size_t failAfter;
    bool fromEnd;
    EntryResults results;
};

std::ostream& operator<<(std::ostream& o, const PortCase& c) { return o << c.name; }

class RefusingPortCases : public RefusingPortTest, public ::testing::WithParamInterface<PortCase> {};

// The first 256 bytes are the job prologue with the page header in one write;
// the job end is the last 98 bytes, in one write after the page trailer.
const PortCase kPortCases[] = {
    {"FailsEveryWrite", 0, 0, false, {TRUE, FALSE, FALSE, FALSE}},
    {"TakesAtMost100BytesAWrite", 100, SIZE_MAX, false, {TRUE, TRUE, TRUE, TRUE}},
    {"FailsInsideTheJobHeader", 0, 100, false, {TRUE, FALSE, FALSE, FALSE}},
    {"FailsRightAfterTheJobHeader", 0, 256, false, {TRUE, TRUE, FALSE, FALSE}},
    {"FailsInsideTheRaster", 100, 3000, false, {TRUE, TRUE, FALSE, FALSE}},
    {"FailsInsideThePageTrailer", 0, 98 + 40, true, {TRUE, TRUE, FALSE, FALSE}},
    {"FailsInsideTheJobEnd", 0, 10, true, {TRUE, TRUE, TRUE, FALSE}},
    {"FailsRightAfterTheJob", 0, 0, true, {TRUE, TRUE, TRUE, TRUE}},
};

TEST_P(RefusingPortCases, EntriesFailFromTheRefusedWriteOnAndNothingFollowsIt) {
    const PortCase& c = GetParam();
    const Bytes good = GoodStream();
    const auto goodJob = mfpsim::print::CheckJob(good);
    ASSERT_TRUE(goodJob.complete) << mfpsim::print::Describe(goodJob);
    ASSERT_EQ(goodJob.pages.size(), 1u);
    ASSERT_GT(goodJob.pages[0].blocks.size(), 4u);
    ASSERT_GT(good.size(), 3000u + 98 + 140);

    const size_t limit = c.failAfter == SIZE_MAX ? SIZE_MAX : c.fromEnd ? good.size() - c.failAfter : c.failAfter;
    Bytes taken;
    int failed = 0;
    EntryResults results{};
    {
        ScriptedPort port(root_.path(), c.perWrite, limit);
        results = PrintOnePage();
        taken = port.Taken();
        failed = port.FailedWrites();
    }
    EXPECT_EQ(results, c.results);
    // What arrived is the job as far as the port took it, and after a failed
    // write the job wrote nothing more.
    const size_t expected = std::min(limit, good.size());
    ASSERT_EQ(taken.size(), expected);
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), good.begin()));
    EXPECT_EQ(failed, expected < good.size() ? 1 : 0);

    const auto job = mfpsim::print::CheckJob(taken);
    if (expected == good.size()) {
        // A port that kept taking data got every page header's trailer.
        EXPECT_TRUE(job.complete) << mfpsim::print::Describe(job);
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].bitmap, goodJob.pages[0].bitmap);
        EXPECT_GT(job.pages[0].decodedBlack, 0u);
    } else {
        EXPECT_FALSE(job.complete);
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, RefusingPortCases, ::testing::ValuesIn(kPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A compressor that refuses the page's third block.
LONG RefuseThirdBlock(const BYTE* source, BYTE* output, DWORD sourceLength, DWORD outputSize, DWORD bytesPerLine,
                      DWORD blocksBefore, DWORD templ, DWORD atMode, DWORD tx) {
    if (blocksBefore == 2) return printer::kJbigRefused;
    return printer::MonoCompress(source, output, sourceLength, outputSize, bytesPerLine, blocksBefore, templ, atMode,
                                 tx);
}

TEST_F(RefusingPortTest, AFailedBandClosesThePageAndTheJobAndFailsTheRest) {
    const Bytes good = GoodStream();
    const auto goodJob = mfpsim::print::CheckJob(good);
    ASSERT_TRUE(goodJob.complete);
    ASSERT_GT(goodJob.pages[0].blocks.size(), 3u);

    Bytes taken;
    EntryResults results{};
    {
        ScriptedPort port(root_.path(), 100, SIZE_MAX);
        render::test::SetCompressor(&RefuseThirdBlock);
        results = PrintOnePage();
        render::test::SetCompressor(nullptr);
        taken = port.Taken();
        EXPECT_EQ(port.FailedWrites(), 0);
    }
    EXPECT_EQ(results, (EntryResults{TRUE, TRUE, FALSE, FALSE}));

    // Job header, band header and the two blocks that were made, as in the
    // good stream; then at once the raster end marker.
    size_t raster = 256 + 18;
    for (size_t i = 0; i < 2; ++i) raster += goodJob.pages[0].blocks[i].size();
    ASSERT_GT(taken.size(), raster + 41);
    EXPECT_TRUE(std::equal(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(raster), good.begin()));
    EXPECT_TRUE(std::equal(std::begin(kMarker), std::end(kMarker), taken.begin() + static_cast<std::ptrdiff_t>(raster)));
    // The printer finds the page short exactly where its trailer begins ...
    const auto job = mfpsim::print::CheckJob(taken);
    ASSERT_TRUE(job.error);
    EXPECT_EQ(job.error->offset, raster + 1) << job.error->rule;
    // ... and the page trailer and the job end follow on the slot grid: the
    // marker with its zeros up to the grid, the page sum, dot count and page
    // end slots, then the job end.
    const size_t padded = (raster - 256 + 41 + 31) / 32 * 32 + 256;
    ASSERT_EQ(taken.size(), padded + 3 * 32 + 98);
    EXPECT_TRUE(std::all_of(taken.begin() + static_cast<std::ptrdiff_t>(raster) + 9,
                            taken.begin() + static_cast<std::ptrdiff_t>(padded), [](std::uint8_t b) { return b == 0; }));
    const std::uint8_t* p = taken.data() + padded;
    EXPECT_EQ(Bytes(p, p + 3), (Bytes{0x0B, 0x06, 0x1A}));
    EXPECT_EQ(Bytes(p + 32, p + 35), (Bytes{0x0B, 0x08, 0x1F}));
    EXPECT_EQ(Bytes(p + 64, p + 68), (Bytes{0x0B, 0x04, 0x18, 0xD9}));
    EXPECT_TRUE(std::equal(taken.end() - 98, taken.end(), good.end() - 98));
    // The printer sees the job end and is ready for the next job.
    EXPECT_EQ(mfpsim::print::WholeJobLength(taken), taken.size());
}

TEST_F(RefusingPortTest, PrintblankExitsNonZeroWhenItsJobFailed) {
    const auto printblank = (mfptest::BinDir() / "printblank").string();
    const struct {
        DWORD perWrite;
        size_t failAfter;
        int exit;
    } cases[] = {{0, 0, 1}, {0, 300, 1}, {100, SIZE_MAX, 0}};
    for (const auto& c : cases) {
        ScriptedPort port(root_.path(), c.perWrite, c.failAfter);
        EXPECT_EQ(mfptest::WaitPid(mfptest::Spawn(printblank, {kQueue})), c.exit) << c.failAfter;
        const Bytes taken = port.Taken();
        const auto job = mfpsim::print::CheckJob(taken);
        EXPECT_EQ(job.complete, c.exit == 0) << mfpsim::print::Describe(job);
        EXPECT_EQ(taken.size(), c.failAfter == SIZE_MAX ? job.length : c.failAfter);
    }
}

// On a spooled queue the spooler keeps a refused job and retries it; the job
// turns to error, and printblank ends at that with exit status 1 instead of
// waiting for the queue to empty.
TEST_F(RefusingPortTest, PrintblankExitsNonZeroWhenItsSpooledJobIsInError) {
    plat::SetRootSetting("spool.retry_ms", "50");
    PRINTER_INFO_2W info{};
    std::u16string name = u"Spooled Queue", port = u"USB001";
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(printer, nullptr);
    {
        ScriptedPort refusing(root_.path(), 0, 0);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(mfptest::WaitPid(mfptest::Spawn((mfptest::BinDir() / "printblank").string(), {"Spooled Queue"})), 1);
        // Well before the 30 s printblank waits for a queue to empty.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
        EXPECT_TRUE(refusing.Taken().empty());
        EXPECT_GE(refusing.FailedWrites(), 1);
        // The job is still queued (in error) until it is purged.
        EXPECT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PURGE));
        EXPECT_TRUE(plat::test::WaitForIdleSpooler(10000));
    }
    ClosePrinter(printer);
}

}  // namespace
