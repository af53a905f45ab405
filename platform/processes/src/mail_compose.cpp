// The hand-off of a mail's attachments to the desktop's composer.
#include <system_error>

#include "processes/process_start.h"
#include "win/codepage.h"
#include "win/mail.h"
#include "win/root.h"

namespace plat {

// Each character of the delimiter separates on its own, and empty parts are dropped:
// "a.txt;;b.txt" gives two names.
std::vector<std::string> SplitMailAttachments(const std::string& filePaths, const std::string& delimiter) {
    std::vector<std::string> parts;
    const std::string separators = delimiter.empty() ? std::string(";") : delimiter;
    std::size_t start = 0;
    while (start <= filePaths.size()) {
        std::size_t end = filePaths.find_first_of(separators, start);
        if (end == std::string::npos) end = filePaths.size();
        if (end > start) parts.push_back(filePaths.substr(start, end - start));
        // When no separator is left, end is the text's size, so this passes it and ends the loop.
        start = end + 1;
    }
    return parts;
}

ULONG ComposeMail(const std::vector<std::string>& attachments) {
    const std::string composer = RootSetting("mail.composer", "xdg-email");
    if (composer.empty()) return MAPI_E_FAILURE;
    std::vector<std::string> argv{composer};
    for (const std::string& name : attachments) {
        auto real = process::RealPath(AnsiToUtf8(name));
        std::error_code ec;
        // One attachment that is not a regular file stops the whole mail before the composer
        // starts.
        if (!real || !std::filesystem::is_regular_file(*real, ec)) return MAPI_E_ATTACHMENT_NOT_FOUND;
        argv.push_back("--attach");
        argv.push_back(real->string());
    }
    // A composer with a "/" is run as that path; a bare name such as xdg-email is looked up on
    // PATH.
    process::StartResult started =
        process::Start(composer, argv, std::nullopt, composer.find('/') == std::string::npos);
    if (started.pid < 0) return MAPI_E_FAILURE;
    // Blocks until the composer exits; any status but 0 counts as failure.
    return process::WaitForExit(started.pid) == 0 ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

}  // namespace plat
