// The icons of a file. A Linux program carries no icon resources: a file has
// one icon, the one the desktop shows for it; a missing file has none.
#pragma once

#include <QIcon>

#include <string_view>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

// Number of icons of the file (Windows path in the system code page).
int FileIconCount(std::string_view windowsPath);
// Icon `index` of the file; a null icon when it has none of that index.
QIcon FileIcon(std::string_view windowsPath, int index);

}  // namespace plat::forms

PLAT_API_END
