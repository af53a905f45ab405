// Every text of the status window and every queue status flag, by state and
// value, with the values and states the tables do not list.
#include <gtest/gtest.h>

#include "status_texts.h"
#include "win/spooler.h"

namespace {

using statmon::ContinueAllowed;
using statmon::StatusFlagsFor;
using statmon::TextFor;

// One expected pair of texts. An empty detail is a result in its own right: the state has a title
// but no text for that value.
struct TextCase {
    DWORD state, value;
    const char* title;
    const char* detail;
};

// An unlisted value keeps the title of its state and loses the detail, as 1/136 and 3/130 show.
// State 64 differs because its title depends on the value, so 64/136 gives two empty texts. An
// unknown state gives "Unknown Error". The last row takes the largest state and value a packed
// post can hold. The texts are compared to the letter, so a change of spelling in the tables has
// to be made here too.
const TextCase kTexts[] = {
    {1, 128, "Service Call", "Main motor abnormity."},
    {1, 129, "Service Call", "Error in polygonal mirror motor."},
    {1, 130, "Service Call", "Fan abnormity."},
    {1, 131, "Service Call", "H.V. abonormality."},
    {1, 132, "Service Call", "Laser error."},
    {1, 133, "Service Call", "Fuser warm up error."},
    {1, 134, "Service Call", "Fuser temperature low."},
    {1, 135, "Service Call", "Fuser overheat."},
    {1, 136, "Service Call", ""},
    {2, 128, "No Cassette", "Manual feeder no cassette."},
    {2, 129, "No Cassette", "MP feeder no cassette."},
    {2, 130, "No Cassette", "2nd feeder no cassette."},
    {3, 128, "Companent Fail", "Duplex unit failed."},
    {3, 129, "Companent Fail", "Optional tray failed."},
    {3, 130, "Companent Fail", ""},
    {5, 128, "Cover Open", "Top/Rear cover open"},
    {5, 129, "Cover Open", "Duplex unit cover open"},
    {6, 0, "No Cartridge", ""},
    {6, 128, "No Cartridge", ""},
    {7, 128, "Toner Warning", "Toner empty"},
    {7, 129, "Toner Warning", "Toner low"},
    {32, 128, "Paper Empty", "Manual feeder paper empty"},
    {32, 129, "Paper Empty", "MP feeder paper empty"},
    {32, 130, "Paper Empty", "2nd feeder paper empty"},
    {33, 128, "Paper Jam", "Jam in manual feeder section."},
    {33, 129, "Paper Jam", "Jam in MP feeder section."},
    {33, 130, "Paper Jam", "Jam in 2nd feeder section."},
    {33, 131, "Paper Jam", "Jam in duplex feeder section."},
    {33, 132, "Paper Jam", "Jam in drum area."},
    {33, 133, "Paper Jam", "Jam in fuser area."},
    {33, 134, "Paper Jam", "Jam in duplex switchback section."},
    {33, 0, "Paper Jam", ""},
    {34, 128, "Paper Size Error", "Manual feeder paper size error."},
    {34, 129, "Paper Size Error", "MP feeder paper size error."},
    {34, 130, "Paper Size Error", "2nd feeder paper size error."},
    {35, 128, "Paper Mismatch", "Manual feeder paper mismatch"},
    {35, 129, "Paper Mismatch", "MP feeder paper mismatch"},
    {35, 130, "Paper Mismatch", "2nd feeder paper mismatch"},
    {64, 128, "Warm up...", ""},
    {64, 129, "Pause...", ""},
    {64, 130, "Warm up...", ""},
    {64, 131, "Ready...", ""},
    {64, 132, "Printing...", ""},
    {64, 133, "Error...", ""},
    {64, 134, "Error...", ""},
    {64, 135, "Sleep...", ""},
    {64, 136, "", ""},
    {64, 0, "", ""},
    {112, 128, "Printe is busy for other job", ""},
    {116, 128, "Printer memory status", "Memory is empty."},
    {116, 129, "Printer memory status", "Memory is full."},
    {116, 130, "Printer memory status", "Memory is not full."},
    {125, 0, "Manual Duplex Middle", ""},
    {126, 129, "Power Off or Cable problem.", ""},
    {4, 0, "Unknown Error", ""},
    {48, 0, "Unknown Error", ""},
    {113, 5, "Unknown Error", ""},
    {0, 0, "Unknown Error", ""},
    {65535, 65535, "Unknown Error", ""},
};

TEST(StatusTexts, EveryStateAndValue) {
    for (const TextCase& c : kTexts) {
        const statmon::StatusText text = TextFor(c.state, c.value);
        // The expectations do not stop the loop, and state and value are printed with a failure,
        // so one run names every row that differs.
        EXPECT_EQ(text.title, c.title) << c.state << "/" << c.value;
        EXPECT_EQ(text.detail, c.detail) << c.state << "/" << c.value;
    }
}

struct FlagCase {
    DWORD state, value;
    // Empty means that the state yields no flags at all, which differs from 0. Ready yields 0, and
    // that is what takes a jam flag off the queue.
    std::optional<DWORD> flags;
};

TEST(StatusTexts, QueueFlagsCarryTheSpoolerValues) {
    // Written as numbers so that a wrong constant in the spooler header cannot hide behind its own
    // name. Several states share a flag: 2, 3, 6, 48 and 126 all give 0x00000002, while 34 and 35
    // give 0x00000040. For state 64 the value decides: 130 and 132 have flags of their own, 131
    // gives 0 and 133 gives none. Equal titles do not mean equal flags, as 64/128 and 64/130 show.
    const FlagCase cases[] = {
        {126, 129, 0x00000002u},  {64, 130, 0x00010000u},  {64, 132, 0x00000400u},   {64, 128, 0u},
        {64, 129, 0u},            {64, 131, 0u},           {64, 133, std::nullopt},  {64, 135, std::nullopt},
        {1, 128, 0x00100000u},    {32, 130, 0x00000010u},  {35, 128, 0x00000040u},   {2, 128, 0x00000002u},
        {6, 0, 0x00000002u},      {7, 129, 0x00020000u},   {3, 128, 0x00000002u},    {5, 128, 0x00400000u},
        {33, 130, 0x00000008u},   {48, 0, 0x00000002u},    {34, 129, 0x00000040u},   {125, 0, 0u},
        {112, 128, 0x00000200u},  {116, 130, std::nullopt}, {113, 3, std::nullopt},  {117, 0, std::nullopt},
        {4, 0, std::nullopt},     {200, 0, std::nullopt},
    };
    // An empty optional equals only another empty one, so a function that returned 0 for "no
    // flags" would fail the nullopt rows.
    for (const FlagCase& c : cases) EXPECT_EQ(StatusFlagsFor(c.state, c.value), c.flags) << c.state << "/" << c.value;
    // The names of the spooler header hold the same values.
    EXPECT_EQ(StatusFlagsFor(7, 129), std::optional<DWORD>(PRINTER_STATUS_TONER_LOW));
    EXPECT_EQ(StatusFlagsFor(1, 128), std::optional<DWORD>(PRINTER_STATUS_USER_INTERVENTION));
}

TEST(StatusTexts, ContinueOnlyWhereTheJobCanGoOn) {
    // State 7 is the one case here where the value decides: toner low (129) lets the job go on,
    // toner empty (128) does not.
    EXPECT_TRUE(ContinueAllowed(7, 129));
    EXPECT_FALSE(ContinueAllowed(7, 128));
    EXPECT_TRUE(ContinueAllowed(34, 128));
    EXPECT_TRUE(ContinueAllowed(35, 130));
    EXPECT_TRUE(ContinueAllowed(125, 0));
    // Value 129 is the one that allows Continue for state 7. Using it for all these states shows
    // that the value alone allows nothing.
    for (DWORD state : {1u, 2u, 3u, 5u, 6u, 32u, 33u, 64u, 112u, 116u, 126u}) EXPECT_FALSE(ContinueAllowed(state, 129));
}

}  // namespace
