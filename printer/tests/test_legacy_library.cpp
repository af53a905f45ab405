// The older-system support library, loaded as the 16-bit driver's thunk
// would find it: by name through LoadLibraryA, and by a plain dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/band_rotation.h"
#include "common/jbig_encoder.h"
#include "legacy/dv47k932.h"
#include "temp_root.h"
#include "testing/raster_samples.h"
#include "win/error.h"
#include "win/module.h"
#include "win/root.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Any content will do for the partner, since the library loads with this text file in place. The
// ASSERT leaves only this helper, not the calling test, so after a failed write the test still
// runs on to its own load check.
void InstallPartner(const mfptest::TempRoot& root, const char* name = "DV47K916.DLL") {
    plat::Root();  // makes the standard folders
    // An ofstream creates the file but no directories, so the folders have to exist before this
    // line.
    std::ofstream file(root.c() / "windows" / "system32" / name);
    file << "16-bit driver half";
    ASSERT_TRUE(file.good());
}

// The library loaded through the platform, unloaded at the end.
class Library {
public:
    Library() : module_(LoadLibraryA("DV47K932.DLL")), error_(GetLastError()) {}
    // Tests declare the Library after their TempRoot, so it is destroyed first and the module
    // unloads while its root still exists. A refused load leaves a null handle and nothing to
    // free.
    ~Library() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE module() const { return module_; }
    DWORD error() const { return error_; }
    // F may be a function type, as decltype(MonoCompress) gives, or a data type such as
    // THUNK_DATA32. A missing export comes back as null, so callers assert first; the pointer is
    // good only while this Library lives.
    template <class F>
    F* Get(const char* name) const {
        return reinterpret_cast<F*>(GetProcAddress(module_, name));
    }

private:
    // Must stay declared before error_: members are initialised in declaration order, and
    // GetLastError has to run right after LoadLibraryA.
    HMODULE module_;
    DWORD error_;
};

TEST(SupportLibrary, LoadsWithItsPartnerAndExportsItsFunctions) {
    mfptest::TempRoot root;
    InstallPartner(root, "dv47k916.dll");  // found without regard to case
    Library lib;
    ASSERT_NE(lib.module(), nullptr) << "error " << lib.error();
    for (const char* name : {"MonoCompress", "Rotation90_32", "GlobalMemSize_32", "IsMetricCountry_32",
                             "thk_ThunkData32"})
        EXPECT_NE(GetProcAddress(lib.module(), name), nullptr) << name;
    const auto* thunk = lib.Get<THUNK_DATA32>("thk_ThunkData32");
    ASSERT_NE(thunk, nullptr);
    EXPECT_EQ(thunk->connected, 1u);
}

TEST(SupportLibrary, RefusesToLoadWithoutItsPartner) {
    mfptest::TempRoot root;
    Library lib;
    EXPECT_EQ(lib.module(), nullptr);
    EXPECT_EQ(lib.error(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));

    // A plain dlopen runs the same entry; the platform reports its refusal.
    void* handle = dlopen((mfptest::BinDir() / "libDV47K932.so").c_str(), RTLD_NOW);
    // Unlike LoadLibraryA, dlopen still hands out a handle when the entry refuses, so the refusal
    // has to be asked for separately.
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_TRUE(plat::ModuleAttachFailed(handle));
    dlclose(handle);

    // A partner elsewhere than in the system directory does not count.
    InstallPartner(root);
    std::filesystem::rename(root.c() / "windows" / "system32" / "DV47K916.DLL", root.c() / "windows" / "DV47K916.DLL");
    Library again;
    EXPECT_EQ(again.module(), nullptr);
}

