// FindFirstFileA / FindNextFileA / FindClose over a snapshot of one folder.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "file_common.h"
#include "core/kernel_object.h"
#include "files/path_resolve.h"
#include "win/codepage.h"
#include "win/files.h"

namespace {

namespace fs = std::filesystem;

// A name as code points, upper-cased as Windows compares file names.
std::u32string FoldedCodePoints(std::string_view utf8) {
    // UTF-16 is only a step on the way here: surrogate pairs are joined below, so that one '?'
    // stands for one whole character and not for half of one.
    std::u16string wide = plat::Utf8ToWide(utf8);
    std::u32string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // A high surrogate followed by a low one becomes a single code point: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner is kept as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(plat::FoldCase(c));
    }
    return out;
}

// '*' matches any run of characters, '?' exactly one.
bool WildcardMatch(std::u32string_view pattern, std::u32string_view name) {
    // `star` is the place of the last '*' seen and `resume` the name position its run currently
    // ends at. On a mismatch that run grows by one and matching restarts behind the star. "A*C" on
    // "ABCC" first takes C at index 2, finds a character left over, and goes back to take C at
    // index 3.
    size_t p = 0, n = 0, star = std::u32string_view::npos, resume = 0;
    while (n < name.size()) {
        // The star has to be tested before the literal comparison, since a Linux file name may
        // itself contain '*' and would otherwise use up the wildcard as a plain character.
        if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::u32string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    // The name is used up, so the pattern matches only if nothing but stars was left in it.
    return p == pattern.size();
}

// As Windows: a trailing ".*" also matches a name without an extension, so
// "*.*" matches every name.
bool NameMatches(std::u32string_view pattern, std::u32string_view name) {
    if (WildcardMatch(pattern, name)) return true;
    // The second try drops the last two characters: "README.*" becomes "README" and matches that
    // bare name, and "*.*" becomes "*".
    return pattern.size() >= 2 && pattern.ends_with(U".*") && WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
}

// The state behind a find handle. The list of names is fixed when the search starts, but
// attributes, times and sizes are read as each entry is handed out, so files added later are not
// reported and removed ones are skipped.
class FindSearch final : public plat::KernelObject {
public:
    FindSearch(fs::path folder, std::vector<std::string> names) : folder_(std::move(folder)), names_(std::move(names)) {}

    // Fills the next entry that still exists; false when none is left.
    bool Next(WIN32_FIND_DATAA* data) {
        while (next_ < names_.size()) {
            // The index moves on before the result is known, so a name that has vanished is passed
            // over once and not tried again.
            if (Fill(names_[next_++], data)) return true;
        }
        return false;
    }

private:
    bool Fill(const std::string& name, WIN32_FIND_DATAA* data) const {
        fs::path full = folder_ / name;
        struct stat st{};
        // stat describes what a symbolic link points to; lstat is the fallback that still lists a
        // link whose target is missing. When both fail, `data` has not been touched.
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) return false;
        // Zeroing first supplies the NUL after cFileName and leaves the size of a folder at 0.
        std::memset(data, 0, sizeof *data);
        data->dwFileAttributes = plat::FileAttributes(st);
        // POSIX stat has no creation time, so the modification time is reported for both.
        data->ftCreationTime = plat::ToFileTime(st.st_mtim);
        data->ftLastAccessTime = plat::ToFileTime(st.st_atim);
        data->ftLastWriteTime = plat::ToFileTime(st.st_mtim);
        if (!S_ISDIR(st.st_mode)) {
            // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
            // 0x40000000.
            auto size = static_cast<std::uint64_t>(st.st_size);
            data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data->nFileSizeLow = static_cast<DWORD>(size);
        }
        std::string ansi = plat::Utf8ToAnsi(name);
        size_t length = plat::FitAnsiBytes(ansi, MAX_PATH - 1);
        std::memcpy(data->cFileName, ansi.data(), length);
        return true;
    }

    fs::path folder_;
    std::vector<std::string> names_;
    size_t next_ = 0;
};

// ToWindowsPath ends in a backslash only at the top of a drive, so "C:\" and "Z:\" have three
// characters and every folder below them has more.
bool IsDriveRoot(const fs::path& folder) {
    std::string windows = plat::ToWindowsPath(folder);
    return windows.size() == 3 && windows[1] == ':';
}

}  // namespace

extern "C" {

// Does the whole search up front: split the pattern, resolve the folder, list, filter and sort its
// names, then fill `data` with the first one. FindNextFileA only walks the finished list.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Split in UTF-8: a trail byte of a double-byte character may equal '\'.
    std::string utf8 = plat::AnsiToUtf8(pattern);
    size_t sep = utf8.find_last_of("\\/");
    // The separator stays with the folder, because "C:\" is the root of the drive while "C:" would
    // mean the current folder on it. A pattern without a separator searches the current folder.
    std::string folderPart = sep == std::string::npos ? "." : utf8.substr(0, sep + 1);
    std::string namePart = sep == std::string::npos ? utf8 : utf8.substr(sep + 1);

    auto folder = plat::ResolveWindowsPathUtf8(folderPart);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::u32string wanted = FoldedCodePoints(namePart);

    struct Entry {
        std::u32string key;
        std::string name;
    };
    std::vector<Entry> entries;
    // The error_code forms keep exceptions out of this C interface. A listing error ends the loop,
    // and the names gathered so far are used.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::u32string key = FoldedCodePoints(name);
        // A pattern that ends in a separator has an empty name part and finds nothing, so the call
        // ends in ERROR_FILE_NOT_FOUND.
        if (!wanted.empty() && NameMatches(wanted, key)) entries.push_back({std::move(key), std::move(name)});
    }
    // Linux returns entries in no set order. Sorting by the folded key, then by the real spelling,
    // gives names that differ only in case a fixed order too.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    std::vector<std::string> names;
    // directory_iterator leaves out "." and "..", so they are added here, ahead of the sorted
    // names and only if the pattern takes them: "*" does, "*.txt" does not. A drive's root has
    // neither.
    if (!IsDriveRoot(*folder)) {
        for (const char* dots : {".", ".."})
            if (NameMatches(wanted, FoldedCodePoints(dots))) names.emplace_back(dots);
    }
    for (Entry& e : entries) names.push_back(std::move(e.name));

    auto search = std::make_shared<FindSearch>(*folder, std::move(names));
    // The first entry is filled before a handle exists, so a search without a result leaves
    // nothing to close.
    if (!search->Next(data)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return plat::InsertHandle(std::move(search));
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    auto search = plat::LookupHandleAs<FindSearch>(find);
    if (!search || data == nullptr) {
        SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reaching the end does not close the search; the handle stays valid until FindClose.
    if (!search->Next(data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE find) {
    // The type is checked before the removal, so that a handle of another kind is refused and
    // stays open.
    if (!plat::LookupHandleAs<FindSearch>(find) || !plat::RemoveHandle(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}
