// Finding a file by name in a folder and in the standard folders.
#include "module_search.h"

#include <system_error>

#include "module_list.h"
#include "files/path_resolve.h"
#include "win/codepage.h"

namespace plat {

namespace fs = std::filesystem;

std::optional<fs::path> FindInFolder(const fs::path& folder, const std::string& file) {
    std::error_code ec;
    // The exact spelling is tried first: it needs no listing and wins over names that differ only
    // in case.
    if (fs::is_regular_file(folder / file, ec)) return folder / file;
    // A folder that cannot be opened sets `ec`, so the loop does not run and nothing is found.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualNoCaseUtf8(it->path().filename().string(), file) && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

std::vector<fs::path> StandardSearchFolders() {
    std::error_code ec;
    // With isProgram set, ModuleFile reads the program's link under /proc, so the handle does not
    // matter here.
    std::optional<fs::path> candidates[] = {
        ModuleFile({ProgramModule(), {}, true}).parent_path(),
        fs::current_path(ec),
        ResolveWindowsPath("C:\\WINDOWS\\system32"),
        ResolveWindowsPath("C:\\WINDOWS"),
    };
    std::vector<fs::path> folders;
    for (auto& folder : candidates) {
        // Drops folders that could not be resolved, and the empty path that current_path gives on
        // an error.
        if (folder && !folder->empty()) folders.push_back(std::move(*folder));
    }
    return folders;
}

}  // namespace plat
