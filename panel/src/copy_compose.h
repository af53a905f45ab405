// Copy sheets with two or four pages, or up to four business cards: each
// scanned page is shrunk and placed on the sheet bitmap, and the page
// record is left holding the sheet as composed so far, so that the copy
// job can save it whenever it counts the sheet as full.
//
// Two-up: a portrait sheet of the first page's size with two pieces turned
// a quarter turn, one above the other, each 95 per cent of half the sheet's
// height wide. Four-up: a 2 x 2 grid of pieces of 95 per cent of half the
// page, 17 pixels into their quarter. Cards: a sheet twice the scaled card
// (95 per cent) in each direction, one card per cell; the page record holds
// the first cell after card 0, the top half after card 1, the whole sheet
// after that. Pieces are placed clipped to the sheet.
#pragma once

#include "page_image.h"

namespace velto {

enum class SheetLayout { TwoUp, FourUp, Card };

// Pieces a sheet of the layout holds: 2 for two-up, 4 for four-up and cards.
int SheetCapacity(SheetLayout layout);

// The sheet being composed and its pieces so far (the scan dialog's
// CopySheet and SheetPieces).
struct CopySheetState {
    PageImage CopySheet;
    int SheetPieces = 0;
    // After a sheet is saved: no pieces, no sheet.
    void Reset() {
        CopySheet.Free();
        SheetPieces = 0;
    }
    // The scaled card: a working bitmap kept from card to card, so that each
    // card reuses its memory (two-up and four-up pieces go straight onto
    // the sheet).
    PageImage Piece;
};

// Places the page as piece SheetPieces and counts it; does nothing once the
// sheet holds its capacity. False when memory for the sheet or the piece
// cannot be had (the page record may then be empty).
bool ComposeNUpPage(SheetLayout layout, CopySheetState& sheet, PageImage& page);

}  // namespace velto
