// The frame's pieces on their own: command block fields, fault texts, the
// handler table's rules and the reference reads' layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mfpsim/command.h"
#include "mfpsim/device.h"
#include "mfpsim/faults.h"
#include "mfpsim/handlers.h"
#include "scan_engine.h"

namespace {

using mfpsim::CommandBlock;
using mfpsim::Fault;
using mfpsim::FaultKind;
using mfpsim::FaultStage;

CommandBlock Block(std::array<std::uint8_t, 10> b) {
    CommandBlock c;
    c.bytes = b;
    return c;
}

TEST(CommandBlock, LengthAndQualifierComeFromTheFieldsOfEachKind) {
    struct Case {
        std::array<std::uint8_t, 10> bytes;
        std::uint32_t length;
        std::uint16_t qualifier;
    };
    // The bytes next to each field are set so that a wrong width shows. Image READ takes 00 01 86
    // A0 as 100000, while the other READ and the WRITE must stop before the 0xFF in byte 9: 00 00
    // 28 is 40 and 01 00 00 is 65536. The second READ has qualifier 1 from byte 3, although bytes
    // 4-5 hold 0x0A0D.
    const Case cases[] = {
        {{0x03, 0, 0, 0, 0x16, 0, 0, 0, 0, 0}, 22, 0},                  // 6-byte command: byte 4
        {{0x28, 0, 0x00, 0, 0x0A, 0x0D, 0x00, 0x01, 0x86, 0xA0}, 100000, 0},  // image READ: bytes 6-9
        {{0x28, 0, 0x6A, 1, 0x0A, 0x0D, 0x00, 0x00, 0x28, 0xFF}, 40, 1},  // other READ: bytes 6-8
        {{0x2A, 0, 0x86, 0, 0x00, 0x01, 0x01, 0x00, 0x00, 0xFF}, 65536, 1},  // WRITE: qualifier bytes 4-5
        {{0x24, 0, 0, 0, 0, 0, 0, 0, 0x46, 0}, 70, 0},                  // SET WINDOW
    };
    for (const auto& c : cases) {
        CommandBlock b = Block(c.bytes);
        EXPECT_EQ(b.TransferLength(), c.length) << int(b.Opcode());
        EXPECT_EQ(b.Qualifier(), c.qualifier) << int(b.Opcode());
    }
}

TEST(FaultText, ParsesEveryFieldAndDescribesItBack) {
    auto f = Fault::Parse("check op=0x28 type=0x6a nth=3 times=0 stage=data sense=2,0x3A,1");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, FaultKind::Check);
    EXPECT_EQ(f->opcode, std::optional<std::uint8_t>(0x28));
    EXPECT_EQ(f->dataType, std::optional<std::uint8_t>(0x6A));
    EXPECT_EQ(f->nth, 3u);
    EXPECT_EQ(f->times, 0u);
    EXPECT_EQ(f->stage, FaultStage::Data);
    EXPECT_EQ(f->sense, (mfpsim::Sense{2, 0x3A, 1}));
    // Describe has to write text that Parse accepts. The two descriptions are compared with each
    // other and not with the input, so Describe is free to choose its own order and number format.
    auto again = Fault::Parse(f->Describe());
    ASSERT_TRUE(again) << f->Describe();
    EXPECT_EQ(again->Describe(), f->Describe());

    auto d = Fault::Parse("delay control=0x80002018 ms=250");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->controlCode, std::optional<std::uint32_t>(0x80002018u));
    EXPECT_EQ(d->delayMs, 250u);
    EXPECT_EQ(Fault::Parse("short op=0 bytes=3")->bytes, std::optional<std::uint32_t>(3));
    EXPECT_EQ(Fault::Parse("status op=0 value=0x08")->status, 8);
}

