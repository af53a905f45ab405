// What the status window says for a printer state (state code and value
// code of the language monitor's PRINTER_STATE), and the printer queue's
// status flags that mirror it.
#pragma once

#include <optional>
#include <string>

#include "win/types.h"

namespace statmon {

struct StatusText {
    std::string title;   // control 10
    std::string detail;  // control 11
};

// A state with details but an unlisted value gives its title and an empty
// detail; an unknown state "Unknown Error".
StatusText TextFor(DWORD state, DWORD value);

// The PRINTER_STATUS_* word set on the queue for a state shown with the
// popup treatment (0 clears the flags); nullopt leaves them as they are.
std::optional<DWORD> StatusFlagsFor(DWORD state, DWORD value);

// Continue is offered for toner low, paper size error, paper mismatch and
// the manual-duplex turn; never for an empty toner.
bool ContinueAllowed(DWORD state, DWORD value);
// The states whose Continue is answered through [Button Event] ContinueGo.
bool ContinueGoState(DWORD state);

}  // namespace statmon
