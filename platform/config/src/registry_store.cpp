#include "config/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "host/file_watch.h"
#include "core/stored_write.h"
#include "host/host_files.h"
#include "core/root_path.h"
#include "win/codepage.h"
#include "win/root.h"

namespace plat::reg {

namespace {

// The root's two files. Asked for at every call: kept for the last root
// (Root() keeps each root at one address).
struct RootFiles {
    std::filesystem::path registry, readOnly;
};

const RootFiles& FilesOfRoot() {
    struct Known {
        std::mutex mutex;
        std::map<const std::filesystem::path*, RootFiles> byRoot;  // never erased: references stay valid
    };
    static auto* known = new Known;  // never destroyed: detach entries may write keys at exit
    thread_local const std::filesystem::path* lastRoot = nullptr;
    thread_local const RootFiles* lastFiles = nullptr;
    const std::filesystem::path& root = RootPath();
    if (lastRoot == &root) return *lastFiles;
    std::lock_guard lock(known->mutex);
    auto it = known->byRoot.find(&root);
    if (it == known->byRoot.end())
        it = known->byRoot.emplace(&root, RootFiles{root / "registry.reg", root / "registry.readonly"}).first;
    lastRoot = &root;
    lastFiles = &it->second;
    return it->second;
}

const std::filesystem::path& RegistryFile() { return FilesOfRoot().registry; }
const std::filesystem::path& ReadOnlyFile() { return FilesOfRoot().readOnly; }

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

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return s;
}

FileStamp StampOf(const std::filesystem::path& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

// One version of the file: its stamp and content, both taken from the same
// open file, so that the content is never filed under a newer stamp.
struct FileVersion {
    FileStamp stamp;
    std::optional<std::string> content;  // nothing when it exists but cannot be read
};

FileVersion ReadVersion(const std::filesystem::path& file) {
    FileVersion v;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        v.stamp.exists = errno != ENOENT && errno != ENOTDIR;
        return v;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        v.stamp.exists = true;
        ::close(fd);
        return v;
    }
    v.stamp = StampOf(st);
    v.content = ReadRest(fd, static_cast<size_t>(std::max<off_t>(st.st_size, 0)));
    ::close(fd);
    return v;
}

struct Cache {
    std::mutex mutex;
    std::filesystem::path file;
    FileStamp stamp;
    UINT codePage = 0;
    // Held here alone between calls, so that a write can take it over
    // instead of parsing the file it just checked is unchanged.
    std::shared_ptr<Tree> tree;
    bool damaged = false;  // the tree is what could be read of a damaged file
    // On the file, started before the stamp was taken: while it is current
    // the file is the version of the stamp, without asking for its status.
    watch::Watch watch;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Says once per damaged version of the file what is wrong with it.
void ReportDamage(const std::filesystem::path& file, const FileStamp& stamp, const ParsedRegistry* parsed) {
    static std::mutex mutex;
    static std::filesystem::path reportedFile;
    static FileStamp reportedStamp;
    std::lock_guard lock(mutex);
    if (reportedFile == file && reportedStamp == stamp) return;
    reportedFile = file;
    reportedStamp = stamp;
    const std::string name = file.string();
    if (parsed == nullptr) {
        std::fprintf(stderr, "registry: %s cannot be read; it reads as empty and no change is written to it\n",
                     name.c_str());
    } else if (parsed->headerMissing) {
        std::fprintf(stderr,
                     "registry: %s: line %zu: no REGEDIT4 header; the file reads as empty and no change is "
                     "written to it\n",
                     name.c_str(), parsed->firstBadLine);
    } else {
        std::fprintf(stderr,
                     "registry: %s: line %zu: cannot be read (%zu such lines in all); the registry is read "
                     "without them and no change is written to the file until it is mended\n",
                     name.c_str(), parsed->firstBadLine, parsed->badLines);
    }
}

struct Loaded {
    std::shared_ptr<Tree> tree;  // never null
    FileStamp stamp;
    bool damaged = false;
};

// The registry as the file holds it now.
Loaded Load(const std::filesystem::path& file, UINT codePage) {
    FileVersion version = ReadVersion(file);
    Loaded result;
    result.stamp = version.stamp;
    if (!version.stamp.exists || (version.content && IsBlank(*version.content))) {
        result.tree = std::make_shared<Tree>();
        return result;
    }
    if (!version.content) {
        ReportDamage(file, version.stamp, nullptr);
        result.tree = std::make_shared<Tree>();
        result.damaged = true;
        return result;
    }
    ParsedRegistry parsed = ParseRegedit4(*version.content, codePage);
    version.content.reset();
    if (parsed.Damaged()) {
        ReportDamage(file, version.stamp, &parsed);
        result.damaged = true;
    }
    result.tree = std::make_shared<Tree>(std::move(parsed.tree));
    return result;
}

void Remember(Cache& cache, const std::filesystem::path& file, UINT codePage, Loaded loaded, watch::Watch watch) {
    cache.watch = std::move(watch);
    cache.file = file;
    cache.codePage = codePage;
    cache.stamp = loaded.stamp;
    cache.tree = std::move(loaded.tree);
    cache.damaged = loaded.damaged;
}

bool CacheIsCurrent(const Cache& cache, const std::filesystem::path& file, UINT codePage, const FileStamp& stamp) {
    return cache.tree && cache.file.native() == file.native() && cache.codePage == codePage && cache.stamp == stamp;
}

std::string NormalKeyName(const KeyPath& path, UINT codePage) { return FoldAnsiCase(FullKeyName(path), codePage); }

std::vector<std::string> ParseReadOnlyEntries(const std::string& content) {
    std::vector<std::string> entries;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) entries.push_back(line);
    }
    return entries;
}

