// The printer port's intake: jobs found however their bytes are cut into
// writes, and the limit on what a port holds of a job whose end has not come.
#include <gtest/gtest.h>

#include <algorithm>

#include "print_jobs.h"
#include "printer_state.h"
#include "temp_root.h"

namespace {

using mfpsim::print::PrinterPart;
using mfpsim::print::ReceivePrinterData;

class PrinterPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        job_ = mfpsimtest::MakePrintJob(2);
        ASSERT_FALSE(job_.empty());
    }
    // Writes the bytes in pieces of `piece`; the results of the writes.
    std::vector<bool> Feed(PrinterPart& part, const std::vector<std::uint8_t>& bytes, std::size_t piece,
                           std::size_t limit = mfpsim::kDefaultPrintJobLimit) {
        std::vector<bool> taken;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            taken.push_back(ReceivePrinterData(part, "usbprint0", bytes.data() + at,
                                               std::min(piece, bytes.size() - at), root_.path() / "printed", limit));
        return taken;
    }

    mfptest::TempRoot root_;
    std::vector<std::uint8_t> job_;
};

TEST_F(PrinterPortTest, EveryJobIsFoundWhereverThePiecesCutItsEnd) {
    std::vector<std::uint8_t> two = job_;
    two.insert(two.end(), job_.begin(), job_.end());
    // Pieces of 1 to 33 bytes cut the job end at every place; 4096 as a driver writes.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{31}, std::size_t{32},
                              std::size_t{33}, std::size_t{4096}, two.size()}) {
        PrinterPart part;
        const auto taken = Feed(part, two, piece);
        EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](bool t) { return t; })) << piece;
        ASSERT_EQ(part.jobs.size(), 2u) << piece;
        for (const auto& job : part.jobs) {
            EXPECT_TRUE(job.complete) << piece;
            EXPECT_FALSE(job.error) << piece << ": " << job.error->rule;
            ASSERT_EQ(job.pages.size(), 2u) << piece;
            EXPECT_EQ(job.length, job_.size()) << piece;
            // The port keeps no raster in its reports; the pages are in their files.
            EXPECT_TRUE(job.pages[1].bitmap.empty());
            EXPECT_TRUE(job.pages[1].blocks.empty());
            EXPECT_GT(job.pages[1].blockCount, 0u);
            EXPECT_EQ(job.pages[1].decodedBlack, job.pages[1].dotCount);
            EXPECT_TRUE(std::filesystem::exists(job.pages[1].pbmFile));
        }
        EXPECT_TRUE(part.pending["usbprint0"].empty()) << piece;
    }
}

TEST_F(PrinterPortTest, AJobLongerThanTheLimitBeforeItsEndIsRefusedAndTheNextOneTaken) {
    const std::size_t n = job_.size();
    const struct {
        std::size_t limit;
        std::size_t piece;
        std::size_t refusedWrite;  // 0: none refused
        std::size_t heldWhenRefused;
    } cases[] = {
        {n, n, 0, 0},          // the whole job in one write is never held
        {n - 1, 1, 0, 0},      // the last byte brings its end: n - 1 held at most
        {n - 2, 1, n - 1, n - 1},
        {1000, 600, 2, 1200},  // refused at the write that goes beyond
    };
    for (const auto& c : cases) {
        PrinterPart part;
        const auto taken = Feed(part, job_, c.piece, c.limit);
        const auto refused = std::find(taken.begin(), taken.end(), false);
        const std::size_t at = refused == taken.end() ? 0 : static_cast<std::size_t>(refused - taken.begin()) + 1;
        EXPECT_EQ(at, c.refusedWrite) << c.limit;
        if (c.refusedWrite == 0) {
            ASSERT_EQ(part.jobs.size(), 1u) << c.limit;
            EXPECT_TRUE(part.jobs[0].complete) << c.limit;
            continue;
        }
        ASSERT_FALSE(part.jobs.empty()) << c.limit;
        const auto& report = part.jobs[0];
        EXPECT_TRUE(report.refused) << c.limit;
        EXPECT_TRUE(report.pages.empty()) << c.limit;
        EXPECT_EQ(report.length, c.heldWhenRefused) << c.limit;
        EXPECT_EQ(mfpsim::print::Describe(report),
                  "job refused: " + std::to_string(c.heldWhenRefused) +
                      " bytes without a job end (more than the port's limit of " + std::to_string(c.limit) +
                      " bytes)\n");
        // The rest of the refused job makes no job of its own (refused again,
        // or broken without its start); a job written next in one piece is
        // taken whole.
        for (const auto& later : part.jobs) EXPECT_FALSE(later.complete) << c.limit;
        EXPECT_TRUE(ReceivePrinterData(part, "usbprint0", job_.data(), n, root_.path() / "printed", c.limit));
        EXPECT_TRUE(part.jobs.back().complete) << c.limit;
        EXPECT_EQ(part.jobs.back().pages.size(), 2u) << c.limit;
        EXPECT_TRUE(part.pending["usbprint0"].empty()) << c.limit;
    }
}

}  // namespace