TEST(SupportLibrary, MonoCompressIsThePrinterEncoderWithAtOffset8) {
    mfptest::TempRoot root;
    InstallPartner(root);
    Library lib;
    ASSERT_NE(lib.module(), nullptr);
    auto* compress = lib.Get<decltype(MonoCompress)>("MonoCompress");
    ASSERT_NE(compress, nullptr);

    const auto page = printer::testing::HalftonePage(64, 96, 3);
    // One encoder serves all three blocks, because block doubles as the continuation argument: 0
    // starts the image, 1 and 2 go on from the state kept by the call before.
    printer::JbigEncoder reference;
    for (std::uint32_t block = 0; block < 3; ++block) {
        Bytes ours(1 << 16), expected(1 << 16);
        const std::uint8_t* rows = page.Row(32 * block);
        // a7 is not used: any value gives the same result.
        const LONG n = compress(rows, ours.data(), 32 * 64, 1 << 16, 64, block, 0xDEADBEEF);
        const std::int32_t m = reference.Encode(rows, expected.data(), 32 * 64, 1 << 16, 64, block, 0, 0, 8);
        ASSERT_GT(n, 0);
        ASSERT_EQ(n, m);
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + n, expected.begin()));
        // Only the block that starts the image carries the marker; its seventh byte is the AT
        // offset, 8.
        if (block == 0) {
            EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 8), (Bytes{0xFF, 0x06, 0, 0, 0, 0, 8, 0}));
        }
    }
    // Its answers are the encoder's: too small a buffer, and a refusal.
    Bytes out(4);
    // Four bytes cannot hold even the 8-byte marker, so the negated size needed is below -4.
    EXPECT_LT(compress(page.Row(0), out.data(), 32 * 64, 4, 64, 0, 0), -4);
    // 6 bytes per line is not a multiple of 4, which is refused outright instead of answered with
    // a size.
    EXPECT_EQ(compress(page.Row(0), out.data(), 32 * 64, 4, 6, 0, 0), printer::kJbigRefused);
}

TEST(SupportLibrary, Rotation90IsRotateBand) {
    mfptest::TempRoot root;
    InstallPartner(root);
    Library lib;
    ASSERT_NE(lib.module(), nullptr);
    auto* rotate = lib.Get<decltype(Rotation90_32)>("Rotation90_32");
    ASSERT_NE(rotate, nullptr);
    const auto band = printer::testing::NoisePage(8, 21, 5);
    for (LONG direction : {1, -1}) {
        // Four byte columns turn into 32 lines of 4 bytes, 128 of these 512 bytes. The filled rest
        // makes a stray write by just one of the two functions show up in the comparison.
        Bytes ours(16 * 8 * 4, 0x5A), expected(16 * 8 * 4, 0x5A);
        // Direction 1 starts at the first byte of the last row (20 of 0 to 20), direction -1 at
        // the last of the 4 turned bytes in the first row.
        const std::uint8_t* source = direction == 1 ? band.Row(20) : band.Row(0) + 3;
        const LONG elapsed = rotate(source, ours.data(), 8, 4, 21, 4, direction);
        printer::RotateBand(source, expected.data(), 8, 4, 21, 4, direction);
        EXPECT_EQ(ours, expected);
        EXPECT_GE(elapsed, 0);
        // The result varies from run to run, so only its form is checked: 0 or 100 passes, 50 does
        // not.
        EXPECT_EQ(elapsed % 100, 0);
    }
}

TEST(SupportLibrary, SystemQueries) {
    mfptest::TempRoot root;
    InstallPartner(root);
    Library lib;
    ASSERT_NE(lib.module(), nullptr);
    auto* memory = lib.Get<decltype(GlobalMemSize_32)>("GlobalMemSize_32");
    auto* metric = lib.Get<decltype(IsMetricCountry_32)>("IsMetricCountry_32");
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(metric, nullptr);

    // Set after the library has loaded, so the value must be read at the call, not at load time.
    ASSERT_TRUE(plat::SetRootSetting("memory.total", "268435456"));
    EXPECT_EQ(memory(), 268435456u);

    // The codes sit on both sides of each change in the answer: 2 and 3, 49 and 50, 59 and 60, 499
    // and 500, 599 and 600.
    const struct {
        const char* country;
        LONG metric;
    } cases[] = {{"1", 0},   {"2", 0},   {"3", 1},   {"49", 1},  {"50", 0},  {"59", 0},
                 {"60", 1},  {"499", 1}, {"500", 0}, {"599", 0}, {"600", 1}, {"886", 1},
                 {"44", 1},  {"x1", 0}};  // the last cannot be read: not metric
    for (const auto& c : cases) {
        ASSERT_TRUE(plat::SetRootSetting("country", c.country));
        EXPECT_EQ(metric(), c.metric) << "country " << c.country;
    }
}

}  // namespace
