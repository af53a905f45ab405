// Internal: the registry file shared by the processes of the root. Every
// call takes the system code page from its caller, looked up once per
// registry call.
#pragma once

#include <functional>
#include <memory>

#include "config/registry_tree.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::reg {

// What the file holds now. Parsed again only when the file was replaced or
// changed since the last call. A missing file reads as an empty registry. A
// damaged one (see ParseRegedit4) reads as the keys and values it holds that
// can be read, and is reported once on standard error with its first bad
// line; a file that cannot be read at all reads as empty.
std::shared_ptr<const Tree> ReadRegistry(UINT codePage);

// Read-modify-write under the file's lock, always on the file's current
// content. `change` returns an error code and sets `changed` when it
// altered the tree; only then is the file rewritten. Refused with
// ERROR_BADDB when the file exists but is damaged or cannot be read, and with
// ERROR_CANTWRITE when the lock or the write fails; the file is then unchanged.
LONG ModifyRegistry(UINT codePage, const std::function<LONG(Tree& tree, bool& changed)>& change);

// True when the key or one above it was made read-only.
bool IsReadOnlyKey(const KeyPath& path, UINT codePage);
bool SetReadOnlyKey(const KeyPath& path, bool readOnly, UINT codePage);

}  // namespace plat::reg

PLAT_API_END
