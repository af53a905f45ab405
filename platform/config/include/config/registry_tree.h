// Internal: the registry's keys and values in memory, and their text form.
// Functions that compare names take the system code page from their caller,
// which looks it up once per registry call.
#pragma once

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::reg {

enum class Hive { LocalMachine, CurrentUser };

// Windows' limits: a key's own name has at most 255 characters, and a key
// lies at most 512 levels below its hive's root.
constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxKeyDepth = 512;

struct Value {
    std::string name;    // empty: the key's default value
    std::string folded;  // the name in upper case, for lookups
    DWORD type = 0;
    std::string data;  // bytes as stored
};

// A key's values in the order they were first set, found by their upper-case
// name in constant time (through an index once the key holds more than a few).
class ValueList {
public:
    ValueList() = default;
    ValueList(ValueList&&) = default;
    ValueList& operator=(ValueList&&) = default;
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    const Value* Find(std::string_view folded) const;
    // Replaces type and data of the value of that name, or adds it at the end.
    void Set(std::string_view name, std::string folded, DWORD type, std::string data);
    bool Erase(std::string_view folded);

    auto begin() const { return order_.begin(); }
    auto end() const { return order_.end(); }
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }

private:
    // Up to this many values are found by a walk through the list: most keys
    // hold a few values, and an index would cost them more than it saves.
    static constexpr size_t kUnindexed = 16;

    std::list<Value>::const_iterator Locate(std::string_view folded) const;
    // The index: open addressing with linear probing, at most half full, by
    // the hash of the upper-case name. List nodes never move, so their
    // iterators stay good while values come and go.
    struct Slot {
        std::list<Value>::iterator value;
        bool used = false;
    };
    size_t Home(std::string_view folded) const { return std::hash<std::string_view>{}(folded) & (slots_.size() - 1); }
    void Index(std::list<Value>::iterator value);
    void Unindex(size_t slot);
    void Reindex(size_t slotCount);

    std::list<Value> order_;
    std::vector<Slot> slots_;  // empty while the key has few values
};

struct Key {
    std::string name;  // spelling as created
    ValueList values;
    // Subkeys by their upper-case name, so lookups ignore case and listings
    // come out in name order. Changed only through FindOrCreate and
    // EraseChild, which drop `childOrder`.
    std::map<std::string, std::unique_ptr<Key>> subkeys;
    // The subkeys in name order, for ChildAt: listed on the first call after
    // a change, so a walk through the children by index is linear.
    mutable std::vector<const Key*> childOrder;

    Key* Find(std::string_view child, UINT codePage) const;
    // The subkey at `index` in name order; null past the last. Safe from
    // several threads that read one tree.
    const Key* ChildAt(size_t index) const;
    // The existing child, or a new one; `created` tells which.
    Key& FindOrCreate(std::string_view child, UINT codePage, bool& created);
    const Value* FindValue(std::string_view valueName, UINT codePage) const;
    void SetValue(std::string_view valueName, DWORD type, std::string data, UINT codePage);
    bool EraseValue(std::string_view valueName, UINT codePage);
    bool EraseChild(std::string_view child, UINT codePage);
};

// A key's place: its hive and the names below the hive's root.
struct KeyPath {
    Hive hive = Hive::LocalMachine;
    std::vector<std::string> parts;
};

struct Tree {
    Key localMachine{"HKEY_LOCAL_MACHINE", {}, {}, {}};
    Key currentUser{"HKEY_CURRENT_USER", {}, {}, {}};

    Key& HiveRoot(Hive hive) { return hive == Hive::LocalMachine ? localMachine : currentUser; }
    const Key& HiveRoot(Hive hive) const { return hive == Hive::LocalMachine ? localMachine : currentUser; }
    Key* Find(const KeyPath& path, UINT codePage) const;
};

// Splits "a\b\c" into its names (empty names are dropped). The split knows
// the code page: the second byte of a character may equal '\'.
std::vector<std::string> SplitKeyName(std::string_view name, UINT codePage);
// The same names added to `parts`.
void AppendKeyNames(std::string_view name, UINT codePage, std::vector<std::string>& parts);
// At least as many as the names of "a\b\c": one more than its backslashes.
inline size_t KeyNamesAtMost(std::string_view name) { return static_cast<size_t>(std::count(name.begin(), name.end(), '\\')) + 1; }
// True when the path keeps to Windows' limits of name length and depth.
bool WithinKeyLimits(const KeyPath& path, UINT codePage);
// "HKEY_LOCAL_MACHINE\a\b".
std::string FullKeyName(const KeyPath& path);
std::string_view HiveName(Hive hive);
std::optional<Hive> HiveFromName(std::string_view name);

// What a REGEDIT4 text holds. A line that cannot be read is left out, and so
// are the values below a key line that cannot be read; the first such line
// and their number are kept to be reported. A text without the REGEDIT4
// header holds nothing.
struct ParsedRegistry {
    Tree tree;
    bool headerMissing = false;
    size_t firstBadLine = 0;  // 1-based line in the text; 0 when every line was read
    size_t badLines = 0;
    bool Damaged() const { return headerMissing || badLines != 0; }
};
ParsedRegistry ParseRegedit4(std::string_view text, UINT codePage);
// `sizeHint`: about how long the text will be (the size of the file it replaces).
std::string FormatRegedit4(const Tree& tree, size_t sizeHint = 0);

}  // namespace plat::reg

PLAT_API_END
