// The mail hand-off through Simple MAPI: "mapi32.dll" bound at each call.
#pragma once

#include <string>

namespace velto {

// Loads "mapi32.dll" (never freed), finds MAPISendDocuments and calls it with
// (0, ";", list, "", 0); returns once it has returned. False, with nothing
// sent, when the library or the function is missing. Its answer is not used.
bool SendDocumentsThroughMapi(const std::string& list);

}  // namespace velto
