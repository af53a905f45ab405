// Internal: the registry file shared by the processes of the root.
#pragma once

#include <functional>
#include <memory>

#include "registry_tree.h"

namespace plat::reg {

// What the file holds now. Parsed again only when the file was replaced or
// changed since the last call; a missing or unreadable-as-REGEDIT4 file
// reads as an empty registry.
std::shared_ptr<const Tree> ReadRegistry();

// Read-modify-write under the file's lock, always on the file's current
// content. `change` returns an error code and sets `changed` when it
// altered the tree; only then is the file rewritten. Refused with
// ERROR_BADDB when the file exists but cannot be read as REGEDIT4, and with
// ERROR_CANTWRITE when the lock or the write fails; the file is then unchanged.
LONG ModifyRegistry(const std::function<LONG(Tree& tree, bool& changed)>& change);

// True when the key or one above it was made read-only.
bool IsReadOnlyKey(const KeyPath& path);
bool SetReadOnlyKey(const KeyPath& path, bool readOnly);

}  // namespace plat::reg
