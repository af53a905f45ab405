// The simulated printer's port reading page by page (with the language
// monitor's own bytes between packets and its cancel sequences) and its
// model: memory, page time, faults, and the status in both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "print_jobs.h"
#include "printer_state.h"
#include "temp_root.h"

namespace {

using namespace mfpsim::print;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// Nine bytes followed by 32 zeros, 41 in all. Style 1 cancels send this before kNotEnded, style 0
// cancels send kNotEnded alone; both finish with the PJL end.
const Bytes kMarkerCut = [] {
    Bytes b{0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};
    b.resize(b.size() + 32, 0);
    return b;
}();
const Bytes kNotEnded{0x00, 0x00, 0x0B, 0x04, 0x16, 0xDB, 0x00, 0x00};
const Bytes kContinue{0x00, 0x0B, 0x04, 0x1E, 0xD3, 0x00};
const std::string_view kPjlEnd("\x1B%-12345X@PJL\r\n@PJL EOJ\r\n\x1B%-12345X", 34);

// Offsets of the slot starts holding `packet` (in stream order).
std::vector<std::size_t> Find(const Bytes& job, std::initializer_list<std::uint8_t> packet) {
    // This is a plain byte search that knows nothing of packet borders, and it moves on by one
    // byte after a match. SetUp checks the number of matches, so a chance match inside band data
    // fails there and does not shift the offsets the tests cut at.
    std::vector<std::size_t> at;
    const Bytes p(packet);
    for (auto it = job.begin(); (it = std::search(it, job.end(), p.begin(), p.end())) != job.end(); ++it)
        at.push_back(static_cast<std::size_t>(it - job.begin()));
    return at;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }
Bytes Tail(const Bytes& b, std::size_t from) { return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end()); }
Bytes PjlEnd() { return Bytes(kPjlEnd.begin(), kPjlEnd.end()); }

class PrinterModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test of the fixture cuts and joins this one real job of two pages. The offsets
        // found below are only valid for this job_, so index 0 stands for page 1 and index 1 for
        // page 2.
        job_ = mfpsimtest::MakePrintJob(2);
        ASSERT_FALSE(job_.empty());
        pageStarts_ = Find(job_, {0x0B, 0x04, 0x32, 0xBF});  // 0x32 of each page
        bands_ = Find(job_, {0x0B, 0x12, 0x0C});
        pageEnds_ = Find(job_, {0x0B, 0x04, 0x18, 0xD9});
        headers_ = Find(job_, {0x0B, 0x12, 0x12});
        ASSERT_EQ(pageStarts_.size(), 2u);
        ASSERT_EQ(bands_.size(), 2u);
        ASSERT_EQ(pageEnds_.size(), 2u);
        ASSERT_EQ(headers_.size(), 2u);
    }
    // Hands the bytes over in pieces as a port would, the last one shorter if need be. piece must
    // not be 0, or the loop would never move on. A failed ASSERT here leaves Feed only; the test
    // that called it goes on.
    void Feed(PrinterPart& part, const Bytes& bytes, std::size_t piece, const char* port = "usbprint0") {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            ASSERT_TRUE(ReceivePrinterData(part, port, bytes.data() + at, std::min(piece, bytes.size() - at),
                                           root_.path() / "printed"));
    }

    mfptest::TempRoot root_;
    Bytes job_;
    std::vector<std::size_t> pageStarts_, bands_, pageEnds_, headers_;
};

