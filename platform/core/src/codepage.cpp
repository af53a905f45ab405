// Conversions between the system code page, UTF-8 and UTF-16, done by iconv.
#include "win/codepage.h"

#include <iconv.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "host/file_watch.h"
#include "win/error.h"
#include "core/root_path.h"
#include "win/root.h"

namespace plat {

namespace {

constexpr UINT kDefaultCodePage = 950;
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One iconv descriptor per conversion direction and thread; descriptors keep
// state and must not be shared between threads.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& [key, cd] : descriptors_) iconv_close(cd);
    }
    std::optional<iconv_t> Get(const std::string& from, const std::string& to) {
        auto key = std::make_pair(from, to);
        if (auto it = descriptors_.find(key); it != descriptors_.end()) return it->second;
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        descriptors_.emplace(std::move(key), cd);
        return cd;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> descriptors_;
};

IconvCache& Cache() {
    thread_local IconvCache cache;
    return cache;
}

// iconv's name for a Windows code page number (not CP_ACP: resolve it first).
std::string IconvName(UINT codePage) {
    switch (codePage) {
        case CP_UTF8: return "UTF-8";
        case 20127: return "ASCII";
        case 28591: return "ISO-8859-1";
        default: return "CP" + std::to_string(codePage);
    }
}

bool Convertible(UINT codePage) { return Cache().Get(IconvName(codePage), kUtf16).has_value(); }

enum class Input { Bytes, Utf16 };

struct Converted {
    std::string bytes;
    bool replaced = false;  // some input was invalid or had no mapping
};

// Bytes to skip past an input sequence iconv refused.
size_t BadInputLength(Input kind, const char* p, size_t left) {
    if (kind == Input::Bytes || left < 2) return 1;
    char16_t unit;
    std::memcpy(&unit, p, 2);
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
        char16_t next;
        std::memcpy(&next, p + 2, 2);
        if (next >= 0xDC00 && next <= 0xDFFF) return 4;  // a valid pair the target cannot hold
    }
    return std::min<size_t>(2, left);
}