// The read-only list is asked for at every key opened, created or written:
// it is read again only when the file is another version (its writer renames
// a new file into place, as the registry's does).
std::shared_ptr<const std::vector<std::string>> ReadOnlyEntries() {
    struct Kept {
        std::mutex mutex;
        std::filesystem::path file;
        FileStamp stamp;
        std::shared_ptr<const std::vector<std::string>> entries;
        watch::Watch watch;  // on the file, started before the stamp was taken
    };
    static auto* kept = new Kept;  // never destroyed: detach entries may write keys at exit
    const std::filesystem::path& file = ReadOnlyFile();
    std::lock_guard lock(kept->mutex);
    if (kept->entries && kept->file.native() == file.native() && kept->watch.Current()) return kept->entries;
    watch::Watch watch = watch::Watch::Start(file);
    const FileStamp now = StampOf(file);
    if (now.exists && kept->entries && kept->file.native() == file.native() && kept->stamp == now) {
        kept->watch = std::move(watch);
        return kept->entries;
    }
    FileVersion version = ReadVersion(file);
    auto entries = std::make_shared<const std::vector<std::string>>(
        version.content ? ParseReadOnlyEntries(*version.content) : std::vector<std::string>{});
    if (version.content) {
        kept->file = file;
        kept->stamp = version.stamp;
        kept->entries = entries;
        kept->watch = std::move(watch);
    } else {
        kept->file.clear();
        kept->entries.reset();
    }
    return entries;
}

}  // namespace

std::shared_ptr<const Tree> ReadRegistry(UINT codePage) {
    const std::filesystem::path& file = RegistryFile();
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    if (cache.tree && cache.file.native() == file.native() && cache.codePage == codePage && cache.watch.Current()) return cache.tree;
    watch::Watch watch = watch::Watch::Start(file);
    if (CacheIsCurrent(cache, file, codePage, StampOf(file))) {
        cache.watch = std::move(watch);
        return cache.tree;
    }
    Remember(cache, file, codePage, Load(file, codePage), std::move(watch));
    return cache.tree;
}

LONG ModifyRegistry(UINT codePage, const std::function<LONG(Tree& tree, bool& changed)>& change) {
    const std::filesystem::path& file = RegistryFile();
    FileLock lock(file);
    if (!lock.Held()) return ERROR_CANTWRITE;
    Cache& cache = TheCache();
    // No other writer can replace the file while the lock is held: when the
    // cached tree is of this version and no reader holds it, it is taken over.
    Loaded current;
    const FileStamp stamp = StampOf(file);
    {
        std::lock_guard cacheLock(cache.mutex);
        if (CacheIsCurrent(cache, file, codePage, stamp)) {
            if (cache.damaged) return ERROR_BADDB;
            if (cache.tree.use_count() == 1) {
                current.tree = std::move(cache.tree);
                current.stamp = stamp;
            }
        }
    }
    if (!current.tree) current = Load(file, codePage);
    if (current.damaged) return ERROR_BADDB;
    bool changed = false;
    LONG result = change(*current.tree, changed);
    if (result != ERROR_SUCCESS) return result;  // the tree may be half changed: it is not kept
    if (changed) {
        if (!AtomicWriteFile(file, FormatRegedit4(*current.tree, static_cast<size_t>(current.stamp.size)))) return ERROR_CANTWRITE;
    }
    // Started after this write, so that the write itself does not end it.
    watch::Watch watch = watch::Watch::Start(file);
    if (changed) current.stamp = StampOf(file);
    std::lock_guard cacheLock(cache.mutex);
    Remember(cache, file, codePage, std::move(current), std::move(watch));
    return ERROR_SUCCESS;
}

bool IsReadOnlyKey(const KeyPath& path, UINT codePage) {
    const auto kept = ReadOnlyEntries();
    const std::vector<std::string>& entries = *kept;
    if (entries.empty()) return false;
    // The key's normal name, built once: the names of the keys above it are
    // its beginnings up to the end of each part (folding keeps the lengths).
    // The hive's name is in upper-case ASCII, which folding leaves as it is.
    const std::string_view hive = HiveName(path.hive);
    size_t length = hive.size();
    for (const std::string& part : path.parts) length += 1 + part.size();
    std::string name;
    name.reserve(length);
    name += hive;
    for (const std::string& part : path.parts) {
        name += '\\';
        name += FoldAnsiCase(part, codePage);
    }
    const std::string_view whole = name;
    auto listed = [&](size_t end) {
        const std::string_view prefix = whole.substr(0, end);
        return std::find(entries.begin(), entries.end(), prefix) != entries.end();
    };
    size_t end = hive.size();
    if (listed(end)) return true;
    for (const std::string& part : path.parts) {
        end += 1 + part.size();
        if (listed(end)) return true;
    }
    return false;
}

bool SetReadOnlyKey(const KeyPath& path, bool readOnly, UINT codePage) {
    const std::filesystem::path file = ReadOnlyFile();
    FileLock lock(file);
    if (!lock.Held()) return false;
    std::vector<std::string> entries = *ReadOnlyEntries();
    const std::string name = NormalKeyName(path, codePage);
    std::erase(entries, name);
    if (readOnly) entries.push_back(name);
    std::string out;
    for (const std::string& e : entries) out += e + "\n";
    return AtomicWriteFile(file, out);
}

}  // namespace plat::reg
