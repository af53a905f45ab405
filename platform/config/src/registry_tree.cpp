/*
 * Keeps registry keys and their named values in memory as a tree, and converts between textual key
 * names and the paths used to walk it. Names are matched after folding their case in a code page
 * the caller gives, so storing and looking up must use the same page. Values stay in a list in the
 * order they were added; a larger list gets an open-addressing hash table of iterators into it.
 * Child keys are found by folded name, and a pointer array built on demand serves access by index.
 */
#include "config/registry_tree.h"

#include <bit>
#include <mutex>

#include "win/codepage.h"

namespace plat::reg {

// Scans the list while there is no slot table, otherwise probes linearly from the home slot to a
// match or an unused slot. Wrapping with size - 1 needs a power-of-two slot count, and a failed
// search ends only because some slot is unused.
std::list<Value>::const_iterator ValueList::Locate(std::string_view folded) const {
    if (slots_.empty()) {
        for (auto it = order_.begin(); it != order_.end(); ++it)
            if (it->folded == folded) return it;
        return order_.end();
    }
    for (size_t i = Home(folded); slots_[i].used; i = (i + 1) & (slots_.size() - 1))
        if (slots_[i].value->folded == folded) return slots_[i].value;
    return order_.end();
}

// Takes the first unused slot without comparing names, so the caller must know the name is new and
// a slot is free.
void ValueList::Index(std::list<Value>::iterator value) {
    size_t i = Home(value->folded);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{value, true};
}

void ValueList::Reindex(size_t slotCount) {
    slots_.assign(slotCount, Slot{});
    for (auto it = order_.begin(); it != order_.end(); ++it) Index(it);
}

// Empties a slot and moves up the entries after it that would no longer be
// found past the gap.
void ValueList::Unindex(size_t gap) {
    const size_t mask = slots_.size() - 1;
    slots_[gap].used = false;
    for (size_t j = (gap + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
        // With 8 slots, gap 6 and j 1, an entry with home 7 stays, as its probe never crosses slot
        // 6; one with home 5 moves to 6, where its probe would otherwise stop.
        const size_t home = Home(slots_[j].value->folded);
        // The entry stays when its home lies cyclically in (gap, j].
        const bool stays = gap < j ? (home > gap && home <= j) : (home > gap || home <= j);
        if (stays) continue;
        // The move opens a new gap at j, so the scan goes on from there until an unused slot ends
        // the run.
        slots_[gap] = slots_[j];
        slots_[j].used = false;
        gap = j;
    }
}

// The pointer refers to a list node: adding or erasing other values leaves it valid, and Set on
// the same name changes the value behind it.
const Value* ValueList::Find(std::string_view folded) const {
    auto it = Locate(folded);
    return it == order_.end() ? nullptr : &*it;
}

void ValueList::Set(std::string_view name, std::string folded, DWORD type, std::string data) {
    auto found = Locate(folded);
    // An existing value keeps its place in the list and the spelling of its name; only type and
    // data are replaced.
    if (found != order_.end()) {
        auto it = order_.erase(found, found);  // the same element, writable
        it->type = type;
        it->data = std::move(data);
        return;
    }
    auto node = order_.insert(order_.end(), Value{std::string(name), std::move(folded), type, std::move(data)});
    if (order_.size() <= kUnindexed) return;
    // Keeps at least half of the slots unused, so probes stay short and end. A first table built
    // for 9 values gets bit_ceil(36) = 64 slots; the 33rd value makes 66 > 64 and brings 256.
    if (order_.size() * 2 > slots_.size()) {
        // The new node is already in the list, so Reindex enters it too.
        Reindex(std::bit_ceil(order_.size() * 4));
    } else {
        Index(node);
    }
}

bool ValueList::Erase(std::string_view folded) {
    auto found = Locate(folded);
    if (found == order_.end()) return false;
    // The slot goes first, because finding it compares against the iterator that order_.erase
    // invalidates.
    if (!slots_.empty()) {
        size_t i = Home(folded);
        while (slots_[i].value != found) i = (i + 1) & (slots_.size() - 1);
        Unindex(i);
    }
    order_.erase(found);
    return true;
}

Key* Key::Find(std::string_view child, UINT codePage) const {
    auto it = subkeys.find(FoldAnsiCase(child, codePage));
    return it == subkeys.end() ? nullptr : it->second.get();
}

namespace {

// Guards the keys' childOrder: the readers of one tree may list a key's
// children at the same time.
std::mutex& ChildOrderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Needed after every change to subkeys: ChildAt judges the array by its size alone, so one child
// erased and another created would leave a dangling pointer unnoticed.
void DropChildOrder(const Key& key) {
    std::lock_guard lock(ChildOrderMutex());
    key.childOrder.clear();
}

}  // namespace

// Returns null past the last child, which ends an enumeration. The lock covers only the array, so
// subkeys must not change during the call.
const Key* Key::ChildAt(size_t index) const {
    std::lock_guard lock(ChildOrderMutex());
    if (index >= subkeys.size()) return nullptr;
    if (childOrder.size() != subkeys.size()) {
        childOrder.clear();
        childOrder.reserve(subkeys.size());
        for (const auto& entry : subkeys) childOrder.push_back(entry.second.get());
    }
    return childOrder[index];
}

Key& Key::FindOrCreate(std::string_view child, UINT codePage, bool& created) {
    auto& slot = subkeys[FoldAnsiCase(child, codePage)];
    // operator[] leaves a null pointer for a name it has just added. A key that was already there
    // keeps its first spelling.
    created = slot == nullptr;
    if (created) {
        slot = std::make_unique<Key>();
        slot->name = std::string(child);
        DropChildOrder(*this);
    }
    return *slot;
}

const Value* Key::FindValue(std::string_view valueName, UINT codePage) const {
    return values.Find(FoldAnsiCase(valueName, codePage));
}

void Key::SetValue(std::string_view valueName, DWORD type, std::string data, UINT codePage) {
    values.Set(valueName, FoldAnsiCase(valueName, codePage), type, std::move(data));
}

bool Key::EraseValue(std::string_view valueName, UINT codePage) {
    return values.Erase(FoldAnsiCase(valueName, codePage));
}

// Destroys the child with its whole subtree, so pointers to keys below it become invalid.
bool Key::EraseChild(std::string_view child, UINT codePage) {
    if (subkeys.erase(FoldAnsiCase(child, codePage)) == 0) return false;
    DropChildOrder(*this);
    return true;
}

// A path without parts gives the hive's root; the first missing part ends the walk with null.
Key* Tree::Find(const KeyPath& path, UINT codePage) const {
    const Key* key = &HiveRoot(path.hive);
    for (const std::string& part : path.parts) {
        key = key->Find(part, codePage);
        if (key == nullptr) return nullptr;
    }
    return const_cast<Key*>(key);
}

void AppendKeyNames(std::string_view name, UINT codePage, std::vector<std::string>& parts) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t sep = FindAnsiChar(name, '\\', start, codePage);
        if (sep == std::string_view::npos) sep = name.size();
        if (sep > start) parts.emplace_back(name.substr(start, sep - start));
        start = sep + 1;
    }
}