TEST(FaultText, RefusesWhatItCannotMeanExactly) {
    // Each text breaks a rule of its own: no target at all, two targets at once, an opcode that
    // does not fit a byte (0x100), a count of 0 for nth, two sense values where three are needed,
    // letters after a number, or a check condition on a control code. A refusal must also fill in
    // the error text.
    for (const char* text : {"", "explode op=0", "fail", "fail op=0 control=1", "fail op=0x100", "fail op=zero",
                             "fail op=0 nth=0", "fail op=0 stage=later", "check op=0 sense=2,3",
                             "fail op=0 colour=red", "fail op", "fail op=-1", "fail op=010x",
                             "check control=0x80002018"}) {
        std::string error;
        EXPECT_FALSE(Fault::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(HandlerTable, HandlerFilesMayNotClaimTheSameKeyButTestsMayReplace) {
    mfpsim::Handlers h;
    int which = 0;
    // In strict mode a second claim on a key throws, so two handler files cannot silently override
    // one another. With strict off, further down, the same call replaces the first handler.
    h.SetStrict(true);
    h.OnRead(0x6A, [&](mfpsim::Exchange&) { which = 1; });
    h.OnWrite(0x6A, [](mfpsim::Exchange&) {});  // the other direction is another key
    EXPECT_THROW(h.OnRead(0x6A, [](mfpsim::Exchange&) {}), std::logic_error);
    h.OnCtl("lamp", "lamp on|off", {});
    EXPECT_THROW(h.OnCtl("lamp", "lamp on|off", {}), std::logic_error);
    // READ and WRITE go by data type, never by opcode.
    EXPECT_THROW(h.OnCommand(0x28, mfpsim::DataPhase::In, {}), std::logic_error);

    h.SetStrict(false);
    h.OnRead(0x6A, [&](mfpsim::Exchange&) { which = 2; });
    // The lookup takes the data type from byte 2 of the block. The handler found must be the
    // second one, which sets which to 2; a 1 would mean that the replaced handler still runs.
    CommandBlock read6A = Block({0x28, 0, 0x6A, 0, 0x0A, 0x0D, 0, 0, 40, 0});
    const mfpsim::CommandHandler* found = h.FindCommand(read6A);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->phase, mfpsim::DataPhase::In);
    mfpsim::DeviceState state;
    mfpsim::CommandLog log;
    mfpsim::Endpoint where;
    mfpsim::Exchange x(read6A, {}, state, log, where, 0);
    found->run(x);
    EXPECT_EQ(which, 2);
    // A READ of a type nobody claimed finds nothing, and neither does 0x6A used as an opcode: a
    // data type key must not answer for a command of the same number.
    EXPECT_EQ(h.FindCommand(Block({0x28, 0, 0x6B, 0, 0x0A, 0x0D, 0, 0, 40, 0})), nullptr);
    EXPECT_EQ(h.FindCommand(Block({0x6A, 0, 0, 0, 0, 0, 0, 0, 0, 0})), nullptr);
}

// A handler's sends reach the host in order, whichever form each takes (a
// buffer handed over whole included), and a check condition drops them.
TEST(Exchange, SendsAppendInOrderAndACheckConditionDropsThem) {
    const CommandBlock read = Block({0x28, 0, 0x6A, 0, 0, 0, 0, 0, 40, 0});
    mfpsim::DeviceState state;
    mfpsim::CommandLog log;
    mfpsim::Endpoint where;
    using Bytes = std::vector<std::uint8_t>;
    {
        // The sends mix a temporary vector, a braced list and a named vector. The last temporary
        // comes when data is already waiting, so it has to be appended and must not take the place
        // of what was sent before.
        mfpsim::Exchange x(read, {}, state, log, where, 0);
        x.Send(Bytes{1, 2});
        x.Send({3});
        const Bytes more{4, 5};
        x.Send(more);
        x.Send(Bytes{6});
        EXPECT_EQ(x.TakeDataIn(), (Bytes{1, 2, 3, 4, 5, 6}));
    }
    {
        // Here the temporary follows a braced list: taking its buffer over whole is only right
        // while nothing has been sent, or the 9 would be lost.
        mfpsim::Exchange x(read, {}, state, log, where, 0);
        x.Send({9});
        x.Send(Bytes{1, 2});
        EXPECT_EQ(x.TakeDataIn(), (Bytes{9, 1, 2}));
    }
    {
        mfpsim::Exchange x(read, {}, state, log, where, 0);
        x.Send(Bytes{1, 2});
        x.CheckCondition(mfpsim::Sense{});
        EXPECT_TRUE(x.TakeDataIn().empty());
        EXPECT_EQ(x.Status(), mfpsim::kStatusCheckCondition);
    }
}

}  // namespace

namespace {

// The log drops its oldest entries once it keeps more than its entry limit
// or the kept bytes pass its cap, counting them; the sequence numbers go on,
// and an entry larger than the cap is still kept.
TEST(CommandLog, KeepsTheNewestEntriesWithinItsLimitsAndCountsTheDropped) {
    mfpsim::CommandLog byCount(4);
    // Ten entries against a limit of 4 leave numbers 7 to 10 and count 6 as dropped. Clear resets
    // that count but not the numbering, so the next entry is 11 and a reader that remembers the
    // last number it saw never meets it twice.
    for (int i = 0; i < 10; ++i) byCount.Add(mfpsim::LogEntry{});
    ASSERT_EQ(byCount.Entries().size(), 4u);
    EXPECT_EQ(byCount.Entries().front().seq, 7u);
    EXPECT_EQ(byCount.Dropped(), 6u);
    byCount.Clear();
    EXPECT_EQ(byCount.Dropped(), 0u);
    byCount.Add(mfpsim::LogEntry{});
    EXPECT_EQ(byCount.Entries().front().seq, 11u);

    mfpsim::CommandLog log(mfpsim::kDefaultLogEntries, 1000);
    // Three entries of 300 bytes make 900 and fit the cap of 1000; a fourth would make 1200, so
    // the oldest goes. Five adds therefore leave numbers 3 to 5. Numbers start at 1 and the fill
    // bytes at 0, so entry 5 holds 4s.
    for (int i = 0; i < 5; ++i) {
        mfpsim::LogEntry e;
        e.kind = mfpsim::LogKind::Write;
        e.data.assign(300, static_cast<std::uint8_t>(i));
        log.Add(std::move(e));
    }
    auto kept = log.Entries();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().seq, 3u);
    EXPECT_EQ(kept.back().seq, 5u);
    EXPECT_EQ(kept.back().data.front(), 4);
    EXPECT_EQ(log.EntriesAfter(4).size(), 1u);

    // This entry alone passes the cap: it pushes out the three that were kept, which makes 2 + 3 =
    // 5 dropped, but stays itself. The test never sets its length, so the log has to take it from
    // the data.
    mfpsim::LogEntry big;
    big.kind = mfpsim::LogKind::Write;
    big.data.assign(5000, 0xAB);
    log.Add(std::move(big));
    kept = log.Entries();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].seq, 6u);
    EXPECT_EQ(kept[0].length, 5000u);
    EXPECT_EQ(log.Dropped(), 5u);
}

}  // namespace

