#include "copy_compose.h"

#include <algorithm>
#include <utility>

#include "exact_product.h"
#include "imaging/page_ops.h"

namespace velto {
namespace {

using namespace plat::imaging;

constexpr double kPieceShare = 0.95;
constexpr int kFourUpInset = 17;

// trunc(value x r x 0.95), formed like the other products with a 64-bit mantissa.
long ScaledByRatio(long value, float ratio) {
    return static_cast<long>(static_cast<long double>(value) * static_cast<long double>(ratio) *
                             static_cast<long double>(kPieceShare));
}

int AtLeastOne(long value) { return int(std::max(1L, value)); }

// The first piece's sheet: the page's size, depth and palette, white.
bool NewSheetLike(const PageImage& page, PageImage& sheet) {
    if (!CreateBitmap(page.Width(), page.Height(), page.BitsPerPixel(), sheet, page.Palette(), false)) return false;
    sheet.XResolution = page.XResolution;
    sheet.YResolution = page.YResolution;
    FillWhite(sheet);
    return true;
}

bool Scaled(const PageImage& page, long width, long height, PageImage& piece) {
    return ScaleNearest(page, AtLeastOne(width), AtLeastOne(height), piece);
}

bool Place(PageImage& sheet, const PageImage& piece, int x, int y) {
    // The piece's displayed size is its own: a turned piece is turned in memory.
    return CombineAt(sheet, piece, x, y, piece.Width(), piece.Height());
}

bool TwoUp(CopySheetState& state, PageImage& page) {
    PageImage& sheet = state.CopySheet;
    if (state.SheetPieces == 0 && !NewSheetLike(page, sheet)) return false;
    const long half = sheet.Height() / 2;
    const float ratio = static_cast<float>(static_cast<long double>(half) / page.Width());
    const int width = AtLeastOne(TruncatedProduct(half, kPieceShare));
    const int height = AtLeastOne(ScaledByRatio(page.Height(), ratio));
    // The piece is scaled and turned straight onto the sheet; turned, it
    // is `height` pixels wide.
    const int x = (sheet.Width() - height) / 2;
    const int y = state.SheetPieces == 0 ? 0 : sheet.Height() / 2;
    // The page's own memory takes the sheet when it has the sheet's shape.
    return ScaleAndTurnOnto(page, width, height, sheet, x, y) && CopyBitmap(sheet, page);
}

bool FourUp(CopySheetState& state, PageImage& page) {
    PageImage& sheet = state.CopySheet;
    if (state.SheetPieces == 0 && !NewSheetLike(page, sheet)) return false;
    const int width = AtLeastOne(TruncatedProduct(page.Width() / 2, kPieceShare));
    const int height = AtLeastOne(TruncatedProduct(page.Height() / 2, kPieceShare));
    const int n = state.SheetPieces;
    const int x = (n % 2 == 0 ? 0 : sheet.Width() / 2) + kFourUpInset;
    const int y = (n < 2 ? 0 : sheet.Height() / 2) + kFourUpInset;
    if (!ScaleOnto(page, width, height, sheet, x, y)) return false;
    // The last quarter is cleared of anything a larger piece reached into.
    if (n == 2) FillWhiteRect(sheet, sheet.Width() / 2, sheet.Height() / 2, width, height);
    return CopyBitmap(sheet, page);
}

bool Card(CopySheetState& state, PageImage& page) {
    PageImage& sheet = state.CopySheet;
    PageImage& piece = state.Piece;
    if (!Scaled(page, TruncatedProduct(page.Width(), kPieceShare), TruncatedProduct(page.Height(), kPieceShare), piece))
        return false;
    const int n = state.SheetPieces;
    PageImage record;
    if (n == 0) {
        // The sheet is twice the scaled card each way, the first card in its
        // top left cell and white elsewhere.
        if (!CopyRect(piece, 0, 0, 2 * piece.Width(), 2 * piece.Height(), sheet)) return false;
        sheet.XResolution = page.XResolution;
        sheet.YResolution = page.YResolution;
        if (!CopyRect(sheet, 0, 0, sheet.Width() / 2, sheet.Height() / 2, record)) return false;
    } else {
        const int x = n % 2 == 0 ? 0 : sheet.Width() / 2;
        const int y = n < 2 ? 0 : sheet.Height() / 2;
        if (!Place(sheet, piece, x, y)) return false;
        if (n == 2) FillWhiteRect(sheet, sheet.Width() / 2, sheet.Height() / 2, piece.Width(), piece.Height());
        const bool copied = n == 1 ? CopyRect(sheet, 0, 0, sheet.Width(), sheet.Height() / 2, record)
                                   : CopyBitmap(sheet, record);
        if (!copied) return false;
    }
    record.XResolution = sheet.XResolution;
    record.YResolution = sheet.YResolution;
    page = std::move(record);
    return true;
}

}  // namespace

int SheetCapacity(SheetLayout layout) { return layout == SheetLayout::TwoUp ? 2 : 4; }

bool ComposeNUpPage(SheetLayout layout, CopySheetState& state, PageImage& page) {
    if (state.SheetPieces >= SheetCapacity(layout)) return true;
    if (page.Empty()) return false;
    bool placed = false;
    switch (layout) {
    case SheetLayout::TwoUp: placed = TwoUp(state, page); break;
    case SheetLayout::FourUp: placed = FourUp(state, page); break;
    case SheetLayout::Card: placed = Card(state, page); break;
    }
    if (!placed) return false;
    ++state.SheetPieces;
    return true;
}

}  // namespace velto
