/*
 * Checks the engine's surface and palette objects through their handles, from creation to a second
 * delete that has to fail. A surface is locked to read its SURFOBJ and unlocked again before it is
 * deleted, while the query functions look at the same object from outside. The test controls for
 * failing allocations and aborts stand in for conditions that are hard to bring about.
 */
#include <gtest/gtest.h>

#include "win/error.h"
#include "win/gdi.h"
#include "win/testing/gdi.h"

namespace {

TEST(GdiEngine, BitmapsOverCallerMemoryAndEngineMemory) {
    // Taken before anything is created, because other objects may already be alive; the end of the
    // test compares against it.
    const size_t before = plat::LiveEngineObjects();
    std::vector<BYTE> bits(8 * 10, 0);
    HBITMAP mine = EngCreateBitmap({60, 10}, 8, BMF_1BPP, BMF_TOPDOWN, bits.data());
    ASSERT_NE(mine, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(mine));
    ASSERT_NE(so, nullptr);
    // The surface works directly on the caller's memory, so the vector has to outlive the bitmap.
    EXPECT_EQ(so->pvScan0, bits.data());
    EXPECT_EQ(so->lDelta, 8);
    EXPECT_EQ(so->cjBits, 80u);
    EXPECT_EQ(plat::QuerySurface(reinterpret_cast<HSURF>(mine)).locks, 1);
    EngUnlockSurface(so);

    HBITMAP engine = EngCreateBitmap({33, 4}, 0, BMF_1BPP, 0, nullptr);  // bottom-up, stride 8
    SURFOBJ* e = EngLockSurface(reinterpret_cast<HSURF>(engine));
    ASSERT_NE(e, nullptr);
    // 33 pixels need 5 bytes, padded to 8. Bottom-up rows run backwards in memory, so the top row
    // is the last one stored, 3 * 8 = 24 bytes in.
    EXPECT_EQ(e->lDelta, -8);
    EXPECT_EQ(static_cast<BYTE*>(e->pvScan0), static_cast<BYTE*>(e->pvBits) + 24);
    EngUnlockSurface(e);

    EXPECT_EQ(EngCreateBitmap({0, 4}, 0, BMF_1BPP, 0, nullptr), nullptr);
    plat::test::FailBitmapsAbove(100, 1);
    EXPECT_EQ(EngCreateBitmap({800, 8}, 0, BMF_1BPP, 0, nullptr), nullptr);
    EXPECT_NE(EngCreateBitmap({8, 8}, 0, BMF_1BPP, 0, nullptr), nullptr);  // small ones still work

    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(mine)));
    EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(mine)));
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(engine)));
    // The small 8 x 8 bitmap created above is still alive, hence one more than at the start.
    EXPECT_EQ(plat::LiveEngineObjects(), before + 1);
}

TEST(GdiEngine, DeviceSurfacesAssociationBandingAndAbort) {
    HSURF s = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(0x1234), {100, 50}, BMF_1BPP);
    ASSERT_NE(s, nullptr);
    HDEV dev = reinterpret_cast<HDEV>(0x99);
    EXPECT_FALSE(EngAssociateSurface(s, nullptr, 0));
    EXPECT_TRUE(EngAssociateSurface(s, dev, HOOK_BITBLT | HOOK_TEXTOUT));
    EXPECT_TRUE(EngMarkBandingSurface(s));
    const auto info = plat::QuerySurface(s);
    EXPECT_TRUE(info.device);
    EXPECT_TRUE(info.banding);
    EXPECT_EQ(info.associatedDevice, dev);
    EXPECT_EQ(info.hooks, HOOK_BITBLT | HOOK_TEXTOUT);

    SURFOBJ* so = EngLockSurface(s);
    // The device's own handle is an opaque value here; it only has to come back unchanged.
    EXPECT_EQ(so->dhsurf, reinterpret_cast<DHSURF>(0x1234));
    EXPECT_FALSE(EngCheckAbort(so));
    plat::test::SetEngineAbort(dev, true);
    // The abort is set on the device and seen through the surface, which the association above
    // ties to it.
    EXPECT_TRUE(EngCheckAbort(so));
    plat::test::SetEngineAbort(dev, false);
    EXPECT_FALSE(EngCheckAbort(so));
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(s));
    EXPECT_FALSE(EngMarkBandingSurface(s));
}

TEST(GdiEngine, Palettes) {
    ULONG colours[2] = {0x000000, 0xFFFFFF};
    HPALETTE p = EngCreatePalette(PAL_INDEXED, 2, colours, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    const auto info = plat::QueryPalette(p);
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.count, 2u);
    EXPECT_EQ(info.entries[1], 0xFFFFFFu);
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_TRUE(EngDeletePalette(p));
    EXPECT_FALSE(EngDeletePalette(p));
}

}  // namespace
