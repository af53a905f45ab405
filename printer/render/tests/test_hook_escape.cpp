// The printer escapes: support queries, copy counts and raw data passed
// through to the printer stream.
#include <gtest/gtest.h>

#include "hooks_escape.h"
#include "page_entries.h"
#include "render_job_fixture.h"
#include "win/error.h"
#include "win/testing/spooler.h"
#include "win/testing/gdi.h"

namespace {

// Sends escapes through DrvEscape to a built device record and checks the answer, the last error,
// the record's fields and the bytes that reached the printer stream. SetUp builds the record and
// locks its surface, and the Escape helper turns a byte vector into the size and pointer pair the
// hook takes. The record and the stream keep their state through a test, so later checks count on
// what earlier calls left behind. Stream checks compare with a size taken after DrvStartDoc.
// TearDown unlocks the surface before the base fixture takes the job down.
class EscapeTest : public rendertest::JobFixture {
protected:
    void SetUp() override {
        JobFixture::SetUp();
        record_ptr_ = &Build(Settings());
        surface_ = EngLockSurface(record_ptr_->deviceSurface);
        ASSERT_NE(surface_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a fatal failure in SetUp, when the surface may still be null.
        if (surface_ != nullptr) EngUnlockSurface(surface_);
        JobFixture::TearDown();
    }
    ULONG Escape(ULONG escape, std::vector<BYTE> in, ULONG outSize = 0, void* out = nullptr) {
        // An empty input goes in as a null pointer with size 0, which is how the passthrough test
        // reaches the no-input case.
        return render::DrvEscape(surface_, escape, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(),
                                 outSize, out);
    }
    static std::vector<BYTE> Dword(DWORD v) {
        std::vector<BYTE> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    }
    render::DeviceRecord* record_ptr_ = nullptr;
    SURFOBJ* surface_ = nullptr;
};

TEST_F(EscapeTest, QuerySupportAnswersForTheThreeEscapes) {
    const struct {
        DWORD escape;
        // 18 lies between two supported numbers, so a check by range instead of by exact number
        // would fail here.
        ULONG want;
    } cases[] = {{8, 1}, {17, 1}, {19, 1}, {6001, 0}, {18, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(Escape(render::kEscQuerySupport, Dword(c.escape)), c.want) << c.escape;
    // Only a 4-byte input is a question.
    EXPECT_EQ(Escape(render::kEscQuerySupport, {17, 0}), 0u);
}

TEST_F(EscapeTest, CopyCountIsCutTo99AndWrittenBack) {
    const struct {
        DWORD count;
        // The rows run in order on one record: a count of 0 leaves the stored value alone, so the
        // last row expects the 5 set by the row before it.
        DWORD stored;
    } cases[] = {{250, 99}, {0xFFFFFFFF, 99}, {5, 5}, {0, 5}};
    for (const auto& c : cases) {
        DWORD back = 0xDEAD;
        EXPECT_EQ(Escape(render::kEscSetCopyCount, Dword(c.count), sizeof back, &back), 1u) << c.count;
        EXPECT_EQ(record_ptr_->copies, c.stored) << c.count;
        // For a count of 0 the caller gets 0 back, not the 5 still stored.
        EXPECT_EQ(back, c.count == 0 ? 0u : c.stored) << c.count;
    }
    // An output of 1 byte gets only the low byte.
    BYTE small[2] = {0xEE, 0xEE};
    // The low byte of 300 is 44, so reading 99 shows that the count is cut before it is written
    // back.
    EXPECT_EQ(Escape(render::kEscSetCopyCount, Dword(300), 1, small), 1u);
    EXPECT_EQ(small[0], 99);
    EXPECT_EQ(small[1], 0xEE);
    // A count that is not there is not read.
    SetLastError(0);
    EXPECT_EQ(Escape(render::kEscSetCopyCount, {7, 0}), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Still the 99 from the call with 300; the refused two-byte input changed nothing.
    EXPECT_EQ(record_ptr_->copies, 99u);
}

TEST_F(EscapeTest, PassthroughSendsExactlyTheCountedBytes) {
    ASSERT_TRUE(render::DrvStartDoc(surface_, nullptr, 1));
    const size_t before = Stream().size();
    // The first two bytes are the count, low byte first: 10. Twelve bytes follow, so 'x' and 'y'
    // lie past the count and must not be sent.
    std::vector<BYTE> in = {10, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'x', 'y'};
    EXPECT_EQ(Escape(render::kEscPassthrough, in), 10u);
    const auto stream = Stream();
    ASSERT_EQ(stream.size(), before + 10);
    EXPECT_EQ(std::string(stream.end() - 10, stream.end()), "ABCDEFGHIJ");

    const struct {
        std::vector<BYTE> input;
        // A count of 20 with 12 bytes behind it, or a count of 0, is bad data. An input without a
        // single byte after the count is a bad parameter, even when the count itself says 1.
        DWORD error;
    } bad[] = {{{20, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ERROR_INVALID_DATA},
               {{0, 0, 1, 2}, ERROR_INVALID_DATA},
               {{1, 0}, ERROR_INVALID_PARAMETER},
               {{}, ERROR_INVALID_PARAMETER}};
    for (const auto& c : bad) {
        SetLastError(0);
        EXPECT_EQ(Escape(render::kEscPassthrough, c.input), 0u) << c.input.size();
        EXPECT_EQ(GetLastError(), c.error) << c.input.size();
    }
    EXPECT_EQ(Stream().size(), before + 10);

    // A short write is continued until all the bytes are taken.
    plat::test::ShortPrinterWrites(4, 2);
    EXPECT_EQ(Escape(render::kEscPassthrough, in), 10u);
    const auto continued = Stream();
    ASSERT_EQ(continued.size(), before + 20);
    EXPECT_EQ(std::string(continued.end() - 10, continued.end()), "ABCDEFGHIJ");
    // A failed write aborts the job: nothing more is written.
    plat::test::ShortPrinterWrites(0, 1);
    EXPECT_EQ(Escape(render::kEscPassthrough, in), 0u);
    EXPECT_TRUE(record_ptr_->flags & render::kFlagAborted);
    // The aborted flag stays set, so this call and DrvEndDoc fail as well and the stream keeps its
    // size.
    EXPECT_EQ(Escape(render::kEscPassthrough, in), 0u);
    EXPECT_FALSE(render::DrvEndDoc(surface_, 0));
    EXPECT_EQ(Stream().size(), before + 20);
}

TEST_F(EscapeTest, AbortAndUnknownEscapesAnswerZero) {
    SetLastError(0);
    EXPECT_EQ(Escape(4242, Dword(1)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    // A made-up address that is only stored and compared. The hook keeps it in the record even
    // though its answer is 0, and it is cleared afterwards so that teardown does not meet it.
    void* context = reinterpret_cast<void*>(0x1234);
    std::vector<BYTE> in(sizeof context);
    std::memcpy(in.data(), &context, sizeof context);
    EXPECT_EQ(Escape(render::kEscOverlayContext, in), 0u);
    EXPECT_EQ(record_ptr_->overlayContext, context);
    record_ptr_->overlayContext = nullptr;

    plat::test::SetEngineAbort(nullptr, true);
    // The input is well formed, one counted byte and one present, so the 0 comes from the engine's
    // abort, which the hook also records in the flags.
    EXPECT_EQ(Escape(render::kEscPassthrough, {1, 0, 'A'}), 0u);
    EXPECT_TRUE(record_ptr_->flags & render::kFlagAborted);
    plat::test::SetEngineAbort(nullptr, false);

    // Both calls get null pointers, so these answers have to come without reading a device or a
    // font.
    EXPECT_EQ(render::DrvDitherColor(nullptr, 0, 0x808080, nullptr), 2u);
    EXPECT_EQ(render::DrvGetGlyphMode(nullptr, nullptr), 1);
}

}  // namespace
