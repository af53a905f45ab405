// Internal: the registry's keys and values in memory, and their text form.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace plat::reg {

enum class Hive { LocalMachine, CurrentUser };

struct Value {
    std::string name;    // empty: the key's default value
    std::string folded;  // the name in upper case, for lookups
    DWORD type = 0;
    std::string data;  // bytes as stored
};

struct Key {
    std::string name;           // spelling as created
    std::vector<Value> values;  // in the order they were first set
    // Subkeys by their upper-case name, so lookups ignore case and listings
    // come out in name order.
    std::map<std::string, std::unique_ptr<Key>> subkeys;

    Key* Find(std::string_view child) const;
    // The existing child, or a new one; `created` tells which.
    Key& FindOrCreate(std::string_view child, bool& created);
    const Value* FindValue(std::string_view valueName) const;
    void SetValue(std::string_view valueName, DWORD type, std::string data);
    bool EraseValue(std::string_view valueName);
    bool EraseChild(std::string_view child);
};

// A key's place: its hive and the names below the hive's root.
struct KeyPath {
    Hive hive = Hive::LocalMachine;
    std::vector<std::string> parts;
};

struct Tree {
    Key localMachine{"HKEY_LOCAL_MACHINE", {}, {}};
    Key currentUser{"HKEY_CURRENT_USER", {}, {}};

    Key& HiveRoot(Hive hive) { return hive == Hive::LocalMachine ? localMachine : currentUser; }
    const Key& HiveRoot(Hive hive) const { return hive == Hive::LocalMachine ? localMachine : currentUser; }
    Key* Find(const KeyPath& path) const;
};

// Splits "a\b\c" into its names (empty names are dropped). The split knows
// the system code page: the second byte of a character may equal '\'.
std::vector<std::string> SplitKeyName(std::string_view name);
// "HKEY_LOCAL_MACHINE\a\b".
std::string FullKeyName(const KeyPath& path);
std::string_view HiveName(Hive hive);
std::optional<Hive> HiveFromName(std::string_view name);

// REGEDIT4 text. Parsing gives nothing for text it cannot read whole.
std::optional<Tree> ParseRegedit4(std::string_view text);
std::string FormatRegedit4(const Tree& tree);

}  // namespace plat::reg
