// The registry calls over the shared registry file.
#include "win/registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "host/file_watch.h"
#include "config/registry_store.h"
#include "win/codepage.h"

namespace {

using plat::reg::Hive;
using plat::reg::Key;
using plat::reg::KeyPath;
using plat::reg::Tree;

// A read-only key refuses an open that asks for even one of these rights.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// What a handle stands for: a path, not a pointer into a tree. Each call finds the path again in
// the tree it has just read, so a handle outlives any one tree and a deleted key shows up as
// ERROR_KEY_DELETED.
struct OpenKey {
    KeyPath path;
    // Settled when the key is opened; later calls test these bits and not the rights first asked
    // for.
    REGSAM granted = 0;
};

// Open key handles of this process. Handle values are small multiples of 4,
// far from the predefined keys' values.
class KeyTable {
public:
    HKEY Insert(OpenKey key) {
        auto kept = std::make_shared<const OpenKey>(std::move(key));
        std::lock_guard lock(mutex_);
        // The first handle is 0x1004. The counter only grows, so closing a key does not free its
        // value for the next one, and a stale handle is not mistaken for a newer key.
        next_ += 4;
        keys_.emplace(next_, std::move(kept));
        return reinterpret_cast<HKEY>(next_);
    }
    // Shared, not copied: every call looks its handle up.
    std::shared_ptr<const OpenKey> Lookup(HKEY handle) {
        // Built on the first call and constant afterwards, so it is searched without the mutex. It
        // is never destroyed, which keeps the predefined keys usable during exit.
        static const auto* predefined = new std::map<HKEY, std::shared_ptr<const OpenKey>>{
            {HKEY_LOCAL_MACHINE, std::make_shared<const OpenKey>(*Predefined(HKEY_LOCAL_MACHINE))},
            {HKEY_CURRENT_USER, std::make_shared<const OpenKey>(*Predefined(HKEY_CURRENT_USER))},
            {HKEY_CLASSES_ROOT, std::make_shared<const OpenKey>(*Predefined(HKEY_CLASSES_ROOT))}};
        if (auto it = predefined->find(handle); it != predefined->end()) return it->second;
        std::lock_guard lock(mutex_);
        auto it = keys_.find(reinterpret_cast<ULONG_PTR>(handle));
        if (it == keys_.end()) return nullptr;
        return it->second;
    }
    bool Erase(HKEY handle) {
        std::lock_guard lock(mutex_);
        // A call that has already looked the handle up goes on with its own shared OpenKey; only
        // later look-ups fail.
        return keys_.erase(reinterpret_cast<ULONG_PTR>(handle)) != 0;
    }
    static std::optional<OpenKey> Predefined(HKEY handle) {
        if (handle == HKEY_LOCAL_MACHINE) return OpenKey{{Hive::LocalMachine, {}}, KEY_ALL_ACCESS};
        if (handle == HKEY_CURRENT_USER) return OpenKey{{Hive::CurrentUser, {}}, KEY_ALL_ACCESS};
        // The classes root has no hive of its own: ".txt" below it is Software\Classes\.txt in the
        // local machine hive, and changes through either route meet in the same key.
        if (handle == HKEY_CLASSES_ROOT) return OpenKey{{Hive::LocalMachine, {"Software", "Classes"}}, KEY_ALL_ACCESS};
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::map<ULONG_PTR, std::shared_ptr<const OpenKey>> keys_;
    ULONG_PTR next_ = 0x1000;
};

KeyTable& Keys() {
    static KeyTable table;
    return table;
}

// Replaces the generic bits with the registry rights they stand for, so that later checks need to
// test specific bits only. The two WOW64 bits are dropped, as there is a single view of the
// registry here.
REGSAM MapAccess(REGSAM desired, bool readOnly) {
    REGSAM granted = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE |
                                 GENERIC_ALL | MAXIMUM_ALLOWED);
    if (desired & (GENERIC_READ | GENERIC_EXECUTE)) granted |= KEY_READ;
    if (desired & GENERIC_WRITE) granted |= KEY_WRITE;
    if (desired & GENERIC_ALL) granted |= KEY_ALL_ACCESS;
    // Asking for the maximum on a read-only key gives KEY_READ and so succeeds, while GENERIC_ALL
    // there still includes write rights and is refused by OpenExisting.
    if (desired & MAXIMUM_ALLOWED) granted |= readOnly ? KEY_READ : KEY_ALL_ACCESS;
    return granted;
}

bool HasLineBreak(std::string_view name) { return name.find_first_of("\r\n") != std::string_view::npos; }

// Joins the handle's path and the names in subKey; a null subKey gives the base path itself.
// Nothing is looked up, so the result may name a key that does not exist.
KeyPath Below(const KeyPath& base, LPCSTR subKey, UINT cp) {
    KeyPath path{base.hive, {}};
    const std::string_view names = subKey != nullptr ? std::string_view(subKey) : std::string_view{};
    path.parts.reserve(base.parts.size() + (subKey != nullptr ? plat::reg::KeyNamesAtMost(names) : 0));
    path.parts.insert(path.parts.end(), base.parts.begin(), base.parts.end());
    if (subKey != nullptr) plat::reg::AppendKeyNames(names, cp, path.parts);
    return path;
}

// The key's names as they are spelled in the registry (a key opened as
// "software" is "Software").
KeyPath Spelled(const Tree& tree, const KeyPath& path, UINT cp) {
    KeyPath out{path.hive, {}};
    out.parts.reserve(path.parts.size());
    const Key* key = &tree.HiveRoot(path.hive);
    for (const std::string& part : path.parts) {
        // Once a name is not found, key stays null and the remaining names are copied as given:
        // with only Software present, "software\new" becomes "Software\new".
        key = key ? key->Find(part, cp) : nullptr;
        out.parts.push_back(key ? key->name : part);
    }
    return out;
}

// The key an open handle stands for, or the error for a handle whose key is gone.
LONG Resolve(const Tree& tree, const OpenKey& open, const Key*& key, UINT cp) {
    key = tree.Find(open.path, cp);
    return key != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Expects that the caller has found the path in this tree. On a refusal no handle is made and the
// caller's result stays null.
LONG OpenExisting(const Tree& tree, const KeyPath& path, REGSAM desired, PHKEY result, UINT cp) {
    bool readOnly = plat::reg::IsReadOnlyKey(path, cp);
    // Mapped before the test below, because a generic right carries no write bit of its own until
    // it is translated.
    REGSAM granted = MapAccess(desired, readOnly);
    if (readOnly && (granted & kWriteRights) != 0) return ERROR_ACCESS_DENIED;
    *result = Keys().Insert(OpenKey{Spelled(tree, path, cp), granted});
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
    const plat::watch::Look look;
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto base = Keys().Lookup(key);
    if (!base) return ERROR_INVALID_HANDLE;
    const UINT cp = plat::SystemCodePage();
    auto tree = plat::reg::ReadRegistry(cp);
    // Tells a handle whose own key was deleted from a subkey that is merely missing. Predefined
    // handles are exempt: the classes root stays valid even if Software\Classes has not been
    // created yet.
    if (!base->path.parts.empty() && tree->Find(base->path, cp) == nullptr &&
        KeyTable::Predefined(key) == std::nullopt)
        return ERROR_KEY_DELETED;
    KeyPath path = Below(base->path, subKey, cp);
    // An empty path is the root of a hive, which counts as present.
    if (tree->Find(path, cp) == nullptr && !path.parts.empty()) return ERROR_FILE_NOT_FOUND;
    return OpenExisting(*tree, path, desired, result, cp);
}

LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/,
                            REGSAM desired, LPSECURITY_ATTRIBUTES /*security*/, PHKEY result, LPDWORD disposition) {
    const plat::watch::Look look;
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (HasLineBreak(subKey)) return ERROR_INVALID_PARAMETER;  // no key name holds a line break
    auto base = Keys().Lookup(key);
    if (!base) return ERROR_INVALID_HANDLE;
    const UINT cp = plat::SystemCodePage();
    KeyPath path = Below(base->path, subKey, cp);
    // Windows' limits of name length and depth; the file could not hold more either.
    if (!plat::reg::WithinKeyLimits(path, cp)) return ERROR_INVALID_PARAMETER;
    {
        // The block lets go of this tree before the registry is changed further down.
        auto tree = plat::reg::ReadRegistry(cp);
        if (tree->Find(path, cp) != nullptr || path.parts.empty()) {
            // Opening a key that is already there needs no KEY_CREATE_SUB_KEY on the base handle,
            // so this comes before the rights check. The disposition is written only if the open
            // succeeds.
            LONG rc = OpenExisting(*tree, path, desired, result, cp);
            if (rc == ERROR_SUCCESS && disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
            return rc;
        }
        if (KeyTable::Predefined(key) == std::nullopt && tree->Find(base->path, cp) == nullptr)
            return ERROR_KEY_DELETED;
    }
    if ((base->granted & KEY_CREATE_SUB_KEY) == 0 || plat::reg::IsReadOnlyKey(path, cp)) return ERROR_ACCESS_DENIED;
    bool createdAny = false;
    // Creates whatever is missing along the path: for A\B\C with only A present, B and C are made
    // in one change. Another process may have created the key since the look above; then nothing
    // is made, changed stays false and the disposition says the key was opened.
    LONG rc = plat::reg::ModifyRegistry(cp, [&](Tree& tree, bool& changed) {
        Key* k = &tree.HiveRoot(path.hive);
        for (const std::string& part : path.parts) {
            bool created = false;
            k = &k->FindOrCreate(part, cp, created);
            createdAny = createdAny || created;
        }
        changed = createdAny;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // Read again, because the earlier tree does not hold the new key and the handle should carry
    // the names as they are now spelled.
    auto tree = plat::reg::ReadRegistry(cp);
    *result = Keys().Insert(OpenKey{Spelled(*tree, path, cp), MapAccess(desired, false)});
    if (disposition != nullptr) *disposition = createdAny ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                             LPDWORD dataSize) {
    const plat::watch::Look look;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
    auto open = Keys().Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->granted & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const UINT cp = plat::SystemCodePage();
    auto tree = plat::reg::ReadRegistry(cp);
    const Key* k = nullptr;
    if (LONG rc = Resolve(*tree, *open, k, cp); rc != ERROR_SUCCESS) return rc;
    // A null name and an empty one both mean the key's unnamed default value.
    const plat::reg::Value* v = k->FindValue(valueName != nullptr ? valueName : "", cp);
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    // Set before the size checks, so the caller learns the type even when asking only for the size
    // or when the buffer is too small.
    if (type != nullptr) *type = v->type;
    if (dataSize == nullptr) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(v->data.size());
    if (data == nullptr) {
        *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part: the buffer stays untouched and the caller gets the size to try
    // again with.
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->data.data(), needed);
    const bool isString = v->type == REG_SZ || v->type == REG_EXPAND_SZ || v->type == REG_MULTI_SZ;
    // Text stored without its final NUL gets one if there is room: the 3 bytes "abc" in a buffer
    // of 8 set data[3] to 0, while the reported size remains 3. The test for needed == 0 must come
    // first, as back() on empty data is undefined.
    if (isString && *dataSize > needed && (needed == 0 || v->data.back() != '\0')) data[needed] = 0;
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    const plat::watch::Look look;
    if (reserved != 0 || (data == nullptr && dataSize != 0)) return ERROR_INVALID_PARAMETER;
    std::string name = valueName != nullptr ? valueName : "";
    if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;
    auto open = Keys().Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    const UINT cp = plat::SystemCodePage();
    if ((open->granted & KEY_SET_VALUE) == 0 || plat::reg::IsReadOnlyKey(open->path, cp)) return ERROR_ACCESS_DENIED;
    // The bytes are stored exactly as given, with no NUL added to text. A null pointer gets this
    // far only with a size of 0 and gives an empty value.
    std::string bytes(reinterpret_cast<const char*>(data), data != nullptr ? dataSize : 0);
    return plat::reg::ModifyRegistry(cp, [&](Tree& tree, bool& changed) {
        // Looked up in the tree being changed, since the key may have been deleted after the
        // handle was opened.
        Key* k = tree.Find(open->path, cp);
        if (k == nullptr) return ERROR_KEY_DELETED;
        k->SetValue(name, type, std::move(bytes), cp);
        // Set even when the new value equals the old one; the two are not compared.
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                          LPDWORD classSize, PFILETIME lastWriteTime) {
    const plat::watch::Look look;
    if (name == nullptr || nameSize == nullptr || reserved != nullptr || (keyClass != nullptr && classSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    auto open = Keys().Lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->granted & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    const UINT cp = plat::SystemCodePage();
    auto tree = plat::reg::ReadRegistry(cp);
    const Key* k = nullptr;
    if (LONG rc = Resolve(*tree, *open, k, cp); rc != ERROR_SUCCESS) return rc;
    const Key* found = k->ChildAt(index);
    if (found == nullptr) return ERROR_NO_MORE_ITEMS;
    const std::string& child = found->name;
    // Room for the NUL is required: "Software" has 8 characters and needs a size of 9. On failure
    // the caller's size is left alone; on success it becomes 8, without the NUL.
    if (*nameSize <= child.size()) return ERROR_MORE_DATA;
    std::memcpy(name, child.c_str(), child.size() + 1);
    *nameSize = static_cast<DWORD>(child.size());
    // Keys carry no class here, so an empty one is reported, and the time below is zero.
    if (keyClass != nullptr) {
        if (*classSize > 0) keyClass[0] = '\0';
        *classSize = 0;
    }
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    const plat::watch::Look look;
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    auto base = Keys().Lookup(key);
    if (!base) return ERROR_INVALID_HANDLE;
    const UINT cp = plat::SystemCodePage();
    KeyPath path = Below(base->path, subKey, cp);
    if (path.parts.empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
    {
        auto tree = plat::reg::ReadRegistry(cp);
        // Comes before the read-only test, so a missing key is reported as not found even in a
        // read-only place.
        if (tree->Find(path, cp) == nullptr) return ERROR_FILE_NOT_FOUND;
    }
    if (plat::reg::IsReadOnlyKey(path, cp)) return ERROR_ACCESS_DENIED;
    return plat::reg::ModifyRegistry(cp, [&](Tree& tree, bool& changed) {
        // Checked once more, because another caller may have deleted the key or added subkeys
        // since the first look.
        Key* k = tree.Find(path, cp);
        if (k == nullptr) return ERROR_FILE_NOT_FOUND;
        // Only a key without subkeys is deleted; a caller removing a whole branch has to start at
        // its leaves.
        if (!k->subkeys.empty()) return ERROR_ACCESS_DENIED;
        KeyPath parentPath{path.hive, {path.parts.begin(), path.parts.end() - 1}};
        // For Software\Vendor\App this finds Software\Vendor and erases App from it. The parent
        // needs no null test, since its child was just found in the same tree.
        tree.Find(parentPath, cp)->EraseChild(path.parts.back(), cp);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG WINAPI RegCloseKey(HKEY key) {
    // Predefined keys are not in the table, so closing one succeeds and changes nothing. Any other
    // handle closes once; a second close gives ERROR_INVALID_HANDLE.
    if (KeyTable::Predefined(key)) return ERROR_SUCCESS;
    return Keys().Erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"

namespace plat {

bool SetRegistryKeyReadOnly(HKEY root, std::string_view subKey, bool readOnly) {
    const watch::Look look;
    // Accepts only the predefined roots, as the marking goes by path and not by an open handle; a
    // handle from RegOpenKeyExA gives false.
    auto base = KeyTable::Predefined(root);
    if (!base) return false;
    const UINT cp = SystemCodePage();
    KeyPath path = base->path;
    for (std::string& part : reg::SplitKeyName(subKey, cp)) path.parts.push_back(std::move(part));
    return reg::SetReadOnlyKey(path, readOnly, cp);
}

}  // namespace plat
