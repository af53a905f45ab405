// Stand-in for the system's Simple MAPI library: MAPISendDocuments hands the
// files to the desktop's mail composer and returns once the composer has
// ended.
#include "win/mail.h"

extern "C" __attribute__((visibility("default"))) ULONG WINAPI MAPISendDocuments(ULONG_PTR /*uiParam*/,
                                                                                LPSTR delimiter, LPSTR filePaths,
                                                                                LPSTR /*fileNames*/,
                                                                                ULONG /*reserved*/) {
    const std::string paths = filePaths != nullptr ? filePaths : "";
    const std::string separators = delimiter != nullptr ? delimiter : ";";
    return plat::ComposeMail(plat::SplitMailAttachments(paths, separators));
}