TEST_F(PrinterModelTest, APortReadsTheMonitorsPadsProbesAndCancelSequencesWhereverThePiecesCut) {
    const std::size_t slot2 = pageStarts_[1] + 32;  // where the monitor holds page 2
    const std::size_t slot1 = pageStarts_[0] + 32;
    const Bytes pad(32768, 0), probe(2, 0), one(1, 0);
    // pages counts the pages read whole in the first job, and cut tells whether a page was open
    // when the cancel came. A cancel one slot after the end of page 1 cuts nothing, while one a
    // slot after the start of page 2 does, although no band of that page has arrived.
    const struct {
        const char* what;
        Bytes stream;
        std::size_t pages;
        std::string cancelled;
        bool cut;
        int continues;
    } cases[] = {
        {"pads, probes, a continue packet",
         Cat({Head(job_, slot1), one, probe, kContinue, probe, Bytes(job_.begin() + slot1, job_.begin() + slot2), pad,
              Tail(job_, slot2)}),
         2, "", false, 1},
        {"cancel style 1 in mid-stripe of page 2",
         Cat({Head(job_, bands_[1] + 18 + 41), kMarkerCut, kNotEnded, PjlEnd()}), 1, "cancel sequence", true, 0},
        {"cancel style 1 while page 2 is held", Cat({Head(job_, slot2), one, kMarkerCut, kNotEnded, PjlEnd()}), 1,
         "cancel sequence", true, 0},
        {"cancel style 0 in mid-stripe of page 1", Cat({Head(job_, bands_[0] + 18 + 7), kNotEnded, PjlEnd()}), 0,
         "cancel sequence", true, 0},
        {"cancel style 0 between the pages", Cat({Head(job_, pageEnds_[0] + 32), kNotEnded, PjlEnd()}), 1,
         "cancel sequence", false, 0},
        {"cancel style 1 inside the page header of page 2",
         Cat({Head(job_, headers_[1] + 5), kMarkerCut, kNotEnded, PjlEnd()}), 1, "cancel sequence", true, 0},
    };
    for (const auto& c : cases) {
        // Single bytes split every packet and escape sequence, 29 drifts against the 32-byte slots
        // so that the cuts fall at changing places, and the last size hands the whole stream over
        // in one call. The result must not depend on the cuts.
        for (std::size_t piece : {std::size_t{1}, std::size_t{29}, std::size_t{4096}, c.stream.size()}) {
            PrinterPart part;
            // A second job after it is read whole: the cancelled one ended at its PJL end.
            Feed(part, Cat({c.stream, probe, job_}), piece);
            ASSERT_EQ(part.jobs.size(), 2u) << c.what << " " << piece;
            const auto& r = part.jobs[0];
            // The streamed message is evaluated only when the expectation fails, so r.error is not
            // dereferenced while it is empty.
            EXPECT_FALSE(r.error) << c.what << " " << piece << ": " << r.error->rule << " at " << r.error->offset;
            EXPECT_EQ(r.pages.size(), c.pages) << c.what << " " << piece;
            EXPECT_EQ(r.cancelled, c.cancelled) << c.what << " " << piece;
            EXPECT_EQ(r.pageCut, c.cut) << c.what << " " << piece;
            EXPECT_EQ(r.complete, c.cancelled.empty()) << c.what << " " << piece;
            // The dots decoded from the bands must equal the count the page itself carries; a byte
            // of the monitor's taken for band data would upset this.
            for (const auto& p : r.pages) EXPECT_EQ(p.decodedBlack, p.dotCount) << c.what;
            EXPECT_TRUE(part.jobs[1].complete) << c.what << " " << piece;
            EXPECT_EQ(part.jobs[1].pages.size(), 2u) << c.what << " " << piece;
            // Every page read whole went to the memory.
            EXPECT_EQ(part.model.memory.size(), c.pages + 2) << c.what << " " << piece;
            EXPECT_TRUE(part.model.owner.empty());
        }
        // A stream file keeps every rule: the monitor's bytes break it.
        const auto file = CheckJob(c.stream);
        EXPECT_TRUE(file.error) << c.what;
        EXPECT_FALSE(file.complete) << c.what;
    }
}

TEST_F(PrinterModelTest, TheCancelSequenceIsShownByCtlPrinted) {
    PrinterPart part;
    // The cut lies 100 bytes after the start of page 2's band, so page 1 is whole and the text has
    // to name page 2 as the one dropped.
    Feed(part, Cat({Head(job_, bands_[1] + 100), kMarkerCut, kNotEnded, PjlEnd()}), 4096);
    ASSERT_EQ(part.jobs.size(), 1u);
    const std::string text = Describe(part.jobs[0]);
    EXPECT_NE(text.find("job: 1 page(s)"), std::string::npos) << text;
    EXPECT_NE(text.find("cancelled (cancel sequence), page 2 cut and dropped"), std::string::npos) << text;
}

TEST_F(PrinterModelTest, TheDeviceEndsAJobAndDropsItsRestUpToItsPjlEnd) {
    for (const char* how : {"vendor set command", "device id query", "cancel key"}) {
        PrinterPart part;
        // Page 1 is complete and page 2 is open in its band, so the cancel has both a page to keep
        // and a page to drop.
        Feed(part, Head(job_, bands_[1] + 60), 4096);
        EXPECT_EQ(part.model.owner, "usbprint0");
        // The other interface's job waits for this one.
        ASSERT_TRUE(CancelPortJob(part, "usbprint0", how));
        // The first cancel already closed the job and freed the owner, so a second finds nothing
        // to end and must not add another entry to jobs.
        EXPECT_FALSE(CancelPortJob(part, "usbprint0", how)) << "no job runs";
        EXPECT_TRUE(part.model.owner.empty());
        ASSERT_EQ(part.jobs.size(), 1u);
        EXPECT_EQ(part.jobs[0].cancelled, how);
        EXPECT_TRUE(part.jobs[0].pageCut);
        EXPECT_EQ(part.jobs[0].pages.size(), 1u);
        // More of the page that was on its way, the host's cancel bytes and the next job.
        Feed(part, Cat({Bytes(job_.begin() + bands_[1] + 60, job_.begin() + pageEnds_[1]), kMarkerCut, kNotEnded,
                        PjlEnd(), job_}),
             1000);
        // What was left of page 2, the host's cancel bytes and the PJL end must all be swallowed
        // without opening a job. Reading on too early would give a third entry, and dropping past
        // the PJL end would lose the job that follows.
        ASSERT_EQ(part.jobs.size(), 2u) << how;
        EXPECT_TRUE(part.jobs[1].complete) << how;
    }
}

