/*
 * Runs SetupCopyOEMInfA on real files in a temporary root and looks at which oemN.inf files
 * result. Each test writes its sources to c/drv with Write and Inf, makes the call with Windows
 * paths, then checks c/windows/inf on the host side. Covered are the choice of number, reuse of an
 * identical copy, failures, and calls from several threads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "temp_root.h"
#include "win/error.h"
#include "win/setup.h"

namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, because a stream opens no file in a missing folder. The stream
// is a temporary, so the file is closed and complete on return.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Inf(const std::string& body) { return "[Version]\r\nSignature=\"$Windows NT$\"\r\n" + body; }

TEST(SetupCopyOEMInf, CopiesAsTheLowestFreeOemNumberAndReusesAnIdenticalFile) {
    mfptest::TempRoot root;
    const fs::path inf = root.c() / "windows" / "inf";
    // With 0 and 2 taken, 1 is the lowest free number. The upper case name must count as taken
    // too, and both bodies differ from printer.inf so that neither passes for an identical copy.
    Write(inf / "OEM0.INF", Inf("; another vendor\r\n"));
    Write(inf / "oem2.inf", Inf("; a third\r\n"));
    Write(root.c() / "drv" / "printer.inf", Inf("[SourceDisksFiles]\r\nfile.dll=1\r\n"));

    char dest[MAX_PATH] = {};
    DWORD required = 0;
    LPSTR component = nullptr;
    ASSERT_TRUE(SetupCopyOEMInfA("c:\\drv\\printer.inf", nullptr, SPOST_PATH, 0, dest, sizeof dest, &required,
                                 &component));
    EXPECT_STREQ(dest, "C:\\WINDOWS\\inf\\oem1.inf");
    // The size includes the terminating null: 23 characters and one more make 24.
    EXPECT_EQ(required, sizeof "C:\\WINDOWS\\inf\\oem1.inf");
    EXPECT_STREQ(component, "oem1.inf");
    EXPECT_EQ(Read(inf / "oem1.inf"), Read(root.c() / "drv" / "printer.inf"));

    // The same file again: the copy already there is the result.
    ASSERT_TRUE(SetupCopyOEMInfA("c:\\drv\\printer.inf", nullptr, SPOST_PATH, 0, dest, sizeof dest, nullptr, nullptr));
    EXPECT_STREQ(dest, "C:\\WINDOWS\\inf\\oem1.inf");
    // With SP_COPY_NOOVERWRITE the identical file is an error rather than the result.
    EXPECT_FALSE(SetupCopyOEMInfA("c:\\drv\\printer.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, nullptr, 0,
                                  nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    // Now 0, 1 and 2 are taken and the content is new, so the next number is 3. The four files
    // counted below show that the repeated calls added none.
    Write(root.c() / "drv" / "scanner.inf", Inf("; scanner\r\n"));
    ASSERT_TRUE(SetupCopyOEMInfA("c:\\drv\\scanner.inf", nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(fs::exists(inf / "oem3.inf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(inf), fs::directory_iterator()), 4);
}

TEST(SetupCopyOEMInf, FailuresCopyNothing) {
    mfptest::TempRoot root;
    const fs::path inf = root.c() / "windows" / "inf";
    Write(root.c() / "drv" / "good.inf", Inf(""));
    Write(root.c() / "drv" / "notes.txt", "[Strings]\r\nA=b\r\n");
    Write(root.c() / "drv" / "old.inf", "[Version]\r\nSignature=$Win 3.1$\r\n");
    // One row for each way to fail. A folder counts as a file not found, notes.txt has no Version
    // section, old.inf has another signature, and a buffer of 10 is too small for the 24 bytes of
    // the result.
    struct Case {
        const char* source;
        DWORD style;
        DWORD size;
        LONG error;
    } cases[] = {
        {"c:\\drv\\missing.inf", 0, MAX_PATH, ERROR_FILE_NOT_FOUND},
        {"c:\\drv", 0, MAX_PATH, ERROR_FILE_NOT_FOUND},
        {"c:\\drv\\notes.txt", 0, MAX_PATH, ERROR_WRONG_INF_STYLE},
        {"c:\\drv\\old.inf", 0, MAX_PATH, ERROR_WRONG_INF_STYLE},
        {"c:\\drv\\good.inf", 0x1, MAX_PATH, ERROR_INVALID_FLAGS},
        {"c:\\drv\\good.inf", 0, 10, ERROR_INSUFFICIENT_BUFFER},
        {"", 0, MAX_PATH, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        char dest[MAX_PATH] = {};
        DWORD required = 0;
        EXPECT_FALSE(SetupCopyOEMInfA(c.source, nullptr, SPOST_PATH, c.style, dest, c.size, &required, nullptr))
            << c.source;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.source;
        if (c.error == ERROR_INSUFFICIENT_BUFFER) {
            // The needed size is reported on this failure too, for the name the copy would have
            // had.
            EXPECT_EQ(required, sizeof "C:\\WINDOWS\\inf\\oem0.inf");
        }
    }
    // A failed call may create the folder but may leave no file in it, even when only the result
    // buffer was at fault.
    EXPECT_TRUE(!fs::exists(inf) || fs::is_empty(inf));
}

TEST(SetupCopyOEMInf, InstallsAtTheSameTimeGetNumbersOfTheirOwn) {
    mfptest::TempRoot root;
    constexpr int kCount = 6;
    for (int i = 0; i < kCount; ++i) {
        // Each source needs content of its own: identical files would share one copy and one
        // number.
        std::string comment = ";";
        comment += std::to_string(i);
        Write(root.c() / "drv" / (std::to_string(i) + ".inf"), Inf(comment));
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kCount; ++i)
        threads.emplace_back([i] {
            // The number is captured by value, as the loop variable moves on while the thread
            // runs.
            const std::string source = "c:\\drv\\" + std::to_string(i) + ".inf";
            EXPECT_TRUE(SetupCopyOEMInfA(source.c_str(), nullptr, SPOST_PATH, 0, nullptr, 0, nullptr, nullptr));
        });
    for (auto& t : threads) t.join();
    // Six sources and oem0 to oem5 all present mean that no two threads took the same number and
    // none was skipped.
    for (int i = 0; i < kCount; ++i) EXPECT_TRUE(fs::exists(root.c() / "windows" / "inf" / ("oem" + std::to_string(i) + ".inf")));
}

}  // namespace
