/*
 * Holds the registry in memory as two trees of keys and translates between key names and paths.
 * Lookups fold the name with FoldAnsiCase and compare the folded forms, while the spelling first
 * used is kept for output. Each key owns its subkeys, so erasing one frees its whole subtree and
 * leaves pointers into it dangling. Nothing here locks; whoever shares a tree must see to that.
 */
#include "registry_tree.h"

#include "win/codepage.h"

namespace plat::reg {

Key* Key::Find(std::string_view child) const {
    auto it = subkeys.find(FoldAnsiCase(child));
    return it == subkeys.end() ? nullptr : it->second.get();
}

Key& Key::FindOrCreate(std::string_view child, bool& created) {
    // Indexing the map inserts an empty pointer for an unknown name, and that emptiness shows that
    // the key must be created.
    auto& slot = subkeys[FoldAnsiCase(child)];
    created = slot == nullptr;
    if (created) {
        slot = std::make_unique<Key>();
        slot->name = std::string(child);
    }
    return *slot;
}

const Value* Key::FindValue(std::string_view valueName) const {
    const std::string folded = FoldAnsiCase(valueName);
    for (const Value& v : values)
        if (v.folded == folded) return &v;
    return nullptr;
}

// An existing value keeps its place and its first spelling; only type and data are replaced.
void Key::SetValue(std::string_view valueName, DWORD type, std::string data) {
    std::string folded = FoldAnsiCase(valueName);
    for (Value& v : values) {
        if (v.folded == folded) {
            v.type = type;
            v.data = std::move(data);
            return;
        }
    }
    values.push_back(Value{std::string(valueName), std::move(folded), type, std::move(data)});
}

bool Key::EraseValue(std::string_view valueName) {
    const std::string folded = FoldAnsiCase(valueName);
    return std::erase_if(values, [&](const Value& v) { return v.folded == folded; }) != 0;
}

bool Key::EraseChild(std::string_view child) { return subkeys.erase(FoldAnsiCase(child)) != 0; }

// A path without parts gives the hive root. The pointer allows changes even though the tree is
// const here, so a caller with a shared tree must only read through it.
Key* Tree::Find(const KeyPath& path) const {
    const Key* key = &HiveRoot(path.hive);
    for (const std::string& part : path.parts) {
        key = key->Find(part);
        if (key == nullptr) return nullptr;
    }
    return const_cast<Key*>(key);
}

std::vector<std::string> SplitKeyName(std::string_view name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t sep = FindAnsiChar(name, '\\', start);
        if (sep == std::string_view::npos) sep = name.size();
        if (sep > start) parts.emplace_back(name.substr(start, sep - start));
        start = sep + 1;
    }
    return parts;
}

std::string_view HiveName(Hive hive) {
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Only the two full names are known, in either case; HKEY_CLASSES_ROOT is dealt with by the file
// parser.
std::optional<Hive> HiveFromName(std::string_view name) {
    if (EqualNoCaseAnsi(name, "HKEY_LOCAL_MACHINE")) return Hive::LocalMachine;
    if (EqualNoCaseAnsi(name, "HKEY_CURRENT_USER")) return Hive::CurrentUser;
    return std::nullopt;
}

std::string FullKeyName(const KeyPath& path) {
    std::string out(HiveName(path.hive));
    for (const std::string& part : path.parts) out += "\\" + part;
    return out;
}

}  // namespace plat::reg
