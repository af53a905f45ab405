// Mail: Simple MAPI's MAPISendDocuments, exported by the stand-in library
// mapi32 (platform/stubs/mapi32, installed into the system directory so that
// LoadLibraryA("mapi32.dll") finds it), and the hand-off to the desktop's
// mail composer behind it.
//
// Setting of the root (platform.conf):
//   mail.composer   the desktop's mail composer (default "xdg-email"); a
//                   Linux path, or a name found on PATH. It is started with
//                   "--attach" and the real path of each attachment, and
//                   waited for.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#define SUCCESS_SUCCESS 0u
#define MAPI_E_USER_ABORT 1u
#define MAPI_E_FAILURE 2u
#define MAPI_E_ATTACHMENT_NOT_FOUND 11u

// MAPISendDocuments(UI parameter, delimiter characters, file paths joined by
// a delimiter, file names (ignored), reserved): as the library exports it.
using MapiSendDocumentsFunction = ULONG(WINAPI*)(ULONG_PTR uiParam, LPSTR delimiter, LPSTR filePaths,
                                                 LPSTR fileNames, ULONG reserved);

namespace plat {

// The paths of a MAPISendDocuments list: split at every delimiter
// character, empty parts dropped.
std::vector<std::string> SplitMailAttachments(const std::string& filePaths, const std::string& delimiter);

// Opens the composer with the attachments (Windows paths in the system code
// page; none: an empty message) and waits until it ends. SUCCESS_SUCCESS
// when it ended with status 0; MAPI_E_ATTACHMENT_NOT_FOUND (nothing started)
// when an attachment is not a file; MAPI_E_FAILURE when the composer cannot
// start or failed.
ULONG ComposeMail(const std::vector<std::string>& attachments);

}  // namespace plat

PLAT_API_END