// Converts `in` from one encoding to another; every sequence that is invalid
// in the source or missing in the target becomes `replacement`.
std::optional<Converted> Transcode(const std::string& from, const std::string& to, Input kind, std::string_view in,
                                   std::string_view replacement) {
    auto cd = Cache().Get(from, to);
    if (!cd) return std::nullopt;
    iconv(*cd, nullptr, nullptr, nullptr, nullptr);
    Converted result;
    std::string& out = result.bytes;
    out.resize(in.size() * 2 + 16);
    size_t used = 0;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t rc = iconv(*cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ: invalid or unmappable sequence; EINVAL: incomplete at the end.
        size_t skip = errno == EINVAL ? srcLeft : BadInputLength(kind, src, srcLeft);
        src += skip;
        srcLeft -= skip;
        out.resize(std::max(out.size(), used + replacement.size() + 16));
        std::memcpy(out.data() + used, replacement.data(), replacement.size());
        used += replacement.size();
        result.replaced = true;
        iconv(*cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state (none for the pages in use, but harmless).
    for (;;) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        size_t rc = iconv(*cd, nullptr, nullptr, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return result;
}

std::string_view AsBytes(std::u16string_view s) {
    return {reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t)};
}

std::u16string FromBytes(const std::string& bytes) {
    std::u16string s(bytes.size() / 2, u'\0');
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

constexpr char16_t kReplacementChar = 0xFFFD;
const std::string kUtf8Replacement = "\xEF\xBF\xBD";

std::string Utf16Replacement(char16_t c) { return std::string(reinterpret_cast<const char*>(&c), 2); }

// The page's own character for input it cannot read: U+FFFD for UTF-8, '?' else.
char16_t DecodeReplacement(UINT codePage) { return codePage == CP_UTF8 ? kReplacementChar : u'?'; }

std::optional<UINT> ResolveCodePage(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP) return SystemCodePage();
    if (!Convertible(codePage)) return std::nullopt;
    return codePage;
}

std::optional<Converted> DecodeToWide(UINT codePage, std::string_view bytes) {
    return Transcode(IconvName(codePage), kUtf16, Input::Bytes, bytes, Utf16Replacement(DecodeReplacement(codePage)));
}

std::optional<Converted> EncodeFromWide(UINT codePage, std::u16string_view wide, std::string_view replacement) {
    return Transcode(kUtf16, IconvName(codePage), Input::Utf16, AsBytes(wide), replacement);
}

// The system code page is read from the root's settings; the file is only
// parsed again when it was replaced or changed. While the watch on the file
// stays current not even its status is asked for.
struct CodePageCache {
    std::mutex mutex;
    const std::filesystem::path* root = nullptr;  // Root() keeps each root at one address
    std::string rootFile;                          // that root's settings file
    std::string file;
    ino_t inode = 0;
    timespec mtime{};
    off_t size = -1;
    UINT value = kDefaultCodePage;
    watch::Watch watch;  // on rootFile, started before the value was taken
};

CodePageCache& CodePageState() {
    static CodePageCache state;
    return state;
}

}  // namespace

UINT SystemCodePage() {
    const std::filesystem::path& root = RootPath();
    CodePageCache& c = CodePageState();
    std::lock_guard lock(c.mutex);
    if (c.root == &root && c.watch.Current()) return c.value;
    if (c.root != &root) {
        c.root = &root;
        c.rootFile = (root / kRootSettingsFile).string();
    }
    const std::string& file = c.rootFile;
    c.watch = watch::Watch::Start(file);
    struct stat st{};
    bool exists = ::stat(file.c_str(), &st) == 0;
    if (c.size >= 0 && c.file == file && exists && st.st_ino == c.inode && st.st_size == c.size &&
        st.st_mtim.tv_sec == c.mtime.tv_sec && st.st_mtim.tv_nsec == c.mtime.tv_nsec)
        return c.value;
    if (!exists) {
        c.file.clear();
        c.size = -1;
        c.value = kDefaultCodePage;
        return kDefaultCodePage;
    }
    long setting = RootSettingInt("codepage", kDefaultCodePage);
    UINT value = kDefaultCodePage;
    if (setting > 0 && setting < 65536 && setting != CP_OEMCP && setting != CP_THREAD_ACP &&
        Convertible(static_cast<UINT>(setting)))
        value = static_cast<UINT>(setting);
    c.file = file;
    c.inode = st.st_ino;
    c.size = st.st_size;
    c.mtime = st.st_mtim;
    c.value = value;
    return value;
}

namespace {

// Code pages whose bytes below 0x80 are ASCII, both ways. Most texts the
// programs convert (file, section and key names) are ASCII: they are taken
// over as they are instead of through the converter.
bool AsciiIsItself(UINT codePage) {
    switch (codePage) {
        case CP_UTF8: case 20127: case 28591: case 874: case 932: case 936: case 949: case 950:
        case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
            return true;
        default:
            return false;
    }
}

template <typename Char>
bool AllAscii(std::basic_string_view<Char> text) {
    for (Char c : text)
        if (static_cast<std::make_unsigned_t<Char>>(c) >= 0x80) return false;
    return true;
}

template <typename To, typename From>
std::basic_string<To> AsciiCopy(std::basic_string_view<From> text) {
    return std::basic_string<To>(text.begin(), text.end());
}

}  // namespace

std::u16string AnsiToWide(std::string_view ansi) {
    const UINT cp = SystemCodePage();
    if (AsciiIsItself(cp) && AllAscii(ansi)) return AsciiCopy<char16_t>(ansi);
    auto r = Transcode(IconvName(cp), kUtf16, Input::Bytes, ansi, Utf16Replacement(kReplacementChar));
    return r ? FromBytes(r->bytes) : std::u16string();
}

std::string WideToAnsi(std::u16string_view wide) {
    const UINT cp = SystemCodePage();
    if (AsciiIsItself(cp) && AllAscii(wide)) return AsciiCopy<char>(wide);
    auto r = EncodeFromWide(cp, wide, "?");
    return r ? r->bytes : std::string();
}

std::string AnsiToUtf8(std::string_view ansi) {
    const UINT cp = SystemCodePage();
    if (AsciiIsItself(cp) && AllAscii(ansi)) return std::string(ansi);
    auto r = Transcode(IconvName(cp), "UTF-8", Input::Bytes, ansi, kUtf8Replacement);
    return r ? r->bytes : std::string();
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (AllAscii(utf8) && AsciiIsItself(SystemCodePage())) return std::string(utf8);
    // Through UTF-16, so that a character the page lacks is skipped whole.
    return WideToAnsi(Utf8ToWide(utf8));
}

std::string WideToUtf8(std::u16string_view wide) {
    if (AllAscii(wide)) return AsciiCopy<char>(wide);
    auto r = EncodeFromWide(CP_UTF8, wide, kUtf8Replacement);
    return r ? r->bytes : std::string();
}

std::u16string Utf8ToWide(std::string_view utf8) {
    if (AllAscii(utf8)) return AsciiCopy<char16_t>(utf8);
    auto r = DecodeToWide(CP_UTF8, utf8);
    return r ? FromBytes(r->bytes) : std::u16string();
}

}  // namespace plat

