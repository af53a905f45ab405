// The language of Qt's own texts (the standard buttons of message boxes and
// property sheets, the texts of its dialogs): the one of the root's system
// code page, as the system's own controls speak the language of its locale.
// The Application loads Qt's translation for it once; where none is
// installed Qt's texts stay English. Only the form layer and its tests ask.
#pragma once

#include <QString>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

// Qt's locale name of the language of a system code page: "zh_TW" for 950,
// "zh_CN" for 936, "ja" for 932, "ko" for 949, "en" for 1252; empty for a
// page several languages share (1250, 1251, 1257) and for UTF-8.
QString QtLanguageOf(UINT codePage);

}  // namespace plat::forms

PLAT_API_END
