// MessageBeep on the form layer: the desktop's beep, counted so that tests
// see each one even where no sound can be made (offscreen).
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

// Beeps once (any type sounds the same beep here); TRUE.
BOOL MessageBeep(UINT type);
// Beeps of this process so far.
int BeepCount();

}  // namespace plat::forms

PLAT_API_END
