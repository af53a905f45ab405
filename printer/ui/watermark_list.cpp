/*
 * Keeps the watermark and overlay lists in memory and moves them to and from an INI file. In both
 * lists entry 0 is the fixed "none" choice, so searches and loops over real entries start at 1 and
 * stored counts include it. Watermarks are chained by Link, and writing follows that chain, while
 * overlays go by array position. Watermark settings travel as one text value, which
 * FormatWatermarkValue builds and ParseWatermarkValue takes apart, so the two must agree on the
 * order of fields. Reading limits counts and some of the numbers, since the file may hold
 * anything.
 */
#include "watermark_list.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <string>

#include "settings_record.h"
#include "win/paths.h"
#include "win/profile.h"

namespace ui {
namespace {

using render::CopyWideString;

// A name or text with this character in it would shift the fields after it, which is what
// FitsWatermarkValue tests for.
constexpr char16_t kSeparator = u'|';

// std::to_string gives digits and a sign only, so widening it character by character is enough.
std::u16string Decimal(long long n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The field's leading decimal number (sign allowed); 0 when it has none.
long long Number(std::u16string_view field) {
    // Leading blanks are skipped and reading stops at the first character that is no digit: " -5x"
    // gives -5.
    size_t i = 0;
    while (i < field.size() && (field[i] == u' ' || field[i] == u'\t')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == u'-' || field[i] == u'+')) negative = field[i++] == u'-';
    long long n = 0;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i) {
        n = n * 10 + (field[i] - u'0');
        // Stops a long row of digits before it can overflow. The result may still exceed 32 bits,
        // so callers clamp it or cut it down.
        if (n > 0xFFFFFFFFLL) break;
    }
    return negative ? -n : n;
}

// The size includes the terminator, so 32 reads up to 31 characters. A missing key gives an empty
// string.
std::u16string Read(const std::u16string& section, const char16_t* key, DWORD size, const std::u16string& file) {
    std::u16string buffer(size, u'\0');
    const DWORD n = GetPrivateProfileStringW(section.c_str(), key, u"", buffer.data(), size, file.c_str());
    buffer.resize(std::min<DWORD>(n, size - 1));
    return buffer;
}

std::u16string Section(const char16_t* prefix, int n) { return prefix + Decimal(n); }

}  // namespace

WATERMARK_ITEM NoWatermark() {
    WATERMARK_ITEM item{};
    item.InUse = 1;
    CopyWideString(item.Name, u"(none)", 32);
    item.Density = 25;
    CopyWideString(item.FaceName, u"Arial", 34);
    item.PointSize = 72;
    item.Mode = 3;
    item.Angle = 45;
    // -1 ends the chain, so a fresh list holds just this entry.
    item.Link = -1;
    return item;
}

WatermarkList::WatermarkList() {
    for (WATERMARK_ITEM& item : items) {
        item = WATERMARK_ITEM{};
        item.Link = -1;
    }
    items[0] = NoWatermark();
}

// Follows the links from entry 0: links 0 to 3, 3 to 1 and 1 to -1 give {0, 3, 1}. It stops at a
// link out of range or a slot not in use, and the limit on size ends the walk even if the links
// form a loop.
std::vector<int> WatermarkList::Order() const {
    std::vector<int> order{0};
    for (LONG next = items[0].Link; next > 0 && next < kCapacity && items[next].InUse != 0 &&
                                    static_cast<int>(order.size()) < kCapacity;
         next = items[next].Link)
        order.push_back(static_cast<int>(next));
    return order;
}

// Returns -1 when the list is full, so the result must be tested before it is used as an index.
int WatermarkList::FreeSlot() const {
    for (int i = 1; i < kCapacity; ++i)
        if (items[i].InUse == 0) return i;
    return -1;
}

OverlayList::OverlayList() {
    for (OVERLAY_ENTRY& e : entries) e = OVERLAY_ENTRY{};
    entries[0].InUse = 1;
    CopyWideString(entries[0].Name, u"none", 80);
}

int OverlayList::FreeSlot() const {
    for (int i = 1; i < kCapacity; ++i)
        if (entries[i].InUse == 0) return i;
    return -1;
}

