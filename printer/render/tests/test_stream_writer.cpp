/*
 * Drives the stream writer as a print job does and reads the result back, mostly through the
 * simulated printer's checker, which decodes the pages. A job runs from BeginJob through its pages
 * to EndJob; WritePage of the fixture does a whole page, while the failure tests also call single
 * steps by hand. BeginJob takes a writer that one job at a time may hold, and EndJob gives it back
 * even after an abort, so each BeginJob here is paired with an EndJob. The job file, the test
 * compressor and the simulated write faults outlast a single call, so tests that change them must
 * put them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "common/jbig_encoder.h"
#include "packets.h"
#include "raster_ops.h"
#include "render_job_fixture.h"
#include "win/error.h"
#include "win/testing/spooler.h"

namespace {

using rendertest::JobFixture;

std::vector<BYTE> Bytes(std::initializer_list<int> v) { return std::vector<BYTE>(v.begin(), v.end()); }

class StreamWriterTest : public JobFixture {};

TEST_F(StreamWriterTest, OnePageA4At600DpiWithoutOptions) {
    auto& r = Build(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    // A diagonal stripe pattern, so the decoded page shows the raster went through whole.
    WritePage(r, [](DWORD line, DWORD byte) { return static_cast<BYTE>((line / 8 + byte) % 5 == 0 ? 0xF0 : 0); });
    ASSERT_TRUE(render::EndJob(&r));

    const auto stream = Stream();
    const std::string pjl = "\033%-12345X@PJL\r\n@PJL ENTER LANGUAGE=PL\r\n";
    ASSERT_GE(stream.size(), 256u);
    // The prologue has 39 bytes and is filled up with 25 zeros to 64, a multiple of the 32-byte
    // slot.
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 39), pjl);
    for (size_t i = 39; i < 64; ++i) ASSERT_EQ(stream[i], 0) << i;
    // Marker 0x0B, length, command, data and checksum: the first five bytes add up to 0x32, and
    // 0x100 - 0x32 is 0xCE.
    EXPECT_EQ(std::vector<BYTE>(stream.begin() + 64, stream.begin() + 70), Bytes({0x0B, 0x06, 0x11, 0x00, 0x10, 0xCE}));
    EXPECT_EQ(std::vector<BYTE>(stream.begin() + 96, stream.begin() + 101), Bytes({0x0B, 0x05, 0x19, 0x00, 0xD7}));
    EXPECT_EQ(std::vector<BYTE>(stream.begin() + 128, stream.begin() + 132), Bytes({0x0B, 0x05, 0x15, 0x04}));
    EXPECT_EQ(std::vector<BYTE>(stream.begin() + 224, stream.begin() + 228), Bytes({0x0B, 0x04, 0x32, 0xBF}));
    const std::string end = "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";
    EXPECT_EQ(std::string(stream.end() - 34, stream.end()), end);

    const auto job = Check();
    EXPECT_EQ(job.jobFlags, 0x10);
    EXPECT_EQ(job.density, 4);
    ASSERT_EQ(job.pages.size(), 1u);
    const auto& p = job.pages[0];
    EXPECT_EQ(p.paperCode, 1);
    EXPECT_EQ(p.mediaCode, 0);
    EXPECT_EQ(p.xDpiTenths, 60);
    EXPECT_EQ(p.yDpiTenths, 60);
    EXPECT_EQ(p.trayCode, 1);
    EXPECT_EQ(p.copies, 1);
    EXPECT_EQ(p.offsetX, 130);
    EXPECT_EQ(p.offsetY, 130);
    EXPECT_EQ(p.pageNumber, 1);
    EXPECT_EQ(p.rasterWidth, 4672);
    EXPECT_EQ(p.rasterHeight, 6752);
    EXPECT_EQ(p.paddedWidth, 4672);
    // A block takes as many whole lines of 584 bytes as fit into 0x80000 bytes: 524288 / 584 gives
    // 897, so 6752 lines need 8 blocks.
    EXPECT_EQ(p.linesPerBlock, 0x80000 / 584);
    EXPECT_EQ(p.blocks.size(), (6752u + 896) / 897);
    EXPECT_GT(p.dotCount, 0u);
    // The count the writer sent with the page must equal the black dots the checker found after
    // decoding.
    EXPECT_EQ(p.dotCount, p.decodedBlack);
    ASSERT_EQ(p.bitmap.size(), 584u * 6752);
    for (DWORD line : {0u, 7u, 8u, 4000u, 6751u})
        for (DWORD byte : {0u, 1u, 4u, 583u})
            ASSERT_EQ(p.bitmap[line * 584 + byte], (line / 8 + byte) % 5 == 0 ? 0xF0 : 0) << line << "," << byte;
}

TEST_F(StreamWriterTest, PageOffsetsByResolution) {
    const struct {
        SHORT dpi;
        // In dots. 1200 dpi has twice the offset of 600 dpi, but 300 dpi gets 64, not the half of
        // 130.
        WORD offset;
        BYTE tenths;
    } cases[] = {{300, 64, 30}, {600, 130, 60}, {1200, 260, 120}};
    for (const auto& c : cases) {
        auto& r = Build(Settings([&](render::SettingsRecord& s) { s.dm.dmPrintQuality = s.dm.dmYResolution = c.dpi; }));
        EXPECT_EQ(render::ComputePageOffsets(r).x, c.offset) << c.dpi;
        EXPECT_EQ(render::ComputePageOffsets(r).y, c.offset) << c.dpi;
        EndRecord();
    }
}

TEST_F(StreamWriterTest, At1200DpiTheFourExtraLinesAreAlwaysSent) {
    // The bands fill their buffers exactly: the four lines the band header
    // declares beyond the page must still reach the printer.
    auto& r = Build(Settings([](render::SettingsRecord& s) { s.dm.dmPrintQuality = s.dm.dmYResolution = 1200; }));
    ASSERT_TRUE(render::BeginJob(&r));
    WritePage(r, [](DWORD line, DWORD) { return static_cast<BYTE>(line % 64 == 0 ? 0xFF : 0); });
    ASSERT_TRUE(render::EndJob(&r));
    const auto job = Check();
    ASSERT_EQ(job.pages.size(), 1u);
    const auto& p = job.pages[0];
    EXPECT_EQ(p.xDpiTenths, 120);
    EXPECT_EQ(p.offsetX, 260);
    EXPECT_EQ(p.rasterHeight, static_cast<WORD>(r.geometry.printableHeight + 4));
    EXPECT_EQ(p.dotCount, p.decodedBlack);
    const size_t bpl = p.paddedWidth / 8;
    for (size_t line = p.rasterHeight - 4; line < p.rasterHeight; ++line)
        for (size_t b = 0; b < bpl; ++b) ASSERT_EQ(p.bitmap[line * bpl + b], 0);
}

TEST_F(StreamWriterTest, CustomPaperSizeInDots) {
    auto& r = Build(Settings([](render::SettingsRecord& s) {
        s.dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        s.dm.dmPaperSize = DMPAPER_USER;
        s.dm.dmPaperWidth = 1000;
        s.dm.dmPaperLength = 1500;
    }));
    ASSERT_TRUE(render::BeginJob(&r));
    WritePage(r);
    ASSERT_TRUE(render::EndJob(&r));
    const auto job = Check();
    ASSERT_EQ(job.pages.size(), 1u);
    const auto& p = job.pages[0];
    EXPECT_EQ(p.paperCode, 255);
    // Tenths of a millimetre to dots: 1000 * 600 / 254 is 2362.2 and 1500 * 600 / 254 is 3543.3,
    // both without their fraction.
    EXPECT_EQ(p.paperWidthDots, 2362);
    EXPECT_EQ(p.paperLengthDots, 3543);
    // The printable size sent comes from the unscaled fields, the raster's width from
    // printableWidth.
    EXPECT_EQ(p.printableWidth, r.geometry.unscaledWidth);
    EXPECT_EQ(p.printableHeight, r.geometry.unscaledHeight);
    EXPECT_EQ(p.rasterWidth, r.geometry.printableWidth);
}

TEST_F(StreamWriterTest, TonerSaveThinsBeforeCompressionAndCountsDotsBefore) {
    const struct {
        SHORT dpi;
        BYTE sent;
        // What is left of the sent byte. The thinning depends on the dots themselves and is no
        // constant mask: at 600 dpi 0xFF becomes 0x99, yet 0x37 becomes 0x34, which has dots
        // outside 0x99.
        BYTE printed;
    } cases[] = {{600, 0xFF, 0x99}, {600, 0x37, 0x34}, {1200, 0xFF, 0xC3}, {1200, 0xE0, 0x80}};
    for (const auto& c : cases) {
        auto& r = Build(Settings([&](render::SettingsRecord& s) {
            s.dm.dmPrintQuality = s.dm.dmYResolution = c.dpi;
            s.priv.TonerSave = 1;
        }));
        ASSERT_TRUE(render::BeginJob(&r));
        WritePage(r, [&](DWORD line, DWORD) { return line < 40 ? c.sent : BYTE{0}; });
        ASSERT_TRUE(render::EndJob(&r));
        const auto job = Check();
        EXPECT_EQ(job.tonerSave, 1);
        ASSERT_EQ(job.pages.size(), 1u);
        const auto& p = job.pages[0];
        const size_t bpl = p.paddedWidth / 8;
        EXPECT_EQ(p.bitmap[0], c.printed) << c.dpi;
        EXPECT_EQ(p.bitmap[39 * bpl + bpl - 1], c.printed) << c.dpi;
        // Counted before thinning: 0xFF at 600 dpi gives 40 * 584 * 8 = 186880, twice what the
        // bitmap holds.
        EXPECT_EQ(p.dotCount, 40u * bpl * std::popcount(c.sent)) << c.dpi;
        EndRecord();
        std::filesystem::remove(root_.c() / "job.prn");
    }
}

TEST(TonerSave, ThinningOnlyRemovesDotsAndTwiceIsOnce) {
    for (int code : {3, 4}) {
        // The result depends on the dots in the byte, so all 256 values are tried under both
        // codes. The thinning works in place: no new dot may appear, and a second pass over its
        // own result must change nothing.
        for (int v = 0; v < 256; ++v) {
            BYTE once = static_cast<BYTE>(v);
            render::TonerSaveThin(&once, 1, code);
            BYTE twice = once;
            render::TonerSaveThin(&twice, 1, code);
            EXPECT_EQ(once & ~v, 0) << code << " " << v;
            EXPECT_EQ(twice, once) << code << " " << v;
        }
    }
}

TEST_F(StreamWriterTest, BlankPageAndManualDuplexPause) {
    auto& r = Build(Settings([](render::SettingsRecord& s) { s.dm.dmDuplex = 5; }));
    ASSERT_TRUE(render::BeginJob(&r));
    WritePage(r, [](DWORD, DWORD byte) { return static_cast<BYTE>(byte == 3 ? 0x81 : 0); });
    ASSERT_TRUE(render::WriteDuplexPause(&r));
    // The caller counts the side before WriteBlankPage; the page number 2 expected below depends
    // on it.
    ++r.sidesOutput;
    ASSERT_TRUE(render::WriteBlankPage(&r));
    ASSERT_TRUE(render::EndJob(&r));
    const auto job = Check();
    EXPECT_EQ(job.jobFlags, 0x30);
    EXPECT_EQ(job.duplexPauses, 1);
    ASSERT_EQ(job.pages.size(), 2u);
    const auto& blank = job.pages[1];
    EXPECT_TRUE(blank.duplexPauseBefore);
    EXPECT_EQ(blank.pageNumber, 2);
    EXPECT_EQ(blank.dotCount, 0u);
    EXPECT_EQ(blank.decodedBlack, 0u);
    ASSERT_FALSE(blank.blocks.empty());
    EXPECT_EQ(blank.blocks[0], Bytes({0xFF, 0x06, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0xFF, 0x02}));
    for (size_t i = 1; i < blank.blocks.size(); ++i) EXPECT_EQ(blank.blocks[i], Bytes({0xFF, 0x02}));
    EXPECT_EQ(blank.linesPerBlock, 0x80000 / 584);
}

// A zero-width page (only a damaged spool file gives one) has lines of no
// bytes: its blank page is one block however many lines it has, not one block
// per line, again for every copy.
TEST_F(StreamWriterTest, ZeroWidthBlankPageDoesNotGrowWithItsLines) {
    std::vector<size_t> sizes;
    for (LONG lines : {1, 0xFFFF}) {
        std::filesystem::remove(root_.c() / "job.prn");
        auto& r = Build(Settings());
        ASSERT_TRUE(render::BeginJob(&r));
        ++r.sidesOutput;
        // A line of 0 bytes cannot be the divisor of 0x80000, so the lines per block need a rule
        // of their own here.
        r.geometry.printableWidth = r.geometry.unscaledWidth = 0;
        r.geometry.printableHeight = r.geometry.unscaledHeight = lines;
        ASSERT_TRUE(render::WriteBlankPage(&r));
        ASSERT_TRUE(render::EndJob(&r));
        sizes.push_back(Stream().size());
        EndRecord();
    }
    EXPECT_EQ(sizes[0], sizes[1]);
}

TEST_F(StreamWriterTest, FirmwareBlockIsSentOnlyBelowItsLimit) {
    // The largest size that is sent, the first that is not, and an empty file, which sends nothing
    // either.
    for (size_t size : {size_t{49167}, size_t{49168}, size_t{0}}) {
        std::filesystem::remove(root_.c() / "job.prn");
        {
            std::ofstream f(root_.c() / "windows/system32/DVTQ8100.bin", std::ios::binary | std::ios::trunc);
            std::vector<char> data(size, '\x5A');
            f.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
        auto& r = Build(Settings());
        ASSERT_TRUE(render::BeginJob(&r));
        ++r.sidesOutput;
        ASSERT_TRUE(render::WriteBlankPage(&r));
        ASSERT_TRUE(render::EndJob(&r));
        const auto job = Check();
        EXPECT_EQ(job.firmwareBytes, size == 49167 ? size : 0) << size;
        EndRecord();
    }
}

TEST_F(StreamWriterTest, BlockLargerThanTheOutputBufferIsSentOnce) {
    auto& r = Build(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    std::mt19937 random(7);
    // Random bytes do not compress, so the first block of 897 lines, 523848 bytes raw, comes out
    // larger than the starting buffer; the white rest stays small.
    WritePage(r, [&](DWORD line, DWORD) { return line < 897 ? static_cast<BYTE>(random()) : BYTE{0}; });
    EXPECT_GT(r.output->size(), render::kOutputBufferStart);
    EXPECT_EQ(r.output->size() % render::kOutputBufferStep, 0u);
    ASSERT_TRUE(render::EndJob(&r));
    const auto job = Check();
    ASSERT_EQ(job.pages.size(), 1u);
    const auto& p = job.pages[0];
    EXPECT_GT(p.blocks[0].size(), render::kOutputBufferStart);
    EXPECT_EQ(p.blocks.size(), 8u);
    EXPECT_EQ(p.dotCount, p.decodedBlack);
}

std::atomic<int> g_calls{0};
// Fakes one of two answers that bring no block: a refusal here, a length of 0 in the next
// function. The counter g_calls shows how often the writer asked.
LONG Refuse(const BYTE*, BYTE*, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) {
    ++g_calls;
    return printer::kJbigRefused;
}
LONG Zero(const BYTE*, BYTE*, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) {
    ++g_calls;
    return 0;
}

TEST_F(StreamWriterTest, ARefusedBlockFailsTheBandInsteadOfGrowingForever) {
    auto& r = Build(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    ++r.sidesOutput;
    ASSERT_TRUE(render::WritePageHeader(&r));
    std::vector<BYTE> rows(584 * 16, 0);
    render::Band band{4672, 16, 584, rows.data(), static_cast<DWORD>(rows.size())};
    for (auto fake : {&Refuse, &Zero}) {
        g_calls = 0;
        render::test::SetCompressor(fake);
        EXPECT_EQ(render::WriteBandData(&r, band), FALSE);
        // One call and an unchanged buffer: neither answer is taken for a buffer that is too
        // small, which would be tried again with a larger one.
        EXPECT_EQ(g_calls, 1);
        EXPECT_EQ(r.output->size(), render::kOutputBufferStart);
    }
    // The fake is not tied to this job, so a null pointer brings the real compressor back for
    // later tests.
    render::test::SetCompressor(nullptr);
    render::EndJob(&r);
}

TEST_F(StreamWriterTest, EndJobFreesTheWriterInEveryCase) {
    auto& r = Build(Settings());
    // Without any page nothing is written, and the next job starts at once.
    ASSERT_TRUE(render::BeginJob(&r));
    ASSERT_TRUE(render::EndJob(&r));
    EXPECT_TRUE(Stream().empty());
    EXPECT_EQ(r.output, nullptr);
    ASSERT_TRUE(render::EndJob(&r));  // again: harmless

    // An aborted job in the middle of a page: EndJob still lets the next job in.
    ASSERT_TRUE(render::BeginJob(&r));
    ++r.sidesOutput;
    ASSERT_TRUE(render::WritePageHeader(&r));
    r.flags |= render::kFlagAborted;
    render::EndJob(&r);
    std::atomic<bool> started{false};
    // Another thread asks for the writer, as a second job would. If the aborted job still held it,
    // BeginJob would wait and join would hang.
    std::thread second([&] {
        render::DeviceRecord other;
        other.printer = printer_;
        started = render::BeginJob(&other) == TRUE;
        render::EndJob(&other);
    });
    second.join();
    EXPECT_TRUE(started);
}

TEST_F(StreamWriterTest, ASecondJobWaitsForTheFirst) {
    auto& r = Build(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    std::atomic<bool> started{false};
    std::thread second([&] {
        // This record has no printer handle: BeginJob does not need one while no page is written.
        render::DeviceRecord other;
        started = render::BeginJob(&other) == TRUE;
        render::EndJob(&other);
    });
    // Gives the second job time to run into the wait. A slow start of the thread cannot fail the
    // test, it just makes the check prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(started);
    render::EndJob(&r);
    second.join();
    EXPECT_TRUE(started);
}

TEST_F(StreamWriterTest, AFailedBeginJobIsReportedAndLeavesNothingHeld) {
    auto& r = Build(Settings());
    // Makes one request for the output buffer fail, so the later BeginJob succeeds again.
    render::test::FailOutputBuffer(1);
    EXPECT_FALSE(render::BeginJob(&r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(r.job, nullptr);
    ++r.sidesOutput;
    EXPECT_FALSE(render::WritePageHeader(&r));
    std::vector<BYTE> rows(584, 0);
    // With no job open the band call answers kLockFailed, which is not the FALSE it gives after a
    // failed write.
    EXPECT_EQ(render::WriteBandData(&r, {4672, 1, 584, rows.data(), 584}), render::kLockFailed);
    EXPECT_TRUE(render::EndJob(&r));
    EXPECT_TRUE(Stream().empty());
    ASSERT_TRUE(render::BeginJob(&r));  // the writer is free
    render::EndJob(&r);
}

TEST_F(StreamWriterTest, ShortWritesAreContinuedAndAFailedWriteAbortsTheJob) {
    auto& r = Build(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    // Every write of the page taken 100 bytes at a time: the page is whole.
    plat::test::ShortPrinterWrites(100, 100000);
    WritePage(r, [](DWORD line, DWORD byte) { return static_cast<BYTE>(line % 64 == byte % 64 ? 0xF0 : 0); });
    plat::test::ShortPrinterWrites(0, 0);
    const size_t afterPage = Stream().size();

    // A failed write: the call fails, the job is aborted and no later call writes.
    ++r.sidesOutput;
    // One write that takes 0 bytes. Later writes would work again, so the calls below stop because
    // of kFlagAborted and not because the port still fails.
    plat::test::ShortPrinterWrites(0, 1);
    EXPECT_FALSE(render::WritePageHeader(&r));
    EXPECT_TRUE(r.flags & render::kFlagAborted);
    std::vector<BYTE> rows(584, 0);
    EXPECT_EQ(render::WriteBandData(&r, {4672, 1, 584, rows.data(), 584}), FALSE);
    EXPECT_FALSE(render::WritePageTrailer(&r));
    EXPECT_FALSE(render::WriteDuplexPause(&r));
    EXPECT_FALSE(render::WriteBlankPage(&r));
    EXPECT_FALSE(render::EndJob(&r));
    EXPECT_EQ(r.job, nullptr);
    EXPECT_EQ(Stream().size(), afterPage);
    const auto report = mfpsim::print::CheckJob(Stream());
    ASSERT_EQ(report.pages.size(), 1u);
    // The page before the failure was sent whole and decodes; it is the job that has no end.
    EXPECT_GT(report.pages[0].decodedBlack, 0u);
    EXPECT_FALSE(report.complete);
}

TEST_F(StreamWriterTest, AFailedDuplexPauseAbortsTheJob) {
    auto& r = Build(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    WritePage(r);
    // The pause comes after a good page, and its failure counts like that of a page packet: the
    // job is aborted and EndJob passes the failure on.
    plat::test::ShortPrinterWrites(0, 1);
    EXPECT_FALSE(render::WriteDuplexPause(&r));
    EXPECT_TRUE(r.flags & render::kFlagAborted);
    EXPECT_FALSE(render::EndJob(&r));
}

TEST_F(StreamWriterTest, AbortingTheJobClosesTheOpenPageAndTheJob) {
    auto& r = Build(Settings());
    ASSERT_TRUE(render::BeginJob(&r));
    ++r.sidesOutput;
    ASSERT_TRUE(render::WritePageHeader(&r));
    const size_t header = Stream().size();
    render::AbortJob(&r);
    EXPECT_TRUE(r.flags & render::kFlagAborted);
    const auto stream = Stream();
    // Marker and zeros to the grid, page sum, dot count of no dots, page end, job end.
    ASSERT_EQ(stream.size(), header + 64 + 3 * 32 + 98);
    EXPECT_TRUE(std::equal(stream.begin() + static_cast<std::ptrdiff_t>(header),
                           stream.begin() + static_cast<std::ptrdiff_t>(header) + 9,
                           Bytes({0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58}).begin()));
    const BYTE* dots = stream.data() + header + 64 + 32;
    EXPECT_EQ(Bytes({dots[0], dots[1], dots[2], dots[3], dots[4], dots[5], dots[6]}),
              Bytes({0x0B, 0x08, 0x1F, 0, 0, 0, 0}));
    // To the printer an aborted job is still a whole job, so it does not wait for more bytes.
    EXPECT_EQ(mfpsim::print::WholeJobLength(stream), stream.size());
    render::AbortJob(&r);  // again: nothing more
    // EndJob is still needed to free the writer; it reports the abort and adds no bytes.
    EXPECT_FALSE(render::EndJob(&r));
    EXPECT_EQ(Stream().size(), stream.size());
}

TEST(Packets, ChecksumAndSlotPadding) {
    render::Packet p(render::kCmdEndOfData, 5);
    // Data starts at byte 3, after marker, length and command. The sum of 0x0B, 0x05, 0x31 and
    // 0x80 is 0xC1, so the checksum is 0x3F.
    p.U8(3, 0x80);
    EXPECT_EQ(p.Bytes(), Bytes({0x0B, 0x05, 0x31, 0x80, 0x3F}));
    EXPECT_EQ(render::Packet(render::kCmdPageEnd, 4).Bytes(), Bytes({0x0B, 0x04, 0x18, 0xD9}));
    EXPECT_EQ(render::Packet(render::kCmdJobEnd, 4).Bytes(), Bytes({0x0B, 0x04, 0x17, 0xDA}));
    EXPECT_EQ(render::Packet(render::kCmdDuplexPause, 4).Bytes(), Bytes({0x0B, 0x04, 0x30, 0xC1}));
    EXPECT_EQ(render::PadToSlot(0), 0u);
    EXPECT_EQ(render::PadToSlot(5), 27u);
    // A full slot needs no padding, so a length of 64 must not gain an empty slot.
    EXPECT_EQ(render::PadToSlot(64), 0u);
    EXPECT_EQ(render::PadToSlot(65), 31u);
}

}  // namespace
