/*
 * Hands a list of documents to the mail program through a function looked up at run time.
 */
#include "mail_handoff.h"

#include "win/mail.h"
#include "win/module.h"

namespace velto {

bool SendDocumentsThroughMapi(const std::string& list) {
    HMODULE mapi = LoadLibraryA("mapi32.dll");
    if (mapi == nullptr) return false;
    auto send = reinterpret_cast<MapiSendDocumentsFunction>(GetProcAddress(mapi, "MAPISendDocuments"));
    if (send == nullptr) return false;
    std::string delimiter = ";";
    std::string paths = list;
    // Modifiable copies, since the function takes non-const strings.
    std::string names;
    send(0, delimiter.data(), paths.data(), names.data(), 0);
    return true;
}

}  // namespace velto