TEST(PrinterModel, PagesPrintAtThePageTimeFromTheMemoryAndEachIsReportedOnce) {
    PrinterModel m;
    // The model is given its time as an argument, so the test moves the clock by adding to t0 and
    // never sleeps.
    const auto t0 = Clock::now();
    m.pageTime = milliseconds(1000);
    m.capacity = 2;
    EXPECT_EQ(BinaryStatus(m, t0), (Bytes{0x7F, 64, 131, 116, 128, 0}));
    // The second value of each page is the number reported once it has printed. 200 is chosen
    // because it does not fit in seven bits.
    m.memory = {{1, 7}, {2, 200}};
    m.owner = "usbprint0";
    Advance(m, t0);
    EXPECT_EQ(BinaryStatus(m, t0), (Bytes{0x7F, 64, 132, 112, 128, 116, 129, 0}));
    // One millisecond short of the page time nothing has printed. The single step to 2500 then has
    // to finish both pages, the first at 1000 and the second at 2000.
    Advance(m, t0 + milliseconds(999));
    EXPECT_EQ(m.printed, 0u);
    Advance(m, t0 + milliseconds(2500));  // both pages, the second from the end of the first
    EXPECT_EQ(m.printed, 2u);
    m.owner = "lpt1";
    // Asking for the status uses up one printed page, oldest first, so the order of these calls
    // matters. Page 7 comes as 7, 0 and page 200 as 72, 1, low seven bits first: 72 + 1 * 128 =
    // 200. The third call has no page left to report. The byte after 112 follows the owner, 128
    // for usbprint0 and 129 for lpt1.
    EXPECT_EQ(BinaryStatus(m, t0 + milliseconds(2500)), (Bytes{0x7F, 64, 131, 112, 129, 113, 7, 0, 116, 128, 0}));
    EXPECT_EQ(BinaryStatus(m, t0 + milliseconds(2500)), (Bytes{0x7F, 64, 131, 112, 129, 113, 72, 1, 116, 128, 0}));
    EXPECT_EQ(BinaryStatus(m, t0 + milliseconds(2500)), (Bytes{0x7F, 64, 131, 112, 129, 116, 128, 0}));
}

// A fault due on page 2 comes when that page starts printing, after page 1
// has printed, and holds it in memory until cleared.
TEST(PrinterModel, AFaultDueOnPageTwoHoldsItInMemoryUntilCleared) {
    const struct {
        std::vector<std::string> set, clear;
        Bytes codes;  // the fault's pair in the status
    } cases[] = {
        {{"jam", "drum", "page", "2"}, {"jam", "clear"}, {33, 132}},
        {{"paper", "mpf", "empty", "page", "2"}, {"paper", "mpf", "loaded"}, {32, 129}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set[0]);
        PrinterModel m;
        const auto t0 = Clock::now();
        m.pageTime = milliseconds(100);
        std::string out;
        ASSERT_TRUE(SetPrinter(m, c.set, t0, out)) << out;
        EXPECT_EQ(BinaryStatus(m, t0), (Bytes{0x7F, 64, 131, 116, 128, 0})) << "due, not yet there";
        m.memory = {{1, 1}, {2, 2}};
        // The first Advance starts page 1 at t0, and the one at 150 finds it finished at 100 and
        // page 2 due to start, which brings the fault. Time alone does not help: at 5000 still
        // only one page has printed.
        Advance(m, t0);
        Advance(m, t0 + milliseconds(150));
        EXPECT_EQ(m.printed, 1u);
        Bytes status{0x7F};
        status.insert(status.end(), c.codes.begin(), c.codes.end());
        status.insert(status.end(), {64, 133, 113, 1, 0, 116, 130, 0});
        EXPECT_EQ(BinaryStatus(m, t0 + milliseconds(150)), status);
        Advance(m, t0 + milliseconds(5000));
        EXPECT_EQ(m.printed, 1u);
        ASSERT_TRUE(SetPrinter(m, c.clear, t0, out));
        // After the clearing, the first call starts page 2 and the second, one page time later,
        // finishes it. The time spent held must not count as printing time, or the page would be
        // done at once.
        Advance(m, t0 + milliseconds(5000));
        Advance(m, t0 + milliseconds(5100));
        EXPECT_EQ(m.printed, 2u);
        EXPECT_EQ(BinaryStatus(m, t0 + milliseconds(5100)), (Bytes{0x7F, 64, 131, 113, 2, 0, 116, 128, 0}));
    }
}

