#include "host/file_watch.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plat::watch {

struct Mark {
    std::atomic<bool> stale{false};
};

namespace {

// Folders: a name in them created, removed or renamed; the folder itself
// moved, removed or its attributes changed. What a path names: its content
// or attributes changed (through any of its names), it moved or was removed.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB;
constexpr std::uint32_t kTargetEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

// File systems whose every change passes through this machine's kernel, so
// that the change queue hears of it.
bool LocalFileSystem(const std::string& folder) {
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x01021994:  // tmpfs
        case 0x1373:      // devtmpfs
        case 0x794C7630:  // overlayfs
        case 0x858458F6:  // ramfs
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0xF2F52010:  // f2fs
            return true;
        default:
            return false;
    }
}

struct Interest {
    std::weak_ptr<Mark> mark;
    std::string name;  // the name of the next step, or empty for every name
    bool caseBlind = false;
    bool existed = true;  // the step was there when the watch started
};

// A lookup that ignores case found `step` for a name: only a name equal to
// it but for case, made, removed or renamed, may change the answer; the
// step itself made again (a file renamed over it) does not. Names with
// bytes beyond ASCII count as equal, whatever their case rules.
// A folder on the way that was missing is different: once it is made, the
// steps below it may be found in it.
bool ChangesCaseBlindStep(const inotify_event& e, std::string_view name, const Interest& interest) {
    const std::string_view step = interest.name;
    if ((e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) == 0) return false;
    if (name == step) return !interest.existed || (e.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
    if (name.size() != step.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto a = static_cast<unsigned char>(name[i]), b = static_cast<unsigned char>(step[i]);
        if (a >= 0x80 || b >= 0x80) return true;
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

struct Watched {
    std::string path;
    std::uint32_t mask = 0;
    std::vector<Interest> interests;
};

struct Watcher {
    static constexpr std::size_t kMostWatched = 256;
    std::mutex mutex;
    int fd = -1;
    bool failed = false;  // no change queue for this process
    // Set in a child after fork: the watches copied from the parent answer
    // to the parent's queue, so they are all stale once the child opens its
    // own. Forgetting them is left to that moment: the child of a process
    // with other threads may not allocate or free until it runs on its own.
    bool forked = false;
    std::unordered_map<int, Watched> byWd;
    // Folders known to be watched and still in place under their path.
    std::unordered_map<std::string, int> folders;
    // Folders on file systems the queue may not hear every change of; a
    // watch through them is never set (asked once).
    std::unordered_set<std::string> unwatchable;

    void StaleAll() {
        for (auto& [wd, w] : byWd)
            for (Interest& i : w.interests)
                if (auto m = i.mark.lock()) m->stale = true;
        byWd.clear();
        folders.clear();
    }

    // Forgets the folders at `path` and below it: what they name may be
    // another folder now.
    void ForgetFolders(const std::string& path) {
        const std::string below = path == "/" ? path : path + "/";
        std::erase_if(folders, [&](const auto& f) { return f.first == path || f.first.starts_with(below); });
    }

    void Handle(const inotify_event& e) {
        if (e.mask & IN_Q_OVERFLOW) {
            StaleAll();
            return;
        }
        auto it = byWd.find(e.wd);
        if (it == byWd.end()) return;
        Watched& w = it->second;
        const std::string_view name = e.len ? std::string_view(e.name) : std::string_view{};
        std::erase_if(w.interests, [&](const Interest& i) {
            auto m = i.mark.lock();
            if (!m || m->stale) return true;
            if (!name.empty() && i.caseBlind && !ChangesCaseBlindStep(e, name, i)) return false;
            if (!name.empty() && !i.caseBlind && !i.name.empty() && i.name != name) return false;
            m->stale = true;
            return true;
        });
        // Only a folder made, removed or renamed can put another folder
        // under a known folder's path.
        if (name.empty())
            ForgetFolders(w.path);
        else if ((e.mask & IN_ISDIR) && (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
            ForgetFolders(w.path == "/" ? "/" + std::string(name) : w.path + "/" + std::string(name));
        if (e.mask & IN_IGNORED) {
            for (Interest& i : w.interests)
                if (auto m = i.mark.lock()) m->stale = true;
            ForgetFolders(w.path);
            byWd.erase(it);
        }
    }

    void Drain() {
        if (fd < 0) return;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // EAGAIN: nothing more. Anything else: the queue cannot be trusted.
                if (got < 0 && errno != EAGAIN) {
                    StaleAll();
                    ::close(fd);
                    fd = -1;
                    failed = true;
                }
                return;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                Handle(*e);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            if (static_cast<size_t>(got) < sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1) return;
        }
    }

    bool Open() {
        if (fd >= 0) return true;
        if (forked) {
            StaleAll();
            forked = false;
        }
        if (failed) return false;
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        failed = fd < 0;  // e.g. the user's limit of change queues reached
        return fd >= 0;
    }

    // The watch descriptor of `path` with at least `mask`, or -1.
    int Add(const std::string& path, std::uint32_t mask, bool folder) {
        if (folder) {
            auto known = folders.find(path);
            if (known != folders.end()) {
                auto w = byWd.find(known->second);
                if (w != byWd.end() && (w->second.mask & mask) == mask) return known->second;
            }
        }
        const int wd = ::inotify_add_watch(fd, path.c_str(), mask | IN_MASK_ADD | IN_DONT_FOLLOW | (folder ? IN_ONLYDIR : 0));
        if (wd < 0) return -1;
        // The user's watches are shared by all programs: a process keeps
        // to a few hundred, and beyond them reads files as without a watch.
        if (!byWd.contains(wd) && byWd.size() >= kMostWatched) {
            ::inotify_rm_watch(fd, wd);
            errno = ENOSPC;
            return -1;
        }
        Watched& w = byWd[wd];
        if (w.mask == 0 && folder && !LocalFileSystem(path)) {
            byWd.erase(wd);
            ::inotify_rm_watch(fd, wd);
            unwatchable.insert(path);
            errno = EXDEV;
            return -1;
        }
        w.path = path;
        w.mask |= mask;
        if (folder) folders[path] = wd;
        return wd;
    }

    void AddInterest(int wd, const std::shared_ptr<Mark>& mark, std::string name, bool caseBlind) {
        auto& interests = byWd[wd].interests;
        std::erase_if(interests, [](const Interest& i) {
            auto m = i.mark.lock();
            return !m || m->stale;
        });
        interests.push_back({mark, std::move(name), caseBlind});
    }
};

Watcher& TheWatcher() {
    static auto* watcher = [] {
        auto* w = new Watcher;  // never destroyed: detach entries read profiles at exit
        // A child process has a queue of its own: the parent's would answer
        // for both, and each read would take the other's news away.
        ::pthread_atfork([] { TheWatcher().mutex.lock(); }, [] { TheWatcher().mutex.unlock(); },
                         [] {
                             Watcher& c = TheWatcher();
                             if (c.fd >= 0) ::close(c.fd);
                             c.fd = -1;
                             c.failed = false;
                             c.forked = true;
                             c.mutex.unlock();
                         });
        return w;
    }();
    return *watcher;
}

struct ThreadLook {
    int depth = 0;
    bool read = false;  // the queue was read inside the look
};
thread_local ThreadLook look;

}  // namespace

Watch Watch::Start(const std::filesystem::path& path, std::size_t caseBlindFrom, Covers what) {
    Watch none;
    if (!path.is_absolute()) return none;
    std::vector<std::string> steps;
    for (const auto& part : path.relative_path()) {
        if (part.empty()) continue;
        const std::string s = part.string();
        if (s == "." || s == "..") return none;
        steps.push_back(s);
    }
    if (steps.empty()) return none;
    Watcher& w = TheWatcher();
    std::lock_guard lock(w.mutex);
    if (!w.Open()) return none;
    if (!w.unwatchable.empty()) {
        std::string folder;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (w.unwatchable.contains(folder.empty() ? "/" : folder)) return none;
            folder += '/' + steps[i];
        }
    }
    w.Drain();  // news from before this watch must not count against it
    auto mark = std::make_shared<Mark>();
    std::string folder = "/";
    int above = -1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int wd = w.Add(folder, kFolderEvents, true);
        if (wd < 0) {
            // A missing folder: the one above watches for its name.
            if (errno == ENOENT && i > 0) {
                w.byWd[above].interests.back().existed = false;
                Watch made;
                made.mark_ = std::move(mark);
                return made;
            }
            return none;
        }
        w.AddInterest(wd, mark, steps[i], i >= caseBlindFrom);
        above = wd;
        if (folder.size() > 1) folder += '/';
        folder += steps[i];
    }
    // What the path names, watched through any of its names. A symbolic link
    // would be watched instead of what it points to.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return none;
        if (what == Covers::NamesAndFile) {
            const int wd = w.Add(folder, kTargetEvents, false);
            if (wd < 0) {
                if (errno != ENOENT) return none;
            } else {
                w.AddInterest(wd, mark, std::string(), false);
            }
        }
    } else if (errno != ENOENT) {
        return none;
    }
    Watch made;
    made.mark_ = std::move(mark);
    return made;
}

bool Watch::Current() const {
    if (!mark_ || mark_->stale) return false;
    if (look.depth == 0 || !look.read) {
        Watcher& w = TheWatcher();
        std::lock_guard lock(w.mutex);
        w.Drain();
        if (w.fd < 0) return false;
        if (look.depth > 0) look.read = true;
    }
    return !mark_->stale;
}

Look::Look() {
    if (look.depth++ == 0) look.read = false;
}

Look::~Look() { --look.depth; }

void NoteOwnWrite() { look.read = false; }

}  // namespace plat::watch
