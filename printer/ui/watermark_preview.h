// The watermark preview in the page picture: the geometry (a pure function
// of the entry, the picture's size and the text's extent) and the drawing
// step that the owner-drawn control turns into rotated text.
#pragma once

#include <optional>

#include "forms/controls.h"
#include "watermark_list.h"
#include "win/gdi_dc.h"

namespace ui {

// Font size of the preview in tenths of a point: size x 10 / 9.15.
LONG PreviewTenths(WORD pointSize);
// Escapement in tenths of a degree by mode: 0 none, 1 vertical, 2 the
// picture's diagonal, 3 (and any higher mode) the entry's angle.
LONG PreviewEscapement(WORD mode, WORD angle, LONG width, LONG height);
// Where the text of extent cx x cy starts so that its turned box is centred
// in a W x H picture.
POINT PreviewOrigin(LONG escapement, LONG cx, LONG cy, LONG W, LONG H);

// The item's text drawn into the page picture that lies at `picture` (its
// size at 100 %) on the control and is shown at `scale` percent; nothing for
// an empty text or a font that cannot be had.
std::optional<plat::forms::DrawOp> PreviewTextOp(const WATERMARK_ITEM& item, const plat::forms::DrawRect& picture,
                                                 int scale);

}  // namespace ui
