/*
 * Answers three questions about a state and value pair: the wording for the window, the status
 * word for the queue, and whether Continue applies. Wording comes from one constant table, except
 * for state 64, which has its own switch; the queue word and the Continue answers are worked out
 * separately from constants. Adding a state to the table therefore gives it text but no flags and
 * no Continue. Nothing here keeps state between calls, so the functions can be called in any
 * order.
 */
#include "status_texts.h"

#include <map>
#include <utility>

#include "status_link.h"
#include "win/spooler.h"

namespace statmon {

namespace {

using namespace statuslink;

// Holds pointers to string literals, so nothing is owned or freed. An empty details map means the
// title stands alone.
struct Entry {
    const char* title;
    std::map<DWORD, const char*> details;
};

// Value codes start again at 128 under each state that has details, so a value means nothing
// without its state: 129 is "Toner low" for toner but "Duplex unit cover open" for an open cover.
// That is why the table is nested.
const std::map<DWORD, Entry>& Texts() {
    // Built on the first call and constant afterwards, so the returned reference stays valid for
    // later callers.
    static const std::map<DWORD, Entry> texts = {
        {kStateServiceCall,
         {"Service Call",
          {{128, "Main motor abnormity."},
           {129, "Error in polygonal mirror motor."},
           {130, "Fan abnormity."},
           {131, "H.V. abonormality."},
           {132, "Laser error."},
           {133, "Fuser warm up error."},
           {134, "Fuser temperature low."},
           {135, "Fuser overheat."}}}},
        {kStateNoCassette,
         {"No Cassette",
          {{128, "Manual feeder no cassette."}, {129, "MP feeder no cassette."}, {130, "2nd feeder no cassette."}}}},
        {kStateComponentFailure, {"Companent Fail", {{128, "Duplex unit failed."}, {129, "Optional tray failed."}}}},
        {kStateCoverOpen, {"Cover Open", {{128, "Top/Rear cover open"}, {129, "Duplex unit cover open"}}}},
        {kStateNoCartridge, {"No Cartridge", {}}},
        {kStateToner, {"Toner Warning", {{128, "Toner empty"}, {129, "Toner low"}}}},
        {kStatePaperEmpty,
         {"Paper Empty",
          {{128, "Manual feeder paper empty"}, {129, "MP feeder paper empty"}, {130, "2nd feeder paper empty"}}}},
        {kStatePaperJam,
         {"Paper Jam",
          {{128, "Jam in manual feeder section."},
           {129, "Jam in MP feeder section."},
           {130, "Jam in 2nd feeder section."},
           {131, "Jam in duplex feeder section."},
           {132, "Jam in drum area."},
           {133, "Jam in fuser area."},
           {134, "Jam in duplex switchback section."}}}},
        {kStatePaperSizeError,
         {"Paper Size Error",
          {{128, "Manual feeder paper size error."},
           {129, "MP feeder paper size error."},
           {130, "2nd feeder paper size error."}}}},
        {kStatePaperMismatch,
         {"Paper Mismatch",
          {{128, "Manual feeder paper mismatch"}, {129, "MP feeder paper mismatch"}, {130, "2nd feeder paper mismatch"}}}},
        {kStateBusy, {"Printe is busy for other job", {}}},
        {kStateMemory,
         {"Printer memory status", {{128, "Memory is empty."}, {129, "Memory is full."}, {130, "Memory is not full."}}}},
        {kStateManualDuplexPause, {"Manual Duplex Middle", {}}},
        {kStatePowerOrCable, {"Power Off or Cable problem.", {}}},
    };
    return texts;
}

// State 64 is told by its title alone.
const char* ModeTitle(DWORD value) {
    switch (value) {
        // These two values read the same here but differ in StatusFlagsFor, where one clears the
        // flags and the other sets warming up, so they must stay distinct.
        case kModeWarmUp:
        case kModeWarmingUp:
            return "Warm up...";
        case kModePaused:
            return "Pause...";
        case kModeReady:
            return "Ready...";
        case kModePrinting:
            return "Printing...";
        case kModeFault:
        case kModeError:
            return "Error...";
        case kModeSleep:
            return "Sleep...";
        default:
            return "";
    }
}

}  // namespace

StatusText TextFor(DWORD state, DWORD value) {
    // State 64 has to leave before the lookup: it has no table entry and would come out as
    // "Unknown Error". An unlisted mode value gives an empty title instead.
    if (state == kStateMode) return {ModeTitle(value), ""};
    auto it = Texts().find(state);
    if (it == Texts().end()) return {"Unknown Error", ""};
    // For example, state 33 with value 130 finds "Paper Jam", then "Jam in 2nd feeder section.".
    auto detail = it->second.details.find(value);
    return {it->second.title, detail == it->second.details.end() ? "" : detail->second};
}

// The value counts only for state 64. Elsewhere the state decides alone, so toner empty and toner
// low both give PRINTER_STATUS_TONER_LOW.
std::optional<DWORD> StatusFlagsFor(DWORD state, DWORD value) {
    switch (state) {
        case kStatePowerOrCable:
        case kStateNoCassette:
        case kStateComponentFailure:
        case kStateNoCartridge:
        case 48:
            return PRINTER_STATUS_ERROR;
        case kStateMode:
            switch (value) {
                case kModeWarmingUp:
                    return PRINTER_STATUS_WARMING_UP;
                case kModePrinting:
                    return PRINTER_STATUS_PRINTING;
                case kModeWarmUp:
                case kModePaused:
                case kModeReady:
                    return 0u;
                // Fault, error and sleep end here with the unlisted values, so flags set for an
                // earlier state survive them.
                default:
                    return std::nullopt;
            }
        case kStateServiceCall:
            return PRINTER_STATUS_USER_INTERVENTION;
        case kStatePaperEmpty:
            return PRINTER_STATUS_PAPER_OUT;
        case kStatePaperSizeError:
        case kStatePaperMismatch:
            return PRINTER_STATUS_PAPER_PROBLEM;
        case kStateToner:
            return PRINTER_STATUS_TONER_LOW;
        case kStateCoverOpen:
            return PRINTER_STATUS_DOOR_OPEN;
        case kStatePaperJam:
            return PRINTER_STATUS_PAPER_JAM;
        case kStateManualDuplexPause:
            // Zero rather than nullopt: the turn is a normal pause, and flags from an earlier
            // state are to be cleared.
            return 0u;
        case kStateBusy:
            return PRINTER_STATUS_BUSY;
        default:
            return std::nullopt;
    }
}

// Looks at the state alone, so it is true for an empty toner as well; ContinueAllowed makes that
// exception.
bool ContinueGoState(DWORD state) {
    return state == kStateToner || state == kStatePaperSizeError || state == kStatePaperMismatch ||
           state == kStateManualDuplexPause;
}

bool ContinueAllowed(DWORD state, DWORD value) {
    // The value is compared only together with the toner state, because the same number can mean
    // something else under another state.
    return ContinueGoState(state) && !(state == kStateToner && value == kTonerEmpty);
}

}  // namespace statmon