namespace {

// Every device starts with the same handlers; a device that changes its own
// (Configure) changes them for itself alone, and keeps its changes.
TEST(HandlerTable, EachDeviceStartsWithTheStandardHandlersAndChangesOnlyItsOwn) {
    mfpsim::Options options;
    options.controlSocket = false;
    // The prefix keeps a refused command apart from one that succeeds with the same text.
    auto answer = [](mfpsim::Device& d, const std::string& line) {
        std::string out;
        return d.Control(line, out) ? out : "error: " + out;
    };
    // One device is made before the change and one after it, so a change that leaked into a shared
    // table would show in running devices as well as in new ones.
    mfpsim::Device before(options);
    mfpsim::Device changed(options);
    changed.Configure([](mfpsim::Handlers& h) {
        h.OnCtl("ping", "ping: answers changed", [](mfpsim::Device&, const auto&, std::string& out) {
            out = "changed";
            return true;
        });
    });
    mfpsim::Device after(options);
    EXPECT_EQ(answer(changed, "ping"), "changed");
    EXPECT_EQ(answer(before, "ping"), "pong");
    EXPECT_EQ(answer(after, "ping"), "pong");

    // The second Configure has to start from this device's changed table; starting again from the
    // standard handlers would bring the old ping back.
    changed.Configure([](mfpsim::Handlers& h) {
        h.OnCtl("extra", "extra: answers more", [](mfpsim::Device&, const auto&, std::string& out) {
            out = "more";
            return true;
        });
    });
    EXPECT_EQ(answer(changed, "ping"), "changed");
    EXPECT_EQ(answer(changed, "extra"), "more");
    for (mfpsim::Device* d : {&before, &after}) {
        EXPECT_EQ(answer(*d, "extra"), "error: unknown command: extra (try help)");
        std::string help;
        d->Control("help", help);
        EXPECT_NE(help.find("ping: answers pong"), std::string::npos) << help;
        EXPECT_EQ(help.find("extra"), std::string::npos) << help;
    }
}

// The calibration reference reads (dark, white grey, white colour): the
// first line's samples carry the outlier level, every other sample the
// read's level, one-byte samples its high byte, two-byte samples low byte
// first; a byte after the last whole sample is 0. The first line is the
// asked length over the format's line count, or the format's pixels when
// that gives no byte.
TEST(ReferenceReads, TheFirstLineIsTheOutlierAndTheRestTheLevelInEveryFormat) {
    mfpsim::Handlers handlers;
    mfpsim::InstallRegisteredHandlers(handlers);
    struct Case {
        std::uint8_t sampleBytes;
        std::uint8_t lineCount;
        std::uint16_t pixels;
        std::uint32_t length;
    };
    // The cases cover the edges of the line length. {1, 4, 10, 40} gives 40 / 4 = 10 bytes; {1,
    // 200, 4, 100} gives 100 / 200 = 0 and falls back to 4 pixels of 1 byte; {1, 3, 0, 2} has no
    // pixels either and ends at 1 byte. A line count of 0 makes the whole read the first line, and
    // {2, 1, 8, 0} asks for nothing.
    const Case cases[] = {
        {1, 4, 10, 40},    {1, 0, 10, 7},      {1, 200, 4, 100},  {1, 3, 0, 2},        {2, 3, 5, 31},
        {2, 5, 2, 9},      {2, 0, 2, 1},       {2, 200, 3, 101},  {2, 1, 8, 0},        {2, 7, 0, 5},
        {1, 2, 0, 300001}, {2, 2, 0, 3000001}, {2, 9, 0, 100000}, {1, 255, 0, 1 << 20},
    };
    const std::pair<std::uint8_t, std::uint16_t> reads[] = {{0x66, 0x0C34}, {0x61, 0x7856}, {0x62, 0x7856}};
    for (const Case& c : cases) {
        for (const auto& [dataType, level] : reads) {
            mfpsim::DeviceState state;
            auto& cal = state.Part<mfpsim::scanner::ScanEngine>().calibration;
            // The pixel count goes in high byte first, unlike the two-byte samples of the answer.
            // The three levels differ in their high and low bytes, so a swapped or wrongly chosen
            // byte cannot pass.
            cal.format[0] = static_cast<std::uint8_t>(c.pixels >> 8);
            cal.format[1] = static_cast<std::uint8_t>(c.pixels);
            cal.format[2] = c.sampleBytes;
            cal.format[3] = c.lineCount;
            cal.darkLevel = 0x0C34;
            cal.whiteLevel = 0x7856;
            cal.outlierLevel = 0xFE12;
            const CommandBlock block = Block({0x28, 0, dataType, 0, 0, 0, static_cast<std::uint8_t>(c.length >> 16),
                                              static_cast<std::uint8_t>(c.length >> 8),
                                              static_cast<std::uint8_t>(c.length), 0});
            const mfpsim::CommandHandler* read = handlers.FindCommand(block);
            ASSERT_NE(read, nullptr);
            mfpsim::CommandLog log;
            mfpsim::Endpoint where;
            mfpsim::Exchange x(block, {}, state, log, where, 0);
            read->run(x);
            const std::vector<std::uint8_t> data = x.TakeDataIn();
            ASSERT_EQ(data.size(), c.length);

            std::uint32_t lineBytes = c.lineCount ? c.length / c.lineCount : c.length;
            if (lineBytes == 0) lineBytes = std::max<std::uint32_t>(c.pixels * c.sampleBytes, 1);
            std::size_t wrong = 0, firstWrong = 0;
            for (std::size_t i = 0; i < data.size(); ++i) {
                // A sample belongs to the line its first byte is in. With {2, 5, 2, 9} the line is
                // 9 / 5 = 1 byte long, yet both bytes of the first sample carry the outlier, 12
                // FE.
                const std::size_t start = i - i % c.sampleBytes;
                const std::uint16_t v = start < lineBytes ? 0xFE12 : level;
                std::uint8_t expected = c.sampleBytes == 1 ? v >> 8 : i % 2 == 0 ? v & 0xFF : v >> 8;
                // With two-byte samples and a length of 31, byte 30 starts a sample that would
                // need byte 31, so it is expected to be 0.
                if (start + c.sampleBytes > data.size()) expected = 0;
                // Mismatches are counted and reported once with the first position; an expectation
                // for each byte could print millions of failures on the largest reads.
                if (data[i] != expected && wrong++ == 0) firstWrong = i;
            }
            EXPECT_EQ(wrong, 0u) << "first at " << firstWrong << ", samples of " << int(c.sampleBytes)
                                 << ", lines " << int(c.lineCount) << ", length " << c.length << ", type "
                                 << int(dataType);
        }
    }
}

}  // namespace
