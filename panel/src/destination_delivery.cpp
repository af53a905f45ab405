// Destination delivery: DeliverScans, WriteOfficePage and OpenDestination.
#include "destination_delivery.h"

#include <charconv>

#include "destinations/ap_list.h"
#include "destinations/ap_list_edit.h"
#include "destinations/registry_read.h"
#include "imaging/image_files.h"
#include "page_image.h"
#include "scan_to_values.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/system.h"
#include "win/window.h"

namespace velto {

namespace {

// The title of the page: "new web page 1" in the Big5 code page.
constexpr const char* kOfficeTitle = "\xB7\x73\xBA\xF4\xAD\xB6\x31";

bool IsFile(const std::string& name) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A full name as one argument of a parameter string: quoted, so that a
// folder with blanks reaches the program as one argument.
std::string AsOneArgument(const std::string& ansiName) {
    return plat::Utf8ToAnsi(plat::QuoteArgument(plat::AnsiToUtf8(ansiName)));
}

// The name without its folder (split after the conversion: a Big5 trail byte may be '\').
std::string BareName(const std::string& ansiName) {
    const std::string utf8 = plat::AnsiToUtf8(ansiName);
    const std::size_t sep = utf8.find_last_of('\\');
    return plat::Utf8ToAnsi(sep == std::string::npos ? utf8 : utf8.substr(sep + 1));
}

const char* OfficeExtension(int kind) {
    switch (kind) {
        case kOfficeWord: return ".doc";
        case kOfficeExcel: return ".xls";
        default: return ".ppt";
    }
}

const char* OfficeExecutable(int kind) {
    switch (kind) {
        case kOfficeWord: return "Winword.exe";
        case kOfficeExcel: return "Excel.exe";
        default: return "PowerPnt.exe";
    }
}

std::string SystemDirectory() {
    char buffer[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Writes the lines, each ending CR LF, to `name` (made by GetTempFileNameA).
bool WriteLines(const std::string& name, const std::vector<std::string>& lines) {
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    return ok && closed && written == content.size();
}

}  // namespace

std::optional<std::string> AppPathsProgram(const std::string& executable) {
    const std::string key = std::string(destinations::kAppPathsKey) + executable;
    if (!destinations::RegistryKeyOpens(HKEY_LOCAL_MACHINE, key)) return std::nullopt;
    return destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, key, nullptr).text;
}

std::string OfficeImageSize(int kind, int scanSizeIndex, int width, int height) {
    if (kind != kOfficeWord || scanSizeIndex == kBusinessCardSize || width <= 0)
        return " width=" + std::to_string(width) + " height=" + std::to_string(height);
    // The quotient in single precision, the product as the general format
    // writes it with 15 significant digits; the point whatever the locale says,
    // so that every reader takes it as a number.
    const float ratio = static_cast<float>(height) / static_cast<float>(width);
    const double scaled = 800.0 * static_cast<double>(ratio);
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, scaled, std::chars_format::general, 15);
    const std::string h = error == std::errc() ? std::string(text, end) : std::to_string(scaled);
    return " width=800 height=" + h;
}

void DestinationDelivery::Shell(bool owned, const char* verb, const std::string& file, const std::string& parameters,
                                const std::string& directory) {
    // The shell's answer is not reported.
    ShellExecuteA(owned ? view_.DialogWindow() : nullptr, verb, file.c_str(),
                  parameters.empty() ? nullptr : parameters.c_str(), directory.empty() ? nullptr : directory.c_str(),
                  SW_SHOW);
}

void DestinationDelivery::DeliverScans(int entry, const std::string& firstFile, const std::string& saveFolder,
                                       int scanSizeIndex) {
    if (entry == kFolderEntry) {
        Shell(false, "explore", saveFolder, {}, {});
        return;
    }
    if (entry == kMailEntry) {
        std::string list;
        for (const std::string& name : view_.Attachments()) list += (list.empty() ? "" : ";") + name;
        view_.ClearAttachments();
        view_.HidePanel();
        view_.SendScansByMail(list);
        return;
    }
    const std::string section = std::to_string(entry);
    // The document application is started without the file, wherever its
    // entry stands (at 2 when no paint program was found at the first start).
    if (destinations::IsDocumentApplicationEntry(settings_, entry)) {
        if (IsFile(firstFile)) Shell(true, "open", settings_.ReadString(section, "Path", ""), {}, {});
        return;
    }
    if (entry == kPaintEntry) {
        const std::string program = settings_.ReadString(section, "Path", "");
        if (!IsFile(firstFile)) return;
        if (IsFile(program)) {
            Shell(true, "open", program, AsOneArgument(firstFile), {});
        } else if (auto paint = AppPathsProgram("mspaint.exe")) {
            Shell(true, "open", *paint, AsOneArgument(firstFile), {});
        } else if (!program.empty()) {
            // Opens a folder window when the configured path is a folder.
            Shell(true, "explore", program, AsOneArgument(firstFile), {});
        }
        return;
    }
    const int office = settings_.ReadInteger(section, "Office", kOfficeNone);
    if (office == kOfficeNone) {
        const std::string program = settings_.ReadString(section, "Path", "");
        if (IsFile(firstFile)) Shell(true, "open", program, AsOneArgument(firstFile), {});
    } else if (office == kOfficeWord || office == kOfficeExcel || office == kOfficePowerPoint) {
        WriteOfficePage(office, saveFolder, scanSizeIndex);
    }
}

std::string DestinationDelivery::WriteOfficePage(int kind, const std::string& saveFolder, int scanSizeIndex) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    view_.ClearMemo();
    for (const char* line : {"<html>", "<head>"}) view_.AddMemoLine(line);
    view_.AddMemoLine(std::string("<title>") + kOfficeTitle + "</title>");
    view_.AddMemoLine("</head>");
    for (const std::string& name : view_.Attachments()) {
        PageImage image;
        // An image that cannot be loaded has no size: it is left out.
        if (!plat::imaging::LoadImage(name, image)) continue;
        view_.AddMemoLine("<body><p>");
        view_.AddMemoLine("<img border=0 src='" + BareName(name) + "'" +
                          OfficeImageSize(kind, scanSizeIndex, image.Width(), image.Height()) + "></p>");
        view_.AddMemoLine("</body>");
    }
    view_.ClearAttachments();
    view_.AddMemoLine("</html>");