TEST(PrinterModel, EachConditionInBothFormsAndTheStopsItMakes) {
    // Of these conditions only low toner lets printing go on. The stop also shows in the byte
    // after 64, which is 133 when the printer stops and 131 when it does not.
    const struct {
        std::vector<std::string> set;
        Bytes codes;  // between 7F and 64's pair
        int pjl;
        bool stops;
    } cases[] = {
        {{"service", "131"}, {1, 131}, 40057, true},
        {{"cassette", "second", "out"}, {2, 130}, 12001, true},
        {{"cover", "duplex", "open"}, {5, 129}, 40021, true},
        {{"cartridge", "out"}, {6, 128}, 40010, true},
        {{"toner", "low"}, {7, 129}, 10006, false},
        {{"toner", "empty"}, {7, 128}, 99998, true},
        {{"paper", "mpf", "empty"}, {32, 129}, 41000, true},
        {{"jam", "fuser"}, {33, 133}, 40022, true},
        {{"size", "manual"}, {34, 128}, 30096, true},
        {{"mismatch", "mpf"}, {35, 129}, 30094, true},
    };
    const auto now = Clock::now();
    for (const auto& c : cases) {
        PrinterModel m;
        std::string out;
        ASSERT_TRUE(SetPrinter(m, c.set, now, out)) << c.set[0] << ": " << out;
        Bytes want{0x7F};
        want.insert(want.end(), c.codes.begin(), c.codes.end());
        const Bytes rest{64, static_cast<std::uint8_t>(c.stops ? 133 : 131), 116, 128, 0};
        want.insert(want.end(), rest.begin(), rest.end());
        EXPECT_EQ(BinaryStatus(m, now), want) << c.set[0];
        EXPECT_EQ(PjlCode(m, now), c.pjl) << c.set[0];
        EXPECT_EQ(Stopped(m, now), c.stops) << c.set[0];
    }
    PrinterModel m;
    std::string out;
    EXPECT_EQ(PjlCode(m, now), 10001);
    ASSERT_TRUE(SetPrinter(m, {"mode", "warmup", "500"}, now, out));
    EXPECT_EQ(PjlCode(m, now), 10003);
    // The warm-up set to 500 ms is over at exactly 500, so the end of the time no longer counts as
    // warming up.
    EXPECT_FALSE(Stopped(m, now + milliseconds(500)));
    ASSERT_TRUE(SetPrinter(m, {"mode", "sleep"}, now, out));
    EXPECT_EQ(PjlCode(m, now), 40000);
    ASSERT_TRUE(SetPrinter(m, {"memory", "1"}, now, out));
    ASSERT_TRUE(SetPrinter(m, {"mode", "ready"}, now, out));
    // With the memory set to 1, this one page makes the code 32053 although the mode is ready
    // again.
    m.memory = {{1, 1}};
    EXPECT_EQ(PjlCode(m, now), 32053);
    ASSERT_TRUE(SetPrinter(m, {"form", "pjl"}, now, out));
    // The cancel key is told once: the first reply gives 10007 and the next goes back to 32053,
    // the state underneath.
    m.cancelKey = true;
    // The string copies its 40 bytes before the temporary reply goes at the end of the statement,
    // so the reply has to be at least that long.
    const std::string once(reinterpret_cast<const char*>(StatusReply(m, now).data()), 40);
    EXPECT_EQ(once.substr(0, 30), "@PJL INFO STATUS\r\nCODE=10007\r\n");
    const auto next = StatusReply(m, now);
    EXPECT_EQ(std::string(next.begin(), next.begin() + 28), "@PJL INFO STATUS\r\nCODE=32053");
    // Each line of words has a known first word but a value that is out of range, malformed or
    // absent, and SetPrinter must refuse it.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"jam", "nowhere"}, {"memory", "0"}, {"service", "12"}, {"reply", "7G"}, {"toner"}})
        EXPECT_FALSE(SetPrinter(m, bad, now, out)) << bad[0];
}

TEST_F(PrinterModelTest, TheContinuePacketClearsThePaperSizeErrorAndMismatch) {
    PrinterPart part;
    part.model.sizeError = kManualFeeder;
    part.model.mismatch = kSecondFeeder;
    const std::size_t slot2 = pageStarts_[1] + 32;
    Feed(part, Head(job_, slot2), 4096);
    // Page data alone must leave the error standing; without this check the zeros after the
    // continue packet would not prove that the packet cleared them.
    EXPECT_EQ(part.model.sizeError, kManualFeeder);
    Feed(part, Cat({kContinue, Tail(job_, slot2)}), 4096);
    EXPECT_EQ(part.model.sizeError, 0);
    EXPECT_EQ(part.model.mismatch, 0);
}

}  // namespace
