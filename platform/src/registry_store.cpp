/*
 * Loads, caches and rewrites the registry file, and keeps a second file that lists read-only keys.
 * ReadRegistry hands out a shared, unchangeable tree and parses again only when the file's stamp
 * differs. ModifyRegistry passes the cache by: it takes the file lock, parses the file afresh,
 * lets the callback edit that private tree and writes it back. The next read notices the new
 * stamp, so the cache needs no explicit reset. Neither of the two looks at the read-only list;
 * that is asked through IsReadOnlyKey.
 */
#include "registry_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "fileutil.h"
#include "win/codepage.h"
#include "win/root.h"

namespace plat::reg {

namespace {

std::filesystem::path RegistryFile() { return Root() / "registry.reg"; }
std::filesystem::path ReadOnlyFile() { return Root() / "registry.readonly"; }

// Identity of one version of a file: every write renames a new file into
// place, so a new inode (or size, or time) means new content.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const FileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileStamp StampOf(const std::filesystem::path& file) {
    struct stat st{};
    FileStamp s;
    // A file that cannot be examined keeps exists == false, so two looks at a missing file compare
    // equal and the cached empty tree is used again.
    if (::stat(file.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return s;
}

struct Cache {
    std::mutex mutex;
    std::filesystem::path file;
    FileStamp stamp;
    std::shared_ptr<const Tree> tree;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The registry as the file holds it; nothing when the file exists but cannot
// be read or parsed (`damaged`).
std::optional<Tree> LoadTree(const std::filesystem::path& file, bool& damaged) {
    damaged = false;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return Tree{};
    auto content = ReadWholeFile(file);
    // A missing or blank file is an empty registry and not a damaged one, so ModifyRegistry can
    // fill it.
    if (content && IsBlank(*content)) return Tree{};
    if (content)
        if (auto tree = ParseRegedit4(*content)) return tree;
    damaged = true;
    return std::nullopt;
}

// Folded case makes entries comparable byte by byte; the list is written and searched in this
// form.
std::string NormalKeyName(const KeyPath& path) { return FoldAnsiCase(FullKeyName(path)); }

std::vector<std::string> ReadOnlyEntries() {
    std::vector<std::string> entries;
    auto content = ReadWholeFile(ReadOnlyFile());
    if (!content) return entries;
    std::istringstream in(*content);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) entries.push_back(line);
    }
    return entries;
}

}  // namespace

std::shared_ptr<const Tree> ReadRegistry() {
    const std::filesystem::path file = RegistryFile();
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    // Taken before the file is read. If the file is replaced in between, the stored stamp is the
    // older one and the next call loads again; the other order could keep old content under a new
    // stamp.
    FileStamp stamp = StampOf(file);
    // The path is compared too, since Root() is worked out on each call and may change while the
    // process runs.
    if (cache.tree && cache.file == file && cache.stamp == stamp) return cache.tree;
    bool damaged = false;
    auto tree = LoadTree(file, damaged);
    cache.file = file;
    cache.stamp = stamp;
    // A damaged file is cached as an empty tree as well and not parsed again until it changes.
    // Callers that still hold the former tree keep it alive through their pointer.
    cache.tree = std::make_shared<const Tree>(tree ? std::move(*tree) : Tree{});
    return cache.tree;
}

LONG ModifyRegistry(const std::function<LONG(Tree& tree, bool& changed)>& change) {
    const std::filesystem::path file = RegistryFile();
    FileLock lock(file);
    if (!lock.Held()) return ERROR_CANTWRITE;
    bool damaged = false;
    // Must follow the lock; a tree read earlier could miss another process's change and overwrite
    // it.
    auto tree = LoadTree(file, damaged);
    if (!tree) return ERROR_BADDB;
    bool changed = false;
    LONG result = change(*tree, changed);
    // An error drops the edited tree, even when the callback had already altered it.
    if (result != ERROR_SUCCESS || !changed) return result;
    if (!AtomicWriteFile(file, FormatRegedit4(*tree))) return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

bool IsReadOnlyKey(const KeyPath& path) {
    std::vector<std::string> entries = ReadOnlyEntries();
    if (entries.empty()) return false;
    KeyPath prefix{path.hive, {}};
    if (std::find(entries.begin(), entries.end(), NormalKeyName(prefix)) != entries.end()) return true;
    // Tests the hive, then each longer prefix. For Software\A below the local machine these are
    // HKEY_LOCAL_MACHINE\SOFTWARE and HKEY_LOCAL_MACHINE\SOFTWARE\A. Whole names are compared, so
    // an entry for A does not cover a sibling AB.
    for (const std::string& part : path.parts) {
        prefix.parts.push_back(part);
        if (std::find(entries.begin(), entries.end(), NormalKeyName(prefix)) != entries.end()) return true;
    }
    return false;
}

bool SetReadOnlyKey(const KeyPath& path, bool readOnly) {
    const std::filesystem::path file = ReadOnlyFile();
    FileLock lock(file);
    if (!lock.Held()) return false;
    std::vector<std::string> entries = ReadOnlyEntries();
    const std::string name = NormalKeyName(path);
    // Removing the name first keeps it from being listed twice when a key is marked again.
    std::erase(entries, name);
    if (readOnly) entries.push_back(name);
    std::string out;
    for (const std::string& e : entries) out += e + "\n";
    return AtomicWriteFile(file, out);
}

}  // namespace plat::reg
