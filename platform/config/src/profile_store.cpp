/*
 * Reads and writes profile files on disk, converting texts between the caller's encoding and the
 * encoding of each file. The read calls share LoadForReading, which keeps up to four parsed,
 * indexed documents behind one mutex and hands them out as shared constants. WriteEntries bypasses
 * that list: under the file's lock it loads the file afresh, applies the entries in memory and
 * replaces the file at most once, leaving it to the watches to show readers that a kept document
 * is out of date. ReadInt runs the whole chain, from name to path to value to number.
 */
#include "profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/file_watch.h"
#include "core/stored_write.h"
#include "host/host_files.h"
#include "files/path_resolve.h"
#include "win/codepage.h"
#include "win/profile.h"
#include "win/testing/profile.h"

namespace plat::profile {

namespace {

namespace fs = std::filesystem;

std::atomic<unsigned> lockTimeoutMs{5000};

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// Text passes unchanged when both sides agree. As there are just two encodings, a file in Ansi
// that differs from its caller means the text is UTF-8, and the other way round.
std::string FromCaller(std::string_view text, Encoding caller, Encoding file) {
    if (caller == file) return std::string(text);
    return file == Encoding::Ansi ? Utf8ToAnsi(text) : AnsiToUtf8(text);
}

// The same conversion with the two roles swapped: for a wide caller and an Ansi file the text
// counts as Ansi and comes out as UTF-8.
std::string ToCaller(std::string_view text, Encoding caller, Encoding file) { return FromCaller(text, file, caller); }

std::vector<std::string> ToCaller(std::vector<std::string> items, Encoding caller, Encoding file) {
    for (std::string& item : items) item = ToCaller(item, caller, file);
    return items;
}

// The mark alone decides: without it the bytes are taken as the system code page, even if they
// happen to be UTF-8. After the mark, the bytes 41 00 42 give one character, "A"; the odd last
// byte is dropped by the division.
Document Decode(std::string_view bytes) {
    if (bytes.starts_with(kUtf16Mark)) {
        bytes.remove_prefix(kUtf16Mark.size());
        std::u16string wide(bytes.size() / 2, u'\0');
        // Copied rather than cast, because the bytes after the mark need not be aligned for
        // char16_t. The pairs are taken in the machine's own byte order, which must be low byte
        // first to match the mark.
        std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
        return Document(WideToUtf8(wide), Encoding::Utf8);
    }
    return Document(bytes, Encoding::Ansi);
}

std::string Encode(const Document& doc) {
    if (doc.encoding() == Encoding::Ansi) return doc.Text();
    std::u16string wide = Utf8ToWide(doc.Text());
    // The mark goes back in front, so that the next Decode picks UTF-16 again.
    std::string bytes(kUtf16Mark);
    bytes.append(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    return bytes;
}

// The file's document, or nothing when it is missing or unreadable.
std::optional<Document> Load(const fs::path& file) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    return Decode(*bytes);
}

// The documents of the files read last, the newest first.
struct RecentDocuments {
    struct Parsed {
        std::string path;
        watch::Watch watch;  // on the path, started before the bytes were read
        std::string bytes;
        std::shared_ptr<const Document> doc;
    };
    static constexpr size_t kKept = 4;
    std::mutex mutex;
    std::vector<Parsed> parsed;
};

RecentDocuments& Recent() {
    // Never destroyed: libraries' detach entries may read profiles at exit.
    static auto* recent = new RecentDocuments;
    return *recent;
}

// The file's document for reading, or nothing when it is missing or
// unreadable. Readers ask for many keys of one file in a row: while the
// watch on a file read last stays current (and the system code page is the
// same) its document is the file's; otherwise the file is read again, and
// parsed and indexed only when its bytes differ from those of each of the
// files read last.
std::shared_ptr<const Document> LoadForReading(const fs::path& file) {
    RecentDocuments& recent = Recent();
    // Asked once, so that the search of the list and the later comparison use the same code page.
    const UINT codePage = SystemCodePage();
    {
        std::lock_guard lock(recent.mutex);
        auto& parsed = recent.parsed;
        for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            if (it->path != file.native() || it->doc->codePage() != codePage || !it->watch.Current()) continue;
            // Moves the hit to the front and keeps the order of the others: with A B C D, a hit on
            // C gives C A B D. The last entry is thus the one unused for longest.
            std::rotate(parsed.begin(), it, it + 1);
            return parsed.front().doc;
        }
    }
    // Started before the read: a change that falls between the two then makes the watch stale,
    // whereas one started afterwards would miss it and keep old bytes as current.
    watch::Watch watch = watch::Watch::Start(file);
    // Read without the mutex, so a slow disk does not hold up readers of other files. The list may
    // change meanwhile and is examined anew below.
    auto bytes = ReadWholeFile(file);
    std::lock_guard lock(recent.mutex);
    auto& parsed = recent.parsed;
    std::erase_if(parsed, [&](const RecentDocuments::Parsed& p) { return p.path == file.native(); });
    if (!bytes) return nullptr;
    std::shared_ptr<const Document> doc;
    // Another path with equal bytes can lend its document, since the parse depends on the bytes
    // and the code page, not on the path.
    for (const auto& p : parsed)
        if (p.doc->codePage() == codePage && p.bytes == *bytes) doc = p.doc;
    if (!doc) {
        auto made = std::make_shared<Document>(Decode(*bytes));
        // Indexed while this thread alone holds it; from then on the document is constant, so
        // readers use it without the mutex.
        made->BuildIndex();
        doc = std::move(made);
    }
    if (parsed.size() == RecentDocuments::kKept) parsed.pop_back();
    parsed.insert(parsed.begin(), RecentDocuments::Parsed{file.native(), std::move(watch), std::move(*bytes), doc});
    return doc;
}

}  // namespace