std::u16string WatermarkListFile() {
    WCHAR folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    // GetSystemDirectoryW returns the length it needs when the buffer is too small, so the length
    // is held to what folder can contain.
    return std::u16string(folder, std::min<UINT>(n, MAX_PATH - 1)) + u"\\xyzwm.ini";
}

bool FitsWatermarkValue(std::u16string_view text) { return text.find(kSeparator) == std::u16string_view::npos; }

// The value begins with a separator. NoWatermark gives "|0||25|Arial|72|0|0|0|0|3|45", where the
// empty second field is the text.
std::u16string FormatWatermarkValue(const WATERMARK_ITEM& item) {
    const std::u16string sep(1, kSeparator);
    return sep + Decimal(item.Reserved1) + sep + item.Text + sep + Decimal(item.Density) + sep + item.FaceName + sep +
           Decimal(item.PointSize) + sep + Decimal(item.Reserved2) + sep + Decimal(item.Reserved3) + sep +
           Decimal(item.Reserved4) + sep + Decimal(item.Style) + sep + Decimal(item.Mode) + sep + Decimal(item.Angle);
}

void ParseWatermarkValue(std::u16string_view value, WATERMARK_ITEM& item) {
    // Each field is what follows a separator, up to the next one or the end:
    // an empty field keeps its place, a missing one at the end is empty.
    std::vector<std::u16string_view> fields;
    // Whatever stands before the first separator is ignored. "|0||25" gives "0", an empty field
    // and "25".
    for (size_t at = value.find(kSeparator); at != std::u16string_view::npos;) {
        const size_t next = value.find(kSeparator, at + 1);
        fields.push_back(value.substr(at + 1, next == std::u16string_view::npos ? std::u16string_view::npos
                                                                                : next - at - 1));
        at = next;
    }
    // Drops extra fields and adds empty ones, which read as 0, so the indexes below are valid even
    // for an empty value.
    fields.resize(11);
    // A view into the value has no terminator of its own, so c_str() needs these copies.
    const std::u16string text(fields[1]), face(fields[3]);
    item.Reserved1 = static_cast<WORD>(Number(fields[0]));
    CopyWideString(item.Text, text.c_str(), 32);
    item.Density = static_cast<WORD>(Number(fields[2]));
    CopyWideString(item.FaceName, face.c_str(), 34);
    const long long size = Number(fields[4]);
    // Keeps the size within 1 to 288: a missing field gives 1, and 500 gives 288.
    item.PointSize = static_cast<WORD>(size <= 0 ? 1 : std::min<long long>(size, 288));
    item.Reserved2 = static_cast<WORD>(Number(fields[5]));
    item.Reserved3 = static_cast<LONG>(std::clamp<long long>(Number(fields[6]), -10, 10));
    item.Reserved4 = static_cast<LONG>(std::clamp<long long>(Number(fields[7]), -10, 10));
    item.Style = static_cast<WORD>(Number(fields[8]));
    item.Mode = static_cast<WORD>(Number(fields[9]));
    // The cast comes first, so -1 turns into 65535 and ends as 0. 360 itself is kept.
    const auto angle = static_cast<WORD>(Number(fields[10]));
    item.Angle = angle > 360 ? 0 : angle;
}

void ReadWatermarkList(WatermarkList& list, const std::u16string& file) {
    list = WatermarkList{};
    // The count as stored, held to what the list can take: a larger or
    // negative number would name entries that do not exist.
    const auto stored = static_cast<INT>(GetPrivateProfileIntW(u"Watermarks", u"NumberOfItems", 0, file.c_str()));
    // The count includes entry 0: a stored 3 reads Item1 and Item2. A missing count reads as 0 and
    // is raised to 1, which reads none.
    const int count = std::clamp(stored, 1, WatermarkList::kCapacity);
    int last = 0;
    for (int n = 1; n < count; ++n) {
        const std::u16string section = Section(u"Item", n);
        WATERMARK_ITEM& item = list.items[n];
        const std::u16string name = Read(section, u"Name", 32, file);
        CopyWideString(item.Name, name.c_str(), 32);
        ParseWatermarkValue(Read(section, u"Watermark", 512, file), item);
        item.InUse = 1;
        item.Link = -1;
        // Links the entry behind the one before it, so the chain runs in file order.
        list.items[last].Link = n;
        last = n;
    }
    list.count = count;
}

