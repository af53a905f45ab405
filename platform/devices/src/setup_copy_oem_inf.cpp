// SetupCopyOEMInfA: vendor INF files become oem<N>.inf in the INF folder.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/stored_write.h"
#include "host/host_files.h"
#include "files/path_resolve.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/root.h"
#include "win/setup.h"

namespace {

namespace fs = std::filesystem;

// True when the file has the [Version] signature of an INF file.
bool IsInfFile(LPCSTR source) {
    char signature[64] = {};
    GetPrivateProfileStringA("Version", "Signature", "", signature, sizeof signature, source);
    std::string value(signature);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    for (const char* known : {"$Windows NT$", "$Chicago$", "$Windows 95$"})
        if (plat::EqualNoCaseAnsi(value, known)) return true;
    return false;
}

// The number of an "oem<N>.inf" name (any case), if it is one.
std::optional<unsigned long> OemNumber(const std::string& name) {
    const std::string upper = plat::FoldAnsiCase(name);
    if (upper.size() < 8 || upper.rfind("OEM", 0) != 0 || !upper.ends_with(".INF")) return std::nullopt;
    const std::string digits = upper.substr(3, upper.size() - 7);
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoul(digits);
}

// Every writer of an oem file holds the installers' lock, which is not the
// written file's own, so the writing helper cannot note its temporary file
// for the next holder: under that lock, a temporary file of an oem name
// ("oem3.inf.tmp<pid>-<n>") is one a killed installer left. Remove them.
void RemoveDeadInstallersFiles(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> dead;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const size_t tmp = plat::FoldAnsiCase(name).find(".INF.TMP");
        if (tmp != std::string::npos && OemNumber(name.substr(0, tmp + 4))) dead.push_back(entry.path());
    }
    for (const auto& file : dead) fs::remove(file, ec);
}

struct Target {
    std::string name;  // "oem<N>.inf"
    bool existing = false;
};

// An oem file with the same content, else the lowest free number.
Target ChooseTarget(const fs::path& folder, const std::string& content) {
    std::vector<unsigned long> used;
    std::vector<fs::path> oemFiles;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        auto number = OemNumber(entry.path().filename().string());
        if (!number) continue;
        used.push_back(*number);
        oemFiles.push_back(entry.path());
    }
    std::sort(oemFiles.begin(), oemFiles.end());
    for (const auto& file : oemFiles)
        if (fs::is_regular_file(file, ec) && plat::ReadWholeFile(file) == content)
            return {plat::Utf8ToAnsi(file.filename().string()), true};
    unsigned long n = 0;
    while (std::find(used.begin(), used.end(), n) != used.end()) ++n;
    return {"oem" + std::to_string(n) + ".inf", false};
}

}  // namespace

extern "C" BOOL WINAPI SetupCopyOEMInfA(LPCSTR sourceInf, LPCSTR /*mediaLocation*/, DWORD mediaType,
                                        DWORD copyStyle, LPSTR destination, DWORD destinationSize,
                                        LPDWORD requiredSize, LPSTR* component) {
    if (sourceInf == nullptr || sourceInf[0] == 0 || mediaType > SPOST_URL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((copyStyle & ~SP_COPY_NOOVERWRITE) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    auto source = plat::ResolveWindowsPath(sourceInf);
    std::error_code ec;
    std::optional<std::string> content;
    if (source && fs::is_regular_file(*source, ec)) content = plat::ReadWholeFile(*source);
    if (!content) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!IsInfFile(sourceInf)) {
        SetLastError(static_cast<DWORD>(ERROR_WRONG_INF_STYLE));
        return FALSE;
    }

    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    const std::string infFolder = std::string(windows, length < sizeof windows ? length : 0) + "\\inf";
    auto folder = plat::ResolveWindowsPath(infFolder);
    if (!folder || (!fs::create_directories(*folder, ec) && !fs::is_directory(*folder, ec))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }

    // One installer at a time picks a number and writes the file.
    plat::FileLock lock(plat::Root() / "run" / "setup-oem-inf");
    if (!lock.Held()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    RemoveDeadInstallersFiles(*folder);
    const Target target = ChooseTarget(*folder, *content);
    const std::string full = infFolder + "\\" + target.name;
    if (requiredSize != nullptr) *requiredSize = static_cast<DWORD>(full.size() + 1);
    if (destination != nullptr) {
        if (destinationSize < full.size() + 1) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(destination, full.c_str(), full.size() + 1);
        if (component != nullptr) *component = destination + infFolder.size() + 1;
    }
    if (target.existing) {
        if (copyStyle & SP_COPY_NOOVERWRITE) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
        SetLastError(NO_ERROR);
        return TRUE;
    }
    if (!plat::AtomicWriteFile(*folder / plat::AnsiToUtf8(target.name), *content)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    SetLastError(NO_ERROR);
    return TRUE;
}
