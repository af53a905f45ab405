// The controls of a dialog by their numeric ids: what a dialog's code reads
// and writes. The form layer's dialogs implement it on Qt widgets; page logic
// is written against it alone, so tests run it over a fake set of controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// Notification codes of WM_COMMAND (high word of wParam).
#define BN_CLICKED 0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5
#define LBN_SELCHANGE 1

// Scroll codes of WM_HSCROLL (low word of wParam).
#define SB_LINELEFT 0
#define SB_LINERIGHT 1
#define SB_PAGELEFT 2
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_LEFT 6
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// Raster operations of bitmap drawing.
#define SRCCOPY 0x00CC0020u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u

namespace plat::forms {

struct DrawRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const DrawRect&) const = default;
};

// One step of what an owner-drawn control shows, in the control's pixels.
struct DrawOp {
    enum class Kind { Fill, Bitmap, Text };
    Kind kind = Kind::Fill;
    DrawRect dest;
    std::uint32_t color = 0xFFFFFF;  // 0xRRGGBB: fills and text
    HMODULE module = nullptr;        // bitmaps: the module holding bitmap `bitmap`
    UINT bitmap = 0;
    DrawRect source;                 // bitmaps: part of the bitmap (empty: the whole)
    DWORD rop = SRCCOPY;             // bitmaps: SRCCOPY, SRCAND or SRCINVERT
    std::u16string text;
    bool underline = false;
    // Texts with a font of their own (fontHeight above 0): the top left of
    // the text's cell at dest.x, dest.y, turned counter-clockwise by
    // `escapement` tenths of a degree, clipped to `clip`.
    std::u16string face;
    int fontHeight = 0;  // character height in pixels
    bool bold = false, italic = false;
    int escapement = 0;
    DrawRect clip;
    bool operator==(const DrawOp&) const = default;
};

class Controls {
public:
    virtual ~Controls() = default;

    virtual bool Has(int id) const = 0;
    virtual void Enable(int id, bool on) = 0;
    virtual bool Enabled(int id) const = 0;
    virtual void Focus(int id) = 0;

    // Buttons, radios and check boxes.
    virtual bool Checked(int id) const = 0;
    virtual void SetChecked(int id, bool on) = 0;

    // Texts of every control; for combo boxes the edit (or selected) text.
    virtual std::u16string Text(int id) const = 0;
    virtual void SetText(int id, const std::u16string& text) = 0;
    // Edits: at most `chars` characters; Undo takes back the last change.
    virtual void SetLimit(int id, int chars) = 0;
    virtual void Undo(int id) = 0;

    // Up-downs and scroll bars.
    virtual void SetRange(int id, int low, int high) = 0;
    virtual int Position(int id) const = 0;
    virtual void SetPosition(int id, int pos) = 0;

    // Combo and list boxes. Add answers the new item's index (sorted lists
    // insert in order); Select(-1) selects nothing.
    virtual int Add(int id, const std::u16string& text, std::intptr_t data) = 0;
    virtual void Remove(int id, int index) = 0;
    virtual void Clear(int id) = 0;
    virtual int Count(int id) const = 0;
    virtual int Selected(int id) const = 0;
    virtual void Select(int id, int index) = 0;
    virtual std::intptr_t Data(int id, int index) const = 0;
    virtual std::u16string ItemText(int id, int index) const = 0;

    // Owner-drawn controls: what they show from now on, and their size.
    virtual void SetDrawing(int id, std::vector<DrawOp> ops) = 0;
    virtual DrawRect Size(int id) const = 0;

    // The control's number: its text as a signed decimal, `ok` false when
    // it holds none (GetDlgItemInt).
    int Number(int id, bool* ok = nullptr) const;
    void SetNumber(int id, int value);
};

}  // namespace plat::forms

PLAT_API_END