std::shared_ptr<const fs::path> ProfilePath(std::optional<std::string_view> name, Encoding caller) {
    std::string utf8 = name ? (caller == Encoding::Ansi ? AnsiToUtf8(*name) : std::string(*name)) : "win.ini";
    if (utf8.empty()) return nullptr;
    // "app.ini" becomes "C:\WINDOWS\app.ini"; a single separator or colon, as in ".\app.ini",
    // leaves the name as it is.
    if (utf8.find_first_of("\\/:") == std::string::npos) utf8.insert(0, "C:\\WINDOWS\\");
    return ResolveWindowsPathKept(std::move(utf8));
}

std::optional<std::string> ReadValue(const fs::path& file, Encoding caller, std::string_view section,
                                     std::string_view key) {
    auto doc = LoadForReading(file);
    if (!doc) return std::nullopt;
    // Names are compared in the file's encoding, so they are converted on the way in and the value
    // on the way out.
    auto value = doc->Value(FromCaller(section, caller, doc->encoding()), FromCaller(key, caller, doc->encoding()));
    if (!value) return std::nullopt;
    return ToCaller(*value, caller, doc->encoding());
}

std::vector<std::string> ReadSectionNames(const fs::path& file, Encoding caller) {
    auto doc = LoadForReading(file);
    if (!doc) return {};
    return ToCaller(doc->SectionNames(), caller, doc->encoding());
}

std::optional<std::vector<std::string>> ReadKeyNames(const fs::path& file, Encoding caller, std::string_view section) {
    auto doc = LoadForReading(file);
    if (!doc) return std::nullopt;
    auto names = doc->KeyNames(FromCaller(section, caller, doc->encoding()));
    if (!names) return std::nullopt;
    return ToCaller(std::move(*names), caller, doc->encoding());
}

std::optional<std::vector<std::string>> ReadSectionLines(const fs::path& file, Encoding caller,
                                                         std::string_view section) {
    auto doc = LoadForReading(file);
    if (!doc) return std::nullopt;
    auto lines = doc->SectionLines(FromCaller(section, caller, doc->encoding()));
    if (!lines) return std::nullopt;
    return ToCaller(std::move(*lines), caller, doc->encoding());
}

DWORD WriteEntries(const fs::path& file, Encoding caller, std::span<const Entry> entries) {
    std::error_code ec;
    if (!fs::is_directory(file.parent_path(), ec)) return ERROR_PATH_NOT_FOUND;
    // Taken before the file is read and held until the return, so that two writers using this lock
    // cannot both start from the same text and lose one's change.
    FileLock lock(file, std::chrono::milliseconds(lockTimeoutMs.load()));
    if (!lock.Held()) return ERROR_SHARING_VIOLATION;

    struct stat st{};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    std::optional<Document> doc;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
        // A read-only file stays as it is, even for a process allowed to replace it.
        if ((st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
        doc = Load(file);
        if (!doc) return ERROR_ACCESS_DENIED;  // never replace what cannot be read
    } else {
        doc.emplace(std::string_view{}, caller);
    }

    const Encoding enc = doc->encoding();
    bool changed = false;
    for (const Entry& e : entries) {
        const std::string sec = FromCaller(e.section, caller, enc);
        if (!e.key) {
            // The edit stands to the left of the || on purpose: with changed first, an earlier
            // success would short-circuit and skip this edit. The same holds for the two branches
            // below.
            changed = doc->EraseSection(sec) || changed;
        } else if (!e.value) {
            changed = doc->EraseKey(sec, FromCaller(*e.key, caller, enc)) || changed;
        } else {
            changed = doc->Set(sec, FromCaller(*e.key, caller, enc), FromCaller(*e.value, caller, enc)) || changed;
        }
    }
    // Deleting from a missing file ends here too, so it does not create an empty one.
    if (!changed) return ERROR_SUCCESS;
    return AtomicWriteFile(file, Encode(*doc)) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Arithmetic is modulo 2^32: "-12abc" gives 4294967284, which is -12 as an INT, and "4294967297"
// gives 1. Reading stops at the first character that is no digit, so "0x10" gives 0.
UINT ProfileInt(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    std::uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
    return negative ? 0u - n : n;
}

UINT ReadInt(std::optional<std::string_view> fileName, Encoding caller, std::optional<std::string_view> section,
             std::optional<std::string_view> key, INT defaultValue) {
    auto file = ProfilePath(fileName, caller);
    if (!file || !section || !key) return static_cast<UINT>(defaultValue);
    auto value = ReadValue(*file, caller, *section, *key);
    // Only a missing or empty value takes the default; "abc" is present and yields 0.
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);
    return ProfileInt(*value);
}

}  // namespace plat::profile

namespace plat::test {

void SetProfileLockTimeout(unsigned milliseconds) { plat::profile::lockTimeoutMs = milliseconds; }

void ForgetParsedProfiles() {
    auto& recent = plat::profile::Recent();
    std::lock_guard lock(recent.mutex);
    // Readers still holding one of these documents keep it alive through their own shared pointer.
    recent.parsed.clear();
}

}  // namespace plat::test
