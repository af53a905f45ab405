/*
 * Reads and edits profile files made of sections, keys and values for callers that use either ANSI
 * or UTF-8 text. A file that starts with the UTF-16 mark is held as a UTF-8 Document, any other as
 * ANSI, and names and values are converted between the caller's and the file's encoding on the way
 * in and out. Reads go through Load, which keeps the last parsed document. Writes all pass through
 * WriteEntries, which edits a copy under a file lock and replaces the file.
 */
#include "profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "fileutil.h"
#include "path_resolve.h"
#include "win/codepage.h"
#include "win/profile.h"

namespace plat::profile {

namespace {

namespace fs = std::filesystem;

// How long WriteEntries waits for the lock. Atomic because it can be changed while other threads
// write.
std::atomic<unsigned> lockTimeoutMs{5000};

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

std::string FromCaller(std::string_view text, Encoding caller, Encoding file) {
    if (caller == file) return std::string(text);
    return file == Encoding::Ansi ? Utf8ToAnsi(text) : AnsiToUtf8(text);
}

// The same conversion with the two encodings swapped: for an ANSI caller and a UTF-8 file it ends
// in Utf8ToAnsi.
std::string ToCaller(std::string_view text, Encoding caller, Encoding file) { return FromCaller(text, file, caller); }

std::vector<std::string> ToCaller(std::vector<std::string> items, Encoding caller, Encoding file) {
    for (std::string& item : items) item = ToCaller(item, caller, file);
    return items;
}

Document Decode(std::string_view bytes) {
    if (bytes.starts_with(kUtf16Mark)) {
        bytes.remove_prefix(kUtf16Mark.size());
        // An odd last byte is dropped: 7 bytes after the mark give 3 units. The copy also avoids
        // reading units from an unaligned address, and it takes the host to be little-endian like
        // the file.
        std::u16string wide(bytes.size() / 2, u'\0');
        std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
        return Document(WideToUtf8(wide), Encoding::Utf8);
    }
    return Document(bytes, Encoding::Ansi);
}

std::string Encode(const Document& doc) {
    if (doc.encoding() == Encoding::Ansi) return doc.Text();
    std::u16string wide = Utf8ToWide(doc.Text());
    // The mark must go back in front, or the next Decode would take the file for ANSI.
    std::string bytes(kUtf16Mark);
    bytes.append(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    return bytes;
}

// The file's document, or nothing when it is missing or unreadable. The
// file is read on every call, but the document last made from the same
// bytes is used again: programs read one file key after key (a table of
// codes one character at a time), and the parse costs far more than the read.
std::shared_ptr<const Document> Load(const fs::path& file) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) return nullptr;
    // One document for the whole process, matched by content and not by path. Readers keep theirs
    // alive through the shared pointer when another takes its place.
    struct Last {
        std::mutex mutex;
        std::string bytes;
        std::shared_ptr<const Document> doc;
    };
    static Last* last = new Last;  // never destroyed: readers may run at exit
    {
        std::lock_guard lock(last->mutex);
        if (last->doc && last->bytes == *bytes) return last->doc;
    }
    // Parsed outside the lock so that other readers need not wait. Two threads may parse the same
    // bytes; each returns its own result and the later one is kept.
    auto doc = std::make_shared<const Document>(Decode(*bytes));
    std::lock_guard lock(last->mutex);
    last->bytes = std::move(*bytes);
    last->doc = doc;
    return doc;
}

}  // namespace

std::optional<fs::path> ProfilePath(const std::optional<std::string>& name, Encoding caller) {
    // No name at all means win.ini, while an empty name gives no path. The conversion comes before
    // the search for separators, since an ANSI trail byte may equal a backslash.
    std::string utf8 = name ? (caller == Encoding::Ansi ? AnsiToUtf8(*name) : *name) : "win.ini";
    if (utf8.empty()) return std::nullopt;
    // A bare "app.ini" becomes "C:\WINDOWS\app.ini"; a name with a separator or a drive is left as
    // it is.
    if (utf8.find_first_of("\\/:") == std::string::npos) utf8 = "C:\\WINDOWS\\" + utf8;
    return ResolveWindowsPathUtf8(utf8);
}