    // Written aside in the target folder and renamed onto the target, so no
    // other job's page and no half-written page is ever opened.
    const std::string target = saveFolder + "\\" + PageStamp(now) + OfficeExtension(kind);
    char aside[MAX_PATH] = {};
    if (GetTempFileNameA(saveFolder.c_str(), "htm", 0, aside) == 0) return {};
    if (!WriteLines(aside, view_.MemoLines()) || !MoveFileExA(aside, target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return {};
    }
    if (IsFile(target)) Shell(true, "open", target, {}, {});
    return target;
}

void DestinationDelivery::OpenDestination(int entry) {
    if (entry == kFolderEntry) {
        Shell(false, "explore", {}, {}, {});  // the user's documents folder
        return;
    }
    if (entry == kMailEntry) {
        view_.HidePanel();
        view_.SendScansByMail({});
        return;
    }
    const std::string section = std::to_string(entry);
    if (destinations::IsDocumentApplicationEntry(settings_, entry)) {
        Shell(true, "open", settings_.ReadString(section, "Path", ""), {}, {});
        return;
    }
    if (entry == kPaintEntry) {
        const std::string system = SystemDirectory();
        const std::string program = system + "\\mspaint.exe";
        if (IsFile(program))
            Shell(true, "open", program, {}, system);
        else if (auto paint = AppPathsProgram("mspaint.exe"))
            Shell(true, "open", *paint, {}, {});
        else
            Shell(true, "explore", program, {}, {});
        return;
    }
    const int office = settings_.ReadInteger(section, "Office", kOfficeNone);
    if (office == kOfficeNone) {
        Shell(true, "open", settings_.ReadString(section, "Path", ""), {}, {});
    } else if (office == kOfficeWord || office == kOfficeExcel || office == kOfficePowerPoint) {
        if (auto program = AppPathsProgram(OfficeExecutable(office))) Shell(true, "open", *program, {}, {});
    }
}

}  // namespace velto
