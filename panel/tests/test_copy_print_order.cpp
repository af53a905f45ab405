// The copy printing's order of prints and where each print goes: the card
// offset falls on every print of the last file of a 2-up card batch whose
// last sheet holds one card, and on no other print.
#include <gtest/gtest.h>

#include <vector>

#include "copy_print.h"

namespace {

TEST(CopyPrintOrder, CollationPrintsWholeSetsOtherwiseEachFileItsCopiesInARow) {
    EXPECT_EQ(velto::CopyPrintOrder(3, 2, true), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(velto::CopyPrintOrder(3, 2, false), (std::vector<int>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(velto::CopyPrintOrder(1, 3, true), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(velto::CopyPrintOrder(0, 5, true).empty());
}

TEST(CopyPrintOrigin, TheCardOffsetGoesToEveryPrintOfALoneLastCardOnly) {
    const struct {
        const char* what;
        int copyMode, sizeIndex, cardPieces, fileCount, file;
        POINT expected;
    } cases[] = {
        {"lone card, only file", 2, 4, 1, 1, 0, {1000, 480}},
        {"lone card, last of three", 2, 4, 1, 3, 2, {1000, 480}},
        {"lone card batch, an earlier full sheet", 2, 4, 1, 3, 0, {0, 0}},
        {"last sheet holds two cards", 2, 4, 2, 3, 2, {0, 0}},
        {"4-up cards", 4, 4, 1, 1, 0, {0, 0}},
        {"2-up pages", 2, 0, 1, 1, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velto::CopyPrintRequest request;
        request.CopyMode = c.copyMode;
        request.ScanSizeIndex = c.sizeIndex;
        request.CardPieces = c.cardPieces;
        request.FileCount = c.fileCount;
        // x from two thirds of the printed height, y from 0.4 of the printed width.
        const POINT at = velto::CopyPrintOrigin(request, c.file, 1201, 1501);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

}  // namespace
