// The simulated printer's checker must catch every broken rule, with the
// byte where it broke: streams the writer made, then damaged one way each.
#include <gtest/gtest.h>

#include "printer_state.h"
#include "render_job_fixture.h"

namespace {

class PrintStreamCheckTest : public rendertest::JobFixture {
protected:
    // A good one-page job (a blank page), its bytes and the offset of the
    // first page header packet.
    std::vector<BYTE> GoodJob() {
        auto& r = Build(Settings());
        EXPECT_TRUE(render::BeginJob(&r));
        // WriteBlankPage leaves the counting of sides to its caller, so the side is added first.
        ++r.sidesOutput;
        EXPECT_TRUE(render::WriteBlankPage(&r));
        EXPECT_TRUE(render::EndJob(&r));
        return Stream();
    }
    // Makes a damaged packet add up again, so that the checker gets past the checksum rule to the
    // one under test. The length is read from the packet's second byte, so a case that changes it
    // must do so before the call, and the checksum then lands where the new length puts it.
    static void FixChecksum(std::vector<BYTE>& s, size_t packet) {
        const size_t len = s[packet + 1];
        unsigned sum = 0;
        for (size_t i = 0; i + 1 < len; ++i) sum += s[packet + i];
        // The packet's bytes add up to 0 modulo 256: 0x0B + 0x04 + 0x18 is 0x27, which gives 0xD9.
        // A sum of 0 gives 256, which the cast turns into 0.
        s[packet + len - 1] = static_cast<BYTE>(256 - (sum & 0xFF));
    }
};

// Offsets in the good job: PJL 0, job start 64, toner 96, density 128, page
// header 160, custom size 192, page start 224, band header 256, raster 274.
TEST_F(PrintStreamCheckTest, EachBrokenRuleIsReportedWhereItBreaks) {
    const std::vector<BYTE> good = GoodJob();
    const auto ok = mfpsim::print::CheckJob(good);
    ASSERT_FALSE(ok.error) << ok.error->rule;
    // A blank page's first block has 10 bytes and each later one 2, so 8 blocks end at 274 + 10 +
    // 14 = 298.
    const size_t rasterEnd = 274 + 10 + 2 * (ok.pages[0].blocks.size() - 1);
    // The end marker takes 9 bytes and its zeros 32, and the next packet starts on a 32-byte slot:
    // 298 + 41 = 339 rounds up to 352.
    const size_t sumPacket = (rasterEnd + 41 + 31) / 32 * 32;

    const struct {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
        // Where the checker must report the break; 0 means that the position is not compared.
        size_t offset;
        const char* rule;
    } cases[] = {
        {"prologue", [](auto& s) { s[5] = 'x'; }, 0, "PJL prologue"},
        {"prologue padding", [](auto& s) { s[50] = 1; }, 50, "padded with zeros"},
        {"checksum", [](auto& s) { s[160 + 17] ^= 1; }, 160, "checksum"},
        {"length", [&](auto& s) { s[160 + 1] = 17; FixChecksum(s, 160); }, 160, "length"},
        {"marker byte", [](auto& s) { s[192] = 0x0A; }, 192, "0x0B"},
        {"slot padding", [](auto& s) { s[192 + 20] = 1; }, 212, "slot padding"},
        {"page number", [](auto& s) { s[175] = 0; s[176] = 0; FixChecksum(s, 160); }, 175, "page number 0"},
        {"lines per block", [](auto& s) { s[256 + 11] = 0; s[256 + 12] = 0; FixChecksum(s, 256); }, 267, "lines per block"},
        {"first block length", [](auto& s) { s[256 + 13] = 9; FixChecksum(s, 256); }, 274, "first block length"},
        {"raster end marker", [&](auto& s) { s[rasterEnd + 3] = 0; }, rasterEnd, "raster end marker"},
        {"marker zeros", [&](auto& s) { s[rasterEnd + 20] = 7; }, rasterEnd + 20, "32 zeros"},
        {"page sum", [&](auto& s) { s[sumPacket + 3] ^= 0x10; FixChecksum(s, sumPacket); }, sumPacket + 3, "page sum"},
        {"truncated", [](auto& s) { s.resize(s.size() - 40); }, 0, "stream ends"},
        {"epilogue", [](auto& s) { s[s.size() - 5] = 'Q'; }, 0, "PJL epilogue"},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy, so no damage carries over to the next.
        auto bad = good;
        c.damage(bad);
        const auto report = mfpsim::print::CheckJob(bad);
        ASSERT_TRUE(report.error) << c.what;
        EXPECT_NE(report.error->rule.find(c.rule), std::string::npos) << c.what << ": " << report.error->rule;
        if (c.offset != 0) {
            EXPECT_EQ(report.error->offset, c.offset) << c.what;
        }
        EXPECT_FALSE(report.complete) << c.what;
    }
}

TEST_F(PrintStreamCheckTest, PortTakesJobsInPiecesAndWritesTheDecodedPages) {
    std::vector<BYTE> two = GoodJob();
    const size_t one = two.size();
    two.insert(two.end(), two.begin(), two.begin() + static_cast<std::ptrdiff_t>(one));
    // The length of the first job alone, though a second one follows it in the buffer.
    EXPECT_EQ(mfpsim::print::WholeJobLength(two), one);

    mfpsim::print::PrinterPart part;
    const auto folder = root_.path() / "printed";
    // Pieces of 1000 bytes pay no regard to where a job ends, so the receiver must hold back an
    // unfinished job per port until its rest arrives.
    for (size_t at = 0; at < two.size(); at += 1000)
        mfpsim::print::ReceivePrinterData(part, "usbprint0", two.data() + at, std::min<size_t>(1000, two.size() - at),
                                          folder);
    ASSERT_EQ(part.jobs.size(), 2u);
    EXPECT_TRUE(part.pending["usbprint0"].empty());
    for (const auto& job : part.jobs) {
        ASSERT_FALSE(job.error);
        ASSERT_EQ(job.pages.size(), 1u);
        ASSERT_FALSE(job.pages[0].pbmFile.empty());
        std::ifstream pbm(job.pages[0].pbmFile, std::ios::binary);
        std::string magic, size;
        std::getline(pbm, magic);
        std::getline(pbm, size);
        EXPECT_EQ(magic, "P4");
        EXPECT_EQ(size, "4672 6752");
    }
    EXPECT_NE(mfpsim::print::Describe(part.jobs[0]).find("number 1, paper 1"), std::string::npos);
}

}  // namespace
