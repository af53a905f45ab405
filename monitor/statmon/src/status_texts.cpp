#include "status_texts.h"

#include <map>
#include <utility>

#include "win/spooler.h"

namespace statmon {

namespace {

struct Entry {
    const char* title;
    std::map<DWORD, const char*> details;
};

const std::map<DWORD, Entry>& Texts() {
    static const std::map<DWORD, Entry> texts = {
        {1,
         {"Service Call",
          {{128, "Main motor abnormity."},
           {129, "Error in polygonal mirror motor."},
           {130, "Fan abnormity."},
           {131, "H.V. abonormality."},
           {132, "Laser error."},
           {133, "Fuser warm up error."},
           {134, "Fuser temperature low."},
           {135, "Fuser overheat."}}}},
        {2,
         {"No Cassette",
          {{128, "Manual feeder no cassette."}, {129, "MP feeder no cassette."}, {130, "2nd feeder no cassette."}}}},
        {3, {"Companent Fail", {{128, "Duplex unit failed."}, {129, "Optional tray failed."}}}},
        {5, {"Cover Open", {{128, "Top/Rear cover open"}, {129, "Duplex unit cover open"}}}},
        {6, {"No Cartridge", {}}},
        {7, {"Toner Warning", {{128, "Toner empty"}, {129, "Toner low"}}}},
        {32,
         {"Paper Empty",
          {{128, "Manual feeder paper empty"}, {129, "MP feeder paper empty"}, {130, "2nd feeder paper empty"}}}},
        {33,
         {"Paper Jam",
          {{128, "Jam in manual feeder section."},
           {129, "Jam in MP feeder section."},
           {130, "Jam in 2nd feeder section."},
           {131, "Jam in duplex feeder section."},
           {132, "Jam in drum area."},
           {133, "Jam in fuser area."},
           {134, "Jam in duplex switchback section."}}}},
        {34,
         {"Paper Size Error",
          {{128, "Manual feeder paper size error."},
           {129, "MP feeder paper size error."},
           {130, "2nd feeder paper size error."}}}},
        {35,
         {"Paper Mismatch",
          {{128, "Manual feeder paper mismatch"}, {129, "MP feeder paper mismatch"}, {130, "2nd feeder paper mismatch"}}}},
        {112, {"Printe is busy for other job", {}}},
        {116, {"Printer memory status", {{128, "Memory is empty."}, {129, "Memory is full."}, {130, "Memory is not full."}}}},
        {125, {"Manual Duplex Middle", {}}},
        {126, {"Power Off or Cable problem.", {}}},
    };
    return texts;
}

// State 64 is told by its title alone.
const char* ModeTitle(DWORD value) {
    switch (value) {
        case 128:
        case 130:
            return "Warm up...";
        case 129:
            return "Pause...";
        case 131:
            return "Ready...";
        case 132:
            return "Printing...";
        case 133:
        case 134:
            return "Error...";
        case 135:
            return "Sleep...";
        default:
            return "";
    }
}

}  // namespace

StatusText TextFor(DWORD state, DWORD value) {
    if (state == 64) return {ModeTitle(value), ""};
    auto it = Texts().find(state);
    if (it == Texts().end()) return {"Unknown Error", ""};
    auto detail = it->second.details.find(value);
    return {it->second.title, detail == it->second.details.end() ? "" : detail->second};
}

std::optional<DWORD> StatusFlagsFor(DWORD state, DWORD value) {
    switch (state) {
        case 126:
        case 2:
        case 3:
        case 6:
        case 48:
            return PRINTER_STATUS_ERROR;
        case 64:
            switch (value) {
                case 130:
                    return PRINTER_STATUS_WARMING_UP;
                case 132:
                    return PRINTER_STATUS_PRINTING;
                case 128:
                case 129:
                case 131:
                    return 0u;
                default:
                    return std::nullopt;
            }
        case 1:
            return PRINTER_STATUS_USER_INTERVENTION;
        case 32:
            return PRINTER_STATUS_PAPER_OUT;
        case 34:
        case 35:
            return PRINTER_STATUS_PAPER_PROBLEM;
        case 7:
            return PRINTER_STATUS_TONER_LOW;
        case 5:
            return PRINTER_STATUS_DOOR_OPEN;
        case 33:
            return PRINTER_STATUS_PAPER_JAM;
        case 125:
            return 0u;
        case 112:
            return PRINTER_STATUS_BUSY;
        default:
            return std::nullopt;
    }
}

bool ContinueGoState(DWORD state) { return state == 7 || state == 34 || state == 35 || state == 125; }

bool ContinueAllowed(DWORD state, DWORD value) { return ContinueGoState(state) && !(state == 7 && value == 128); }

}  // namespace statmon
