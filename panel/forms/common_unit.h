// Shared code of the panel's forms (unit Commonunit): the error message
// box, the form helpers every form applies when shown, the warm-up wait with
// its seconds display, and the progress callbacks bound to the progress
// window now shown.
#pragma once

#include "forms/form.h"
#include "progress_callbacks.h"
#include "win/types.h"

namespace velto {

class TLogoForm;

// Shows the message of a text id (kind 0) or of a driver status code (any
// other kind) in the box of the style (0 error, 1 warning, 2 information;
// any other style shows nothing), owned by `owner`. Callable from any thread.
void ShowErrorMessage(const TLogoForm& logo, plat::forms::Form* owner, BYTE statusCode, int textId, int kind,
                      int style);

// DrawFormBaseline, SetFormFont and ScaleFormToScreen, in that order.
void DrawFormBaseline(plat::forms::Form& form);
void SetFormFont(plat::forms::Form& form);
void ScaleFormToScreen(plat::forms::Form& form);
void ApplyFormHelpers(plat::forms::Form& form);

// Waits for the warm-up, writing the elapsed seconds into the progress
// window's StatusText each second. Windows keep painting and timers and
// posted messages run during the wait; keyboard and mouse input waits until
// the job next lets all messages run, so ESC is not seen during the wait.
void WaitShowingSeconds(DWORD milliseconds);

// The print progress callback on the progress window now shown (none: not
// cancelled), letting pending messages run.
int PrintProgress(int percent);

}  // namespace velto
