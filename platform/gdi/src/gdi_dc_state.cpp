// The state calls of device contexts: SaveDC and RestoreDC, the graphics
// mode, the (identity) world transform, the MM_TEXT origins and DPtoLP.
#include <utility>

#include "gdi_dc_internal.h"
#include "win/error.h"

using namespace plat;
using namespace plat::dc;

namespace {

// Saves and restores the drawing state of a device context and keeps its graphics mode and
// origins. SaveDC pushes a copy of the state onto the context's own stack, and RestoreDC takes one
// level back and drops it with every later one. The exported calls first resolve the handle with
// FindDc and return zero or FALSE when it yields nothing. No world transform is stored, so
// ModifyWorldTransform accepts only requests that leave it at identity.
DcState StateOf(const Dc& dc) {
    // The values bind by position, so their order must follow DcState; a new piece of state has to
    // be added here and in Apply.
    return {dc.brush,       dc.pen,     dc.font, dc.brushOrg, dc.rop2,         dc.textColour,  dc.bkColour,
            dc.bkMode,      dc.textAlign, dc.stretchMode, dc.pos, dc.clip, dc.graphicsMode, dc.viewportOrg,
            dc.windowOrg};
}

// Takes the state by value so its members can be moved into the context; the save stack itself is
// left alone.
void Apply(Dc& dc, DcState s) {
    dc.brush = std::move(s.brush);
    dc.pen = std::move(s.pen);
    dc.font = std::move(s.font);
    dc.brushOrg = s.brushOrg;
    dc.rop2 = s.rop2;
    dc.textColour = s.textColour;
    dc.bkColour = s.bkColour;
    dc.bkMode = s.bkMode;
    dc.textAlign = s.textAlign;
    dc.stretchMode = s.stretchMode;
    dc.pos = s.pos;
    dc.clip = std::move(s.clip);
    dc.graphicsMode = s.graphicsMode;
    dc.viewportOrg = s.viewportOrg;
    dc.windowOrg = s.windowOrg;
}

bool IsIdentity(const XFORM& x) {
    return x.eM11 == 1.0f && x.eM12 == 0.0f && x.eM21 == 0.0f && x.eM22 == 1.0f && x.eDx == 0.0f && x.eDy == 0.0f;
}

}  // namespace

extern "C" {

int WINAPI SaveDC(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return 0;
    dc->saved.push_back(StateOf(*dc));
    // The new depth doubles as the level to pass to RestoreDC; it starts at 1, which leaves 0 to
    // mean failure.
    return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int saved) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    // A negative number counts back from the last save.
    const int level = saved < 0 ? depth + 1 + saved : saved;
    // With three saves, -1 gives level 3 and -3 gives level 1, while -4 gives 0 and is refused.
    if (saved == 0 || level < 1 || level > depth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The state must be moved out before the resize below destroys its slot.
    DcState s = std::move(dc->saved[static_cast<size_t>(level - 1)]);
    dc->saved.resize(static_cast<size_t>(level - 1));
    Apply(*dc, std::move(s));
    return TRUE;
}

int WINAPI SetGraphicsMode(HDC hdc, int mode) {
    DcPtr dc = FindDc(hdc);
    if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) {
        if (dc) SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return std::exchange(dc->graphicsMode, mode);
}

int WINAPI GetGraphicsMode(HDC hdc) {
    DcPtr dc = FindDc(hdc);
    return dc ? dc->graphicsMode : 0;
}

BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (dc->graphicsMode != GM_ADVANCED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Nothing needs resetting, and xform is not looked at.
    if (mode == MWT_IDENTITY) return TRUE;
    if ((mode == MWT_LEFTMULTIPLY || mode == MWT_RIGHTMULTIPLY) && xform != nullptr) {
        if (IsIdentity(*xform)) return TRUE;
        // The DC draws in device pixels only.
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (previous != nullptr) *previous = dc->viewportOrg;
    dc->viewportOrg = {x, y};
    return TRUE;
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, POINT* previous) {
    DcPtr dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (previous != nullptr) *previous = dc->windowOrg;
    dc->windowOrg = {x, y};
    return TRUE;
}

BOOL WINAPI DPtoLP(HDC hdc, POINT* points, int count) {
    DcPtr dc = FindDc(hdc);
    // A null array passes only with a count of zero.
    if (!dc || (points == nullptr && count > 0) || count < 0) return FALSE;
    // MM_TEXT: one logical unit per pixel, shifted by the two origins.
    for (int i = 0; i < count; ++i) {
        // With a viewport origin of 100 and a window origin of 10, device x 150 becomes 60.
        points[i].x = points[i].x - dc->viewportOrg.x + dc->windowOrg.x;
        points[i].y = points[i].y - dc->viewportOrg.y + dc->windowOrg.y;
    }
    return TRUE;
}

}  // extern "C"