bool WriteWatermarkList(const WatermarkList& list, const std::u16string& file) {
    const std::vector<int> order = list.Order();
    // Every key of the list goes into the file in one replacement: a writer
    // that stops half-way leaves the list as it was, never a count of one
    // list over the entries of another.
    std::deque<std::u16string> texts;  // stays where it is as it grows
    // The keys point into texts, so texts must live until the write at the end.
    std::vector<plat::ProfileKeyW> keys;
    auto put = [&](std::u16string section, const char16_t* key, std::u16string value) {
        texts.push_back(std::move(section));
        const char16_t* s = texts.back().c_str();
        texts.push_back(std::move(value));
        keys.push_back({s, key, texts.back().c_str()});
    };
    put(u"Watermarks", u"NumberOfItems", Decimal(static_cast<long long>(order.size())));
    put(u"Item0", u"Name", u"(none)");
    put(u"Item0", u"Watermark", u"");
    // Entries are numbered anew by their place in the chain: with order {0, 3, 1}, slot 3 is
    // written as Item1 and slot 1 as Item2. Slot numbers therefore may not survive a write and a
    // read.
    for (size_t n = 1; n < order.size(); ++n) {
        const WATERMARK_ITEM& item = list.items[order[n]];
        const std::u16string section = Section(u"Item", static_cast<int>(n));
        put(section, u"Name", item.Name);
        put(section, u"Watermark", FormatWatermarkValue(item));
    }
    return plat::WritePrivateProfileKeysW(keys, file.c_str()) != FALSE;
}

void ReadOverlayList(OverlayList& list, const std::u16string& file) {
    list = OverlayList{};
    const auto stored = static_cast<INT>(GetPrivateProfileIntW(u"OverlayFiles", u"NumberOfItems", 1, file.c_str()));
    // No lower limit is needed here: with a count of 1 or less the loop does not run.
    const int count = std::min(stored, OverlayList::kCapacity);
    for (int n = 1; n < count; ++n) {
        const std::u16string section = Section(u"OverlayItem", n);
        const std::u16string name = Read(section, u"Name", 80, file);
        // The whole path as written (up to 259 characters): a shorter read
        // would turn a long path into another one.
        const std::u16string path = Read(section, u"FullPathName", MAX_PATH, file);
        // An incomplete entry leaves its slot free, and the later ones keep their numbers.
        if (name.empty() || path.empty()) continue;
        OVERLAY_ENTRY& e = list.entries[n];
        CopyWideString(e.Name, name.c_str(), 80);
        CopyWideString(e.FullPath, path.c_str(), MAX_PATH);
        e.InUse = 1;
    }
}

bool WriteOverlayList(const OverlayList& list, const std::u16string& file) {
    // One replacement of the file for the whole list, as the watermarks.
    std::deque<std::u16string> texts;
    std::vector<plat::ProfileKeyW> keys;
    int written = 0;
    for (int i = 1; i < OverlayList::kCapacity; ++i) {
        const OVERLAY_ENTRY& e = list.entries[i];
        if (e.InUse == 0) continue;
        // Numbers without gaps: slots 2 and 5 become OverlayItem1 and OverlayItem2.
        const char16_t* section = texts.emplace_back(Section(u"OverlayItem", ++written)).c_str();
        keys.push_back({section, u"Name", texts.emplace_back(e.Name).c_str()});
        keys.push_back({section, u"FullPathName", texts.emplace_back(e.FullPath).c_str()});
    }
    // The number is known only after the loop. One is added for entry 0, so two overlays store 3.
    keys.push_back({u"OverlayFiles", u"NumberOfItems", texts.emplace_back(Decimal(written + 1)).c_str()});
    return plat::WritePrivateProfileKeysW(keys, file.c_str()) != FALSE;
}

}  // namespace ui
