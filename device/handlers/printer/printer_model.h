// The simulated printer's engine: its mode, feeders, covers, cartridge and
// toner, the faults it reports, the memory of pages received and not yet
// printed, and the status it answers in binary or PJL form. Pages print at
// a set page time worked out from the clock at each request, so no handler
// ever waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mfpsim::print {

using Clock = std::chrono::steady_clock;

// Feeders as the status values name them.
inline constexpr std::uint8_t kManualFeeder = 128;
inline constexpr std::uint8_t kMultiPurposeFeeder = 129;
inline constexpr std::uint8_t kSecondFeeder = 130;

enum class Toner { Ok, Low, Empty };
enum class StatusForm { Binary, Pjl };

struct StoredPage {
    std::size_t sheet = 0;        // 1-based place in its job
    std::uint16_t number = 0;     // the page header's page number
};

// A status reply set by hand, answered before the model's own.
struct ScriptedReply {
    bool fail = false;
    std::vector<std::uint8_t> bytes;
};

struct PrinterModel {
    // Settings.
    std::chrono::milliseconds pageTime{0};
    std::chrono::milliseconds warmTime{0};  // warming up after sleep, when a job wakes the printer
    std::size_t capacity = 16;              // pages the memory holds
    StatusForm form = StatusForm::Binary;

    // Conditions.
    bool sleeping = false;
    std::optional<Clock::time_point> warmUntil;  // warming up until then
    std::set<std::uint8_t> cassetteOut;          // feeders without their cassette
    std::set<std::uint8_t> paperOut;             // feeders without paper
    std::uint8_t coverOpen = 0;                  // 128 top or rear, 129 duplex unit; 0 closed
    bool cartridgeOut = false;
    Toner toner = Toner::Ok;
    std::uint8_t serviceCall = 0;                // 128..135; 0 none
    std::uint8_t sizeError = 0;                  // feeder; cleared by the continue packet
    std::uint8_t mismatch = 0;                   // feeder; cleared by the continue packet
    std::uint8_t jam = 0;                        // location 128..134; 0 none
    std::size_t jamOnSheet = 0;                  // jam when this sheet of a job starts printing
    std::uint8_t jamOnSheetAt = 0;
    std::size_t paperOutOnSheet = 0;             // a feeder runs empty when this sheet starts printing
    std::uint8_t paperOutOnSheetAt = 0;          // that feeder
    bool cancelKey = false;                      // the next reply is the PJL cancel code
    bool off = false;                            // mirrors the ports' power (ctl printer off)

    std::deque<ScriptedReply> scripted;

    // Engine.
    std::deque<StoredPage> memory;               // received, not yet printed, oldest first
    std::optional<Clock::time_point> printingSince;
    std::deque<std::uint16_t> unreported;        // printed pages not yet given in a status reply
    std::size_t printed = 0;                     // pages printed since the device started
    std::string owner;                           // port of the running job; empty: none
};

// Conditions that stop the engine (the pages stay in memory).
bool Stopped(const PrinterModel& m, Clock::time_point now);

// Prints what the page time allows up to `now`.
void Advance(PrinterModel& m, Clock::time_point now);

// A job's data arrived: a sleeping printer wakes (warming up for warmTime).
void Wake(PrinterModel& m, Clock::time_point now);

bool MemoryFull(const PrinterModel& m);

// The model's status reply in its set form (or the PJL cancel code once
// after the cancel key); consumes one page report.
std::vector<std::uint8_t> StatusReply(PrinterModel& m, Clock::time_point now);

// The binary block 7F, code/value pairs in rising code order, 00.
std::vector<std::uint8_t> BinaryStatus(PrinterModel& m, Clock::time_point now);
// The PJL reply's five-digit code for the most important condition.
int PjlCode(const PrinterModel& m, Clock::time_point now);
std::vector<std::uint8_t> PjlStatus(int code);

// "mfpsim ctl printer ..." settings of the model; false with a usage text
// in `out` when the words are not one of them.
bool SetPrinter(PrinterModel& m, const std::vector<std::string>& args, Clock::time_point now, std::string& out);
// What "ctl printer status" shows.
std::string DescribeModel(const PrinterModel& m, Clock::time_point now);

}  // namespace mfpsim::print
