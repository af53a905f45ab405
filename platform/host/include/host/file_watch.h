// Internal: telling cheaply whether a file or a folder path may have changed.
//
// The profile, registry and settings readers are asked for one key after
// another, and each answer must reflect every change another process or
// another writer has made by then. Checking each file's status on every call
// costs a system call per file and per call; a watch instead asks the
// kernel's change queue (inotify) once, however many files are watched, and
// only a watch that the queue names must be looked at again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::watch {

struct Mark;

// A watch on one absolute path: the folders on its way from "/" (for the
// name of the next step being created, removed or renamed, and for the
// folder itself being moved or removed) and what the path names (written,
// truncated, its attributes changed). With `caseBlindFrom` = n, the steps
// from the n-th on (step 0 is the name in "/") are the answers of a lookup
// that ignores case: their folders count every name equal to the step but
// for case, and the step made again by a rename over it does not count.
//
// With `what` = Names, only the names on the way are watched, not what the
// path names: enough for an answer that depends on which files and folders
// exist under which names (a path lookup), which a file rewritten in place
// or renamed over under its own name leaves as it was.
//
// Once anything it covers changes, a watch is never current again; its user
// starts a new one before reading the file again. A watch that cannot be
// set (no change queue, a folder that cannot be watched, a symbolic link on
// the way, a file system whose changes may come from another machine) is
// never current, so its user reads the file every time, as without it.
class Watch {
public:
    enum class Covers { NamesAndFile, Names };

    Watch() = default;  // never current
    static Watch Start(const std::filesystem::path& path, std::size_t caseBlindFrom = static_cast<std::size_t>(-1),
                       Covers what = Covers::NamesAndFile);

    // True when nothing the watch covers has changed since it was started.
    // Reads the change queue (one system call), or, inside a Look, once
    // for the whole look.
    bool Current() const;
    // False for a watch that could not be set: it is never current.
    bool Set() const { return mark_ != nullptr; }

private:
    std::shared_ptr<Mark> mark_;
};

// While a Look lives in a thread, the change queue is read at most once:
// at the first check. A platform call opens one, so all the files it looks
// at (the file, the code page's settings, a folder on the way) answer for
// the same moment with one system call. A write this process makes inside
// the look lets the next check read the queue again.
class Look {
public:
    Look();
    ~Look();
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;
};

// Called by this process's writers after they replaced or changed a file.
void NoteOwnWrite();

}  // namespace plat::watch

PLAT_API_END