namespace {

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Copies a result under the Windows size rules.
template <typename Char>
int Deliver(const Char* data, size_t count, Char* dst, int dstSize) {
    if (count > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (dstSize == 0) return static_cast<int>(count);
    if (count > static_cast<size_t>(dstSize)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(dst, data, count * sizeof(Char));
    return static_cast<int>(count);
}

}  // namespace

extern "C" {

UINT WINAPI GetACP() { return plat::SystemCodePage(); }

UINT WINAPI GetOEMCP() { return plat::SystemCodePage(); }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
    if (src == nullptr || srcBytes == 0 || srcBytes < -1 || dstChars < 0 || (dstChars > 0 && dst == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    auto cp = plat::ResolveCodePage(codePage);
    if (!cp) return Fail(ERROR_INVALID_PARAMETER);
    if (*cp == CP_UTF8 ? (flags & ~MB_ERR_INVALID_CHARS) != 0 : (flags & ~0x0Fu) != 0)
        return Fail(ERROR_INVALID_FLAGS);
    size_t len = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
    auto r = plat::DecodeToWide(*cp, std::string_view(src, len));
    if (!r) return Fail(ERROR_INVALID_PARAMETER);
    if (r->replaced && (flags & MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    std::u16string wide = plat::FromBytes(r->bytes);
    return Deliver(wide.data(), wide.size(), dst, dstChars);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                               LPCSTR defaultChar, LPBOOL usedDefault) {
    if (src == nullptr || srcChars == 0 || srcChars < -1 || dstBytes < 0 || (dstBytes > 0 && dst == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    auto cp = plat::ResolveCodePage(codePage);
    if (!cp) return Fail(ERROR_INVALID_PARAMETER);
    const bool utf8 = *cp == CP_UTF8;
    if (utf8 && (defaultChar != nullptr || usedDefault != nullptr)) return Fail(ERROR_INVALID_PARAMETER);
    if (utf8 && (flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    size_t len = 0;
    if (srcChars == -1) {
        while (src[len] != 0) ++len;
        ++len;
    } else {
        len = static_cast<size_t>(srcChars);
    }
    std::string replacement = "?";
    if (utf8) {
        replacement = plat::kUtf8Replacement;
    } else if (defaultChar != nullptr && defaultChar[0] != '\0') {
        // The default character is one character of the code page: one byte, or two for a lead byte.
        size_t n = plat::IsLeadByte(static_cast<unsigned char>(defaultChar[0])) && defaultChar[1] != '\0' ? 2 : 1;
        replacement.assign(defaultChar, n);
    }
    auto r = plat::EncodeFromWide(*cp, std::u16string_view(src, len), replacement);
    if (!r) return Fail(ERROR_INVALID_PARAMETER);
    if (utf8 && r->replaced && (flags & WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (usedDefault != nullptr) *usedDefault = r->replaced ? TRUE : FALSE;
    return Deliver(r->bytes.data(), r->bytes.size(), dst, dstBytes);
}

}  // extern "C"
