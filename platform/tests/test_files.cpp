/*
 * Runs the Win32-style file calls against a temporary folder tree and checks them from both sides:
 * the return value and last error a Windows caller would see, and the names and bytes left on the
 * host disk. Each test builds its own TempRoot first, so c:\temp\x is served from the temp folder
 * under root.c(). Put and Get work on host paths and skip the calls under test, while Open and
 * WriteText go through them. GetLastError has to be read before another call can change it, so the
 * checks follow the call closely.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/kernel_object.h"
#include "temp_root.h"
#include "win/error.h"
#include "win/files.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// are on disk before the next line runs. An existing file is emptied first. A failed open is not
// reported here.
void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A file that cannot be opened yields the same empty string as an empty file, so tests about
// absence ask fs::exists instead.
std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Shares both reading and writing, so a second handle on the same file is not turned away by the
// share mode. The attributes count only when the call creates the file.
HANDLE Open(const char* name, DWORD access, DWORD disposition, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, attributes, nullptr);
}

// A short write counts as failure, not just a false return. Nothing runs after WriteFile, so its
// last error is still there for the caller to check.
bool WriteText(HANDLE h, const std::string& text) {
    DWORD put = 0;
    return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
}

// One row holds the state before the call and the three things expected after it: whether a handle
// came back, the last error, and the file's content.
struct DispositionCase {
    DWORD disposition;
    bool existed;
    bool opens;
    // Compared for successful opens too: CREATE_ALWAYS and OPEN_ALWAYS on an existing file return
    // a handle and still report ERROR_ALREADY_EXISTS.
    DWORD error;
    const char* contentAfter;  // null: no file
};

// Runs five dispositions, each with and without the file in place. For CREATE_ALWAYS on an
// existing file, "old" is written first, the open succeeds with ERROR_ALREADY_EXISTS, and the file
// ends up with no bytes.
TEST(Files, DispositionsCreateOpenAndTruncateAsWindowsDoes) {
    mfptest::TempRoot root;
    const DispositionCase cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    fs::path file = root.c() / "temp/case.dat";
    for (const DispositionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " existed " << c.existed);
        // Makes the rows independent of each other; removing a file that is not there is no error.
        fs::remove(file);
        if (c.existed) Put(file, "old");
        // A value no row expects, so a successful open must really set the last error to
        // ERROR_SUCCESS and not just leave the old one alone.
        SetLastError(12345);
        HANDLE h = Open("C:\\TEMP\\case.dat", GENERIC_READ | GENERIC_WRITE, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        // Read before CloseHandle, which could change the last error.
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (c.contentAfter == nullptr) {
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(Get(file), c.contentAfter);
        }
    }
    // The last row leaves case.dat behind, so a count of one shows that no row left another file
    // in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.c() / "temp"), fs::directory_iterator{}), 1);
}

// Checks that a missing last name, a missing folder, a protected file and a bad argument each give
// their own error, and that no refused open touches the file.
TEST(Files, OpenRefusalsNameTheirCause) {
    mfptest::TempRoot root;
    struct Refusal {
        const char* name;
        DWORD access, disposition, error;
    };
    fs::create_directories(root.c() / "temp/folder");
    Put(root.c() / "temp/locked.txt", "keep");
    // Without the owner's write bit the file shows up as read-only through the calls under test,
    // which the attribute check further down confirms.
    fs::permissions(root.c() / "temp/locked.txt", fs::perms::owner_read | fs::perms::group_read);
    // Truncating needs write access, so TRUNCATE_EXISTING with GENERIC_READ is a bad argument, and
    // 9 lies outside the valid dispositions 1 to 5. Both rows name the locked file, so the
    // argument error has to win over ERROR_ACCESS_DENIED.
    const Refusal refusals[] = {
        {"c:\\temp\\missing.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"c:\\temp\\no dir\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"c:\\temp\\no dir\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"c:\\temp\\folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"c:\\temp\\locked.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"c:\\temp\\locked.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"c:\\temp\\locked.txt", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"c:\\temp\\locked.txt", GENERIC_READ, 9, ERROR_INVALID_PARAMETER},
        {"q:\\x.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(Open(r.name, r.access, r.disposition), INVALID_HANDLE_VALUE) << r.name;
        EXPECT_EQ(GetLastError(), r.error) << r.name << " " << r.disposition;
    }
    // CREATE_ALWAYS and TRUNCATE_EXISTING would have emptied the file, so the refusal must come
    // before any truncation.
    EXPECT_EQ(Get(root.c() / "temp/locked.txt"), "keep");
    HANDLE reader = Open("c:\\temp\\locked.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileAttributesA("c:\\temp\\locked.txt"), FILE_ATTRIBUTE_READONLY);
    CloseHandle(reader);

    // A read-only file made by CreateFileA is still written through its handle.
    HANDLE made = Open("c:\\temp\\ro.txt", GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteText(made, "data"));
    CloseHandle(made);
    // The attribute asked for at creation holds for later callers, though it did not limit the
    // handle that created the file.
    EXPECT_EQ(GetFileAttributesA("c:\\temp\\ro.txt"), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Get(root.c() / "temp/ro.txt"), "data");
}

// Follows one file position through writes, reads and moves, then checks that a handle's access
// rights limit what it can do.
TEST(Files, ReadWriteSeekAndSizeOnOneHandle) {
    mfptest::TempRoot root;
    HANDLE h = Open("c:\\temp\\rw.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WriteText(h, "hello world"));
    EXPECT_TRUE(FlushFileBuffers(h));
    // Starts nonzero so the check proves that GetFileSize stores the high half even when it is 0.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);

    // The write left the position at 11, the end of the file, so it must go back before there is
    // anything to read.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16] = {};
    DWORD got = 0;
    // Asks for 16 bytes at offset 6 of an 11-byte file; the 5 bytes that remain are a success, not
    // an error.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "world");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));  // at the end: success, nothing
    EXPECT_EQ(got, 0u);

    // Counts back from the end: 11 - 5 = 6. The next move is relative to that: 6 - 2 = 4.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 4u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u);  // a refused move leaves the position

    // A 64-bit position through the high part; the result's low half may be 0xFFFFFFFF.
    LONG farHigh = 1;
    // High part 1 and low part 0x40000000 make offset 0x140000000, which is 5 GiB. The low half
    // comes back as the result and the high half through the pointer.
    EXPECT_EQ(SetFilePointer(h, 0x40000000, &farHigh, FILE_BEGIN), 0x40000000u);
    EXPECT_EQ(farHigh, 1);
    farHigh = 0;
    // With a high part given, the low part is taken as unsigned, so -1 means offset 0xFFFFFFFF and
    // not one byte before the start. That result has the same bits as INVALID_SET_FILE_POINTER,
    // and only NO_ERROR tells the caller that the move worked.
    EXPECT_EQ(SetFilePointer(h, -1, &farHigh, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(farHigh, 0);
    EXPECT_EQ(GetFileSize(h, nullptr), 11u);  // moving alone does not grow the file
    CloseHandle(h);

    HANDLE readOnly = Open("c:\\temp\\rw.bin", GENERIC_READ, OPEN_EXISTING);
    EXPECT_FALSE(WriteText(readOnly, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Flushing needs write access, so it fails on a handle opened just for reading.
    EXPECT_FALSE(FlushFileBuffers(readOnly));
    CloseHandle(readOnly);
    HANDLE writeOnly = Open("c:\\temp\\rw.bin", GENERIC_WRITE, OPEN_EXISTING);
    EXPECT_FALSE(ReadFile(writeOnly, buffer, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(writeOnly);
    // Neither the far moves nor the refused calls changed the stored bytes.
    EXPECT_EQ(Get(root.c() / "temp/rw.bin"), "hello world");
}

// Simulates a full disk through a root setting and checks that both families of write calls fail,
// that free space reads as zero, and that writing resumes once the setting is cleared.
TEST(Files, DiskFullSettingRefusesWritesWithoutWriting) {
    mfptest::TempRoot root;
    HANDLE h = Open("c:\\temp\\full.txt", GENERIC_WRITE, CREATE_NEW);
    ASSERT_TRUE(WriteText(h, "kept"));
    // Set while the handle is already open, so the setting has to be consulted at write time and
    // not just when a file is opened.
    ASSERT_TRUE(plat::SetRootSetting("disk.full", "1"));
    // Starts at 99 so the check proves that a failed write stores 0 in the count.
    DWORD put = 99;
    EXPECT_FALSE(WriteFile(h, "lost", 4, &put, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(put, 0u);
    // Creating a file still works on the full disk; it is the write that fails.
    HFILE legacy = _lcreat("c:\\temp\\legacy.txt", 0);
    ASSERT_NE(legacy, HFILE_ERROR);
    EXPECT_EQ(_hwrite(legacy, "lost", 4), HFILE_ERROR);
    _lclose(legacy);
    // The free count starts at 1, so the zero checked below must have been stored by the call.
    DWORD spc = 0, bps = 0, freeClusters = 1, total = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeClusters, &total));
    EXPECT_EQ(freeClusters, 0u);
    EXPECT_EQ(Get(root.c() / "temp/full.txt"), "kept");

    ASSERT_TRUE(plat::SetRootSetting("disk.full", ""));
    // The text lands right after "kept", so the refused write neither moved the position nor
    // spoiled the handle.
    EXPECT_TRUE(WriteText(h, "+more"));
    CloseHandle(h);
    EXPECT_EQ(Get(root.c() / "temp/full.txt"), "kept+more");
}

// The per-file fault knobs: a refused create, a full disk at the Nth write
// and a read error at the Nth read, each on the files the name prefix picks.
TEST(Files, FaultKnobsFailTheNthCallOfTheFilesTheyName) {
    mfptest::TempRoot root;
    // Given in capitals while the files are named pl12.tmp and pl13.tmp, so the prefix is matched
    // without regard to case, and against the file name rather than the whole path.
    ASSERT_TRUE(plat::SetRootSetting("disk.fault.name", "PL"));
    ASSERT_TRUE(plat::SetRootSetting("disk.refuse.create", "1"));
    EXPECT_EQ(_lcreat("c:\\temp\\pl12.tmp", 0), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The refusal comes before anything reaches the disk.
    EXPECT_FALSE(fs::exists(root.c() / "temp/pl12.tmp"));
    HFILE other = _lcreat("c:\\temp\\other.tmp", 0);
    EXPECT_NE(other, HFILE_ERROR);
    _lclose(other);
    // Must be cleared before pl13.tmp is created, since that name has the same prefix.
    ASSERT_TRUE(plat::SetRootSetting("disk.refuse.create", ""));

    // Reads and writes are counted apart: the third write and the second read fail, although the
    // reads come after four writes on the same handle.
    ASSERT_TRUE(plat::SetRootSetting("disk.full.at.write", "3"));
    ASSERT_TRUE(plat::SetRootSetting("disk.read.error.at", "2"));
    HFILE f = _lcreat("c:\\temp\\pl13.tmp", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_hwrite(f, "ab", 2), 2);
    EXPECT_EQ(_hwrite(f, "cd", 2), 2);
    EXPECT_EQ(_hwrite(f, "ef", 2), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(_hwrite(f, "gh", 2), 2);  // only the third write fails
    // The three good writes left the position at 6, so the reads have to start again from 0.
    EXPECT_EQ(_llseek(f, 0, FILE_BEGIN), 0);
    char got[8] = {};
    EXPECT_EQ(_hread(f, got, 2), 2);
    // The first read took "ab". This one fails with the position still at 2, which is why the next
    // one returns "cd".
    EXPECT_EQ(_hread(f, got, 2), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
    EXPECT_EQ(_lread(f, got, 2), 2u);
    EXPECT_EQ(std::string(got, 2), "cd");  // the failed read took nothing
    _lclose(f);
    // The refused "ef" leaves no gap: "gh" follows "cd" directly.
    EXPECT_EQ(Get(root.c() / "temp/pl13.tmp"), "abcdgh");

    // Files the prefix does not name are untouched; each handle counts anew.
    HFILE g = _lcreat("c:\\temp\\notpl.tmp", 0);
    // Four writes go past the count of three that would fail on a file the prefix names.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(_hwrite(g, "x", 1), 1);
    _lclose(g);
    HFILE h = _lopen("c:\\temp\\pl13.tmp", OF_READ);
    EXPECT_EQ(_hread(h, got, 1), 1);
    // A second handle on pl13.tmp fails at its own second read, though the earlier handle had
    // already used up its fault.
    EXPECT_EQ(_hread(h, got, 1), HFILE_ERROR);
    _lclose(h);
    for (const char* knob : {"disk.fault.name", "disk.full.at.write", "disk.read.error.at"})
        ASSERT_TRUE(plat::SetRootSetting(knob, ""));
}

// Checks the free space figures without a setting, then with one, and then the path argument.
TEST(Files, FreeSpaceComesFromTheSettingOrTheDisk) {
    mfptest::TempRoot root;
    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpaceA("c:\\", &spc, &bps, &freeClusters, &total));
    // Just the product is fixed, so how the 4096-byte cluster is split into sectors stays open.
    EXPECT_EQ(spc * bps, 4096u);
    EXPECT_GE(total, freeClusters);
    // 10 << 20 is 10485760 bytes, which is 2560 clusters of 4096 bytes.
    ASSERT_TRUE(plat::SetRootSetting("disk.free", std::to_string(10 << 20)));
    ASSERT_TRUE(GetDiskFreeSpaceA("c:\\temp\\", &spc, &bps, &freeClusters, &total));
    // Widened before multiplying so that the product is not cut to 32 bits.
    EXPECT_EQ(static_cast<unsigned long long>(spc) * bps * freeClusters, 10ull << 20);
    // The path and the unwanted outputs may be null; a null path means the current drive.
    EXPECT_TRUE(GetDiskFreeSpaceA(nullptr, nullptr, nullptr, &freeClusters, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceA("c:\\missing\\", &spc, &bps, &freeClusters, &total));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A stream standing in for a device endpoint, to see the calls arrive.
class ScriptedStream : public plat::StreamObject {
public:
    // Hands out at most three bytes and keeps no position, so each read starts at "dev" again.
    bool Read(void* buffer, DWORD count, DWORD* got) override {
        *got = count < 3 ? count : 3;
        std::memcpy(buffer, "dev", *got);
        return true;
    }
    // Drops the data and keeps a running total of bytes, reporting the whole count as written.
    bool Write(const void*, DWORD count, DWORD* put) override {
        writes += count;
        *put = count;
        return true;
    }
    // Records the code and the input before checking the output size, so a refused call leaves its
    // trace as well. A reply needs room for two bytes.
    bool IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        lastCode = code;
        lastIn.assign(static_cast<const char*>(in), inSize);
        if (outSize < 2) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        std::memcpy(out, "ok", 2);
        *returned = 2;
        return true;
    }
    DWORD writes = 0, lastCode = 0;
    std::string lastIn;
};

// Shows that the handle calls reach whatever object was inserted, and that the error depends on
// what kind of object is behind the handle.
TEST(Files, HandleCallsDispatchToTheStreamBehindTheHandle) {
    mfptest::TempRoot root;
    // The test keeps its own reference so it can look at what the stream recorded after passing it
    // to the handle table.
    auto stream = std::make_shared<ScriptedStream>();
    HANDLE h = plat::InsertHandle(stream);
    char out[8] = {};
    DWORD n = 0;
    ASSERT_TRUE(DeviceIoControl(h, 0x220000, const_cast<char*>("in"), 2, out, sizeof out, &n, nullptr));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(stream->lastCode, 0x220000u);
    EXPECT_EQ(stream->lastIn, "in");
    // One byte of room is less than the two the stream needs, and the error it sets must come
    // through unchanged.
    EXPECT_FALSE(DeviceIoControl(h, 1, nullptr, 0, out, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(ReadFile(h, out, sizeof out, &n, nullptr));
    EXPECT_EQ(std::string(out, n), "dev");
    ASSERT_TRUE(WriteFile(h, "abcd", 4, &n, nullptr));
    EXPECT_EQ(stream->writes, 4u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);  // streams do not seek
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    CloseHandle(h);

    // No endpoint answers in a fresh root; the endpoint's error comes back.
    EXPECT_EQ(Open("\\\\.\\usbscan0", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // Just a nonzero error is required, so the exact code is left open.
    EXPECT_NE(GetLastError(), 0u);

    // Handles of other kinds, closed ones and files answer as Windows does.
    struct NotAStream : plat::KernelObject {};
    HANDLE other = plat::InsertHandle(std::make_shared<NotAStream>());
    EXPECT_FALSE(ReadFile(other, out, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(other);
    // Both h and other are closed by now, so even a reused handle value has nothing open behind
    // it.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE file = Open("c:\\temp\\f", GENERIC_WRITE, CREATE_NEW);
    // A file is a valid handle that takes no control codes, so the error is ERROR_INVALID_FUNCTION
    // and not ERROR_INVALID_HANDLE.
    EXPECT_FALSE(DeviceIoControl(file, 0x220000, nullptr, 0, out, sizeof out, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(file);
}

// Takes one folder and one file from creation to removal. The order matters: the folder must hold
// the file for the not-empty check, and the file must be gone before the folder can be removed.
TEST(Files, FolderAndNameOperationsReportWindowsErrors) {
    mfptest::TempRoot root;
    ASSERT_TRUE(CreateDirectoryA("C:\\Temp\\Sub", nullptr));
    EXPECT_FALSE(CreateDirectoryA("c:\\temp\\SUB", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last folder of a path is created; a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryA("c:\\temp\\a\\b", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("c:\\temp\\sub"), FILE_ATTRIBUTE_DIRECTORY);

    // The host path uses the exact spelling "Sub" given at creation, because host names are case
    // sensitive while the calls under test are not.
    Put(root.c() / "temp/Sub/File.txt", "x");
    EXPECT_EQ(GetFileAttributesA("c:\\temp\\sub\\file.TXT"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("c:\\temp\\sub\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // When the folder itself is missing the error is about the path, even though the file name is
    // missing too.
    EXPECT_EQ(GetFileAttributesA("c:\\temp\\none\\none"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    EXPECT_FALSE(RemoveDirectoryA("c:\\temp\\sub"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // Each remove call refuses the other kind: a file here gives ERROR_DIRECTORY, and a folder
    // given to DeleteFileA gives ERROR_ACCESS_DENIED.
    EXPECT_FALSE(RemoveDirectoryA("c:\\temp\\sub\\file.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(DeleteFileA("c:\\temp\\sub"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    fs::permissions(root.c() / "temp/Sub/File.txt", fs::perms::owner_read);
    EXPECT_FALSE(DeleteFileA("c:\\temp\\sub\\file.txt"));  // read-only files stay
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Write permission has to come back before the delete can succeed.
    fs::permissions(root.c() / "temp/Sub/File.txt", fs::perms::owner_all);
    EXPECT_TRUE(DeleteFileA("c:\\temp\\sub\\file.txt"));
    EXPECT_FALSE(DeleteFileA("c:\\temp\\sub\\file.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA("c:\\temp\\gone\\file.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(RemoveDirectoryA("c:\\temp\\sub"));
    // A missing last name counts as a missing file, even for a folder call.
    EXPECT_FALSE(RemoveDirectoryA("c:\\temp\\sub"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Plain moves must never overwrite: a taken target leaves both files as they were, and a free one
// takes the exact spelling asked for.
TEST(Files, MoveRenamesWithoutReplacing) {
    mfptest::TempRoot root;
    plat::Root();  // makes the root's folders
    Put(root.c() / "temp/a.txt", "A");
    Put(root.c() / "temp/b.txt", "B");
    EXPECT_FALSE(MoveFileA("c:\\temp\\A.TXT", "c:\\temp\\B.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Get(root.c() / "temp/a.txt"), "A");
    EXPECT_EQ(Get(root.c() / "temp/b.txt"), "B");

    ASSERT_TRUE(MoveFileA("c:\\temp\\a.txt", "c:\\temp\\C.txt"));
    EXPECT_EQ(Get(root.c() / "temp/C.txt"), "A");
    EXPECT_FALSE(fs::exists(root.c() / "temp/a.txt"));
    // The new name matches the source itself when case is ignored, so this must not be refused as
    // an existing target.
    ASSERT_TRUE(MoveFileA("c:\\temp\\c.txt", "c:\\temp\\c.TXT"));  // only the letter case changes
    EXPECT_TRUE(fs::exists(root.c() / "temp/c.TXT"));
    EXPECT_FALSE(fs::exists(root.c() / "temp/C.txt"));

    ASSERT_TRUE(CreateDirectoryA("c:\\temp\\dir", nullptr));
    ASSERT_TRUE(MoveFileA("c:\\temp\\dir", "c:\\temp\\Dir2"));
    EXPECT_TRUE(fs::is_directory(root.c() / "temp/Dir2"));

    EXPECT_FALSE(MoveFileA("c:\\temp\\none.txt", "c:\\temp\\x.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The source exists, so ERROR_PATH_NOT_FOUND can only come from the target's folder.
    EXPECT_FALSE(MoveFileA("c:\\temp\\b.txt", "c:\\nowhere\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Get(root.c() / "temp/b.txt"), "B");
}

// Covers replacing through names in another letter case, moving to a free name, and the two
// refusals: no flag, or a folder as the target.
TEST(Files, MoveExMatchesNamesWithoutCaseAndMovesWhenNothingIsInTheWay) {
    mfptest::TempRoot root;
    plat::Root();
    Put(root.c() / "temp/new.ini", "new");
    Put(root.c() / "temp/old.ini", "old");
    ASSERT_TRUE(MoveFileExA("c:\\temp\\NEW.ini", "c:\\temp\\Old.INI", MOVEFILE_REPLACE_EXISTING));
    // The target was named Old.INI, yet the content is found under old.ini: the replaced file
    // keeps its spelling on disk.
    EXPECT_EQ(Get(root.c() / "temp/old.ini"), "new");
    EXPECT_FALSE(fs::exists(root.c() / "temp/new.ini"));

    Put(root.c() / "temp/a.txt", "A");
    ASSERT_TRUE(MoveFileExA("c:\\temp\\a.txt", "c:\\temp\\b.txt", MOVEFILE_REPLACE_EXISTING));  // no target yet
    EXPECT_EQ(Get(root.c() / "temp/b.txt"), "A");
    EXPECT_FALSE(MoveFileExA("c:\\temp\\b.txt", "c:\\temp\\old.ini", 0));  // without the flag: refused
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(CreateDirectoryA("c:\\temp\\dir", nullptr));
    EXPECT_FALSE(MoveFileExA("c:\\temp\\b.txt", "c:\\temp\\dir", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Get(root.c() / "temp/b.txt"), "A");
}

// A rename cannot cross file systems, so this move has to copy and then delete the source. It
// needs a second file system to mean anything.
TEST(Files, MoveCarriesAFileToAnotherDrive) {
    mfptest::TempRoot root;
    plat::Root();  // makes the root's folders
    // The name of the temporary root goes into the folder name to keep it apart from those of
    // other runs.
    fs::path other = fs::path("/dev/shm") / ("move-" + root.path().filename().string());
    struct stat a{}, b{};
    // With equal device numbers the move would be a plain rename and would not reach the copy
    // path, so the test is skipped. The stat calls come first because they fill in the numbers
    // compared at the end.
    if (::stat("/dev/shm", &b) != 0 || ::stat(root.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    fs::create_directories(other);
    Put(root.c() / "tmp.htm", "<html></html>");
    // Drive Z: followed by an absolute host path reaches a folder outside the root.
    std::string target = "Z:" + other.string() + "/page.doc";
    ASSERT_TRUE(MoveFileA("c:\\tmp.htm", target.c_str()));
    EXPECT_EQ(Get(other / "page.doc"), "<html></html>");
    EXPECT_FALSE(fs::exists(root.c() / "tmp.htm"));
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator{}), 1);  // no temporary left

    // An existing target on the other drive is not replaced, and the source stays.
    Put(root.c() / "tmp.htm", "new");
    EXPECT_FALSE(MoveFileA("c:\\tmp.htm", target.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Get(root.c() / "tmp.htm"), "new");
    EXPECT_EQ(Get(other / "page.doc"), "<html></html>");
    // This folder lies outside the temporary root, so the test removes it itself.
    fs::remove_all(other);
}

// First checks the flags and the kinds of target one by one, then checks with a second thread that
// replacing is a single step.
TEST(Files, MoveExReplacesAnExistingFileInOneStep) {
    mfptest::TempRoot root;
    plat::Root();  // makes the root's folders
    const fs::path temp = root.c() / "temp";
    fs::create_directories(temp / "dir");
    struct Case {
        const char* what;
        const char* target;
        DWORD flags;
        bool moved;
        DWORD error;
    };
    // The table's error matters just for refused rows. The first target, OLD.txt, matches old.txt
    // without regard to case, and each refused row must leave source, targets and folder as they
    // were.
    for (const Case& c : {Case{"a file is replaced", "c:\\temp\\OLD.txt", MOVEFILE_REPLACE_EXISTING, true, 0},
                          Case{"with write-through", "c:\\temp\\old.txt",
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true, 0},
                          Case{"without the flag nothing is replaced", "c:\\temp\\old.txt", 0, false,
                               ERROR_ALREADY_EXISTS},
                          Case{"a folder does not give way", "c:\\temp\\dir", MOVEFILE_REPLACE_EXISTING, false,
                               ERROR_ACCESS_DENIED},
                          Case{"nor does a read-only file", "c:\\temp\\ro.txt", MOVEFILE_REPLACE_EXISTING, false,
                               ERROR_ACCESS_DENIED},
                          Case{"a flag it does not know", "c:\\temp\\old.txt", MOVEFILE_REPLACE_EXISTING | 0x4,
                               false, ERROR_INVALID_PARAMETER},
                          Case{"a missing folder", "c:\\temp\\none\\old.txt", MOVEFILE_REPLACE_EXISTING, false,
                               ERROR_PATH_NOT_FOUND}}) {
        // Sets the files up afresh for each row, because a successful move uses up new.txt and
        // changes old.txt.
        Put(temp / "new.txt", "new");
        Put(temp / "old.txt", "old");
        // The read-only file from the previous row could not be opened for writing, so it is
        // removed first; that depends on the folder's permissions, not the file's.
        fs::remove(temp / "ro.txt");
        Put(temp / "ro.txt", "ro");
        fs::permissions(temp / "ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        SetLastError(0);
        EXPECT_EQ(MoveFileExA("c:\\temp\\new.txt", c.target, c.flags) != 0, c.moved) << c.what;
        if (c.moved) {
            EXPECT_EQ(Get(temp / "old.txt"), "new") << c.what;
            EXPECT_FALSE(fs::exists(temp / "new.txt")) << c.what;
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
            EXPECT_EQ(Get(temp / "new.txt"), "new") << c.what;
            EXPECT_EQ(Get(temp / "old.txt"), "old") << c.what;
            EXPECT_EQ(Get(temp / "ro.txt"), "ro") << c.what;
            EXPECT_TRUE(fs::is_directory(temp / "dir")) << c.what;
        }
    }
    fs::permissions(temp / "ro.txt", fs::perms::owner_write, fs::perm_options::add);

    // A reader looking all the while never finds the name missing.
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    // Must exist before the reader starts, or its first look would count as a missing name.
    Put(temp / "book.epf", "0");
    // Looks with stat on the host, outside the calls under test, so deleting the old file before
    // renaming the new one would show up as a gap.
    std::thread reader([&] {
        while (!done) {
            struct stat st{};
            if (::stat((temp / "book.epf").c_str(), &st) != 0) ++missing;
        }
    });
    // Three hundred replacements give the reader many chances to hit a gap; the last one leaves
    // "300" in the file.
    for (int i = 1; i <= 300; ++i) {
        Put(temp / "book.tmp", std::to_string(i));
        ASSERT_TRUE(MoveFileExA("c:\\temp\\book.tmp", "c:\\temp\\book.epf", MOVEFILE_REPLACE_EXISTING));
    }
    // Set before the join, since the reader loops until it sees this.
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(Get(temp / "book.epf"), "300");
}

// The same move is tried twice with only MOVEFILE_COPY_ALLOWED added: the first try must fail and
// leave the old target, and the second must replace it and remove the source.
TEST(Files, MoveExToAnotherDriveOnlyWhenCopyIsAllowed) {
    mfptest::TempRoot root;
    plat::Root();  // makes the root's folders
    fs::path other = fs::path("/dev/shm") / ("movex-" + root.path().filename().string());
    struct stat a{}, b{};
    if (::stat("/dev/shm", &b) != 0 || ::stat(root.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    fs::create_directories(other);
    Put(root.c() / "tmp.htm", "new");
    Put(other / "page.doc", "old");
    const std::string target = "Z:" + other.string() + "/page.doc";
    EXPECT_FALSE(MoveFileExA("c:\\tmp.htm", target.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_EQ(Get(other / "page.doc"), "old");
    ASSERT_TRUE(MoveFileExA("c:\\tmp.htm", target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(Get(other / "page.doc"), "new");
    EXPECT_FALSE(fs::exists(root.c() / "tmp.htm"));
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator{}), 1);  // no temporary left
    fs::remove_all(other);
}

// Runs the older calls over a single file. Failure is HFILE_ERROR, and the counts come back as the
// result and not through a pointer.
TEST(Files, SixteenBitFileFunctionsShareTheHandles) {
    mfptest::TempRoot root;
    char name[] = "c:\\temp\\pl1.tmp";
    // The handle serves both writing and reading, as the calls below rely on.
    HFILE f = _lcreat(name, 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_hwrite(f, "0123456789", 10), 10);
    EXPECT_EQ(_lwrite(f, "AB", 2), 2u);
    // The file now holds the 12 bytes "0123456789AB", so three bytes from offset 4 are "456".
    EXPECT_EQ(_llseek(f, 4, FILE_BEGIN), 4);
    char buffer[8] = {};
    EXPECT_EQ(_hread(f, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "456");
    // 12 - 2 = 10, which leaves two bytes for a read that asks for eight.
    EXPECT_EQ(_llseek(f, -2, FILE_END), 10);
    EXPECT_EQ(_lread(f, buffer, 8), 2u);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);

    HFILE again = _lcreat(name, 0);  // emptied
    EXPECT_EQ(_hread(again, buffer, 8), 0);
    _lclose(again);
    EXPECT_EQ(_lopen("c:\\temp\\none.tmp", OF_READ), HFILE_ERROR);
    HFILE reader = _lopen(name, OF_READ);
    ASSERT_NE(reader, HFILE_ERROR);
    EXPECT_EQ(_hwrite(reader, "x", 1), HFILE_ERROR);
    _lclose(reader);
}

}  // namespace