std::vector<std::string> SplitKeyName(std::string_view name, UINT codePage) {
    std::vector<std::string> parts;
    parts.reserve(KeyNamesAtMost(name));
    AppendKeyNames(name, codePage, parts);
    return parts;
}

// Counts characters rather than bytes: ten double-byte characters count as 10, not 20. Values
// equal to the limits are accepted.
bool WithinKeyLimits(const KeyPath& path, UINT codePage) {
    if (path.parts.size() > kMaxKeyDepth) return false;
    for (const std::string& part : path.parts)
        if (AnsiCharCount(part, codePage) > kMaxKeyNameChars) return false;
    return true;
}

std::string_view HiveName(Hive hive) {
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Accepts the full names in any case; short forms such as HKLM give nullopt.
std::optional<Hive> HiveFromName(std::string_view name) {
    // Hive names are ASCII: folding them as UTF-8 touches only ASCII letters,
    // and a name with any other byte matches neither.
    const std::string folded = FoldAnsiCase(name, CP_UTF8);
    if (folded == "HKEY_LOCAL_MACHINE") return Hive::LocalMachine;
    if (folded == "HKEY_CURRENT_USER") return Hive::CurrentUser;
    return std::nullopt;
}

// Uses the spelling in the path, not that of the stored keys, and adds no trailing backslash for a
// bare hive.
std::string FullKeyName(const KeyPath& path) {
    std::string out(HiveName(path.hive));
    for (const std::string& part : path.parts) {
        out += '\\';
        out += part;
    }
    return out;
}

}  // namespace plat::reg