std::optional<std::string> ReadValue(const fs::path& file, Encoding caller, std::string_view section,
                                     std::string_view key) {
    auto doc = Load(file);
    if (!doc) return std::nullopt;
    auto value = doc->Value(FromCaller(section, caller, doc->encoding()), FromCaller(key, caller, doc->encoding()));
    if (!value) return std::nullopt;
    return ToCaller(*value, caller, doc->encoding());
}

// A missing file gives an empty list here, whereas ReadKeyNames and ReadSectionLines return
// nothing.
std::vector<std::string> ReadSectionNames(const fs::path& file, Encoding caller) {
    auto doc = Load(file);
    if (!doc) return {};
    return ToCaller(doc->SectionNames(), caller, doc->encoding());
}

std::optional<std::vector<std::string>> ReadKeyNames(const fs::path& file, Encoding caller, std::string_view section) {
    auto doc = Load(file);
    if (!doc) return std::nullopt;
    auto names = doc->KeyNames(FromCaller(section, caller, doc->encoding()));
    if (!names) return std::nullopt;
    return ToCaller(std::move(*names), caller, doc->encoding());
}

std::optional<std::vector<std::string>> ReadSectionLines(const fs::path& file, Encoding caller,
                                                         std::string_view section) {
    auto doc = Load(file);
    if (!doc) return std::nullopt;
    auto lines = doc->SectionLines(FromCaller(section, caller, doc->encoding()));
    if (!lines) return std::nullopt;
    return ToCaller(std::move(*lines), caller, doc->encoding());
}

DWORD WriteEntry(const fs::path& file, Encoding caller, std::string_view section, const std::optional<std::string>& key,
                 const std::optional<std::string>& value) {
    const Entry entry{std::string(section), key, value};
    return WriteEntries(file, caller, std::span(&entry, 1));
}

DWORD WriteEntries(const fs::path& file, Encoding caller, std::span<const Entry> entries) {
    std::error_code ec;
    // Checked before the lock is taken, because FileLock would create the missing folder itself.
    if (!fs::is_directory(file.parent_path(), ec)) return ERROR_PATH_NOT_FOUND;
    FileLock lock(file, std::chrono::milliseconds(lockTimeoutMs.load()));
    if (!lock.Held()) return ERROR_SHARING_VIOLATION;

    struct stat st{};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    std::optional<Document> doc;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
        // A read-only file stays as it is, even for a process allowed to replace it.
        if ((st.st_mode & 0222) == 0 || ::access(file.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
        auto stored = Load(file);
        if (!stored) return ERROR_ACCESS_DENIED;  // never replace what cannot be read
        // Edits need a copy of their own, as the stored document is shared with readers.
        doc = *stored;
    } else {
        // A new file takes the caller's encoding, so a UTF-8 caller creates a UTF-16 file.
        doc.emplace(std::string_view{}, caller);
    }

    const Encoding enc = doc->encoding();
    bool changed = false;
    for (const Entry& e : entries) {
        const std::string sec = FromCaller(e.section, caller, enc);
        if (!e.key) {
            // No key erases the section, and a key without a value erases that key. The call
            // stands before "|| changed" so that it still runs after an earlier entry has changed
            // something.
            changed = doc->EraseSection(sec) || changed;
        } else if (!e.value) {
            changed = doc->EraseKey(sec, FromCaller(*e.key, caller, enc)) || changed;
        } else {
            changed = doc->Set(sec, FromCaller(*e.key, caller, enc), FromCaller(*e.value, caller, enc)) || changed;
        }
    }
    // With no change the file is not rewritten, and a missing one is not created.
    if (!changed) return ERROR_SUCCESS;
    return AtomicWriteFile(file, Encode(*doc)) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Reads an optional sign and then digits up to the first other character; without digits the
// result is 0. Leading blanks are not skipped. Unsigned arithmetic wraps: "-12abc" gives
// 4294967284 and "4294967297" gives 1.
UINT ProfileInt(std::string_view value) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    std::uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
    return negative ? 0u - n : n;
}

}  // namespace plat::profile

namespace plat::test {

// Holds for the whole process from the next WriteEntries call on.
void SetProfileLockTimeout(unsigned milliseconds) { plat::profile::lockTimeoutMs = milliseconds; }

}  // namespace plat::test
