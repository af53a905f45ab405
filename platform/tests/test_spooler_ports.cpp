// The service's file ports: one open file per job, written by Write and
// straight from a spool file, and a file removed or replaced while the job
// prints made again at its path with the rest of the job.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "spooler_service/spooler_ports.h"
#include "temp_root.h"
#include "win/error.h"

namespace {

using plat::spool::OpenBuiltinPort;
using plat::spool::Port;

// A file that cannot be opened also gives an empty string, so a comparison with "" does not tell a
// missing file from an empty one.
std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Checks the reported count on each call: the full size after success, 0 after failure. Callers
// need to test only the result.
BOOL Write(Port& port, const std::string& bytes) {
    DWORD taken = 0;
    const BOOL ok = port.Write(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), &taken);
    EXPECT_EQ(taken, ok ? bytes.size() : 0u);
    return ok;
}

// A spool file holding `bytes`, open for reading.
class SpoolFile {
public:
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes it, so
    // the bytes are in the file before it is opened for reading.
    SpoolFile(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~SpoolFile() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

class FilePort : public ::testing::Test {
protected:
    mfptest::TempRoot root_;
    // The host path of the port name "c:\\out.prn". It is built from root_, which must therefore
    // stay declared before it.
    std::filesystem::path out_ = root_.c() / "out.prn";
};

TEST_F(FilePort, EachJobStartsTheFileAfreshAndGetsItsBytesInOrder) {
    // Longer than either job's output, so a file that was not truncated would show a leftover
    // tail.
    std::ofstream(out_) << "an earlier job, longer than this one";
    auto port = OpenBuiltinPort("c:\\out.prn");
    ASSERT_NE(port, nullptr);
    DWORD taken = 0;
    EXPECT_FALSE(port->Write(reinterpret_cast<const BYTE*>("x"), 1, &taken));  // no document yet
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    ASSERT_TRUE(port->StartDoc("Printer", 1, "doc"));
    EXPECT_EQ(Contents(out_), "");
    SpoolFile spool(root_.c() / "spool.bin", "0123456789");
    EXPECT_TRUE(Write(*port, "head:"));
    // Offset 2 and length 5 of "0123456789" select "23456". The writes on both sides show that the
    // copy shares the port's output position.
    const auto copied = port->WriteFromFile(spool.fd(), 2, 5, &taken);
    ASSERT_TRUE(copied.has_value());
    EXPECT_TRUE(*copied);
    EXPECT_EQ(taken, 5u);
    EXPECT_TRUE(Write(*port, ":tail"));
    EXPECT_TRUE(port->EndDoc());
    EXPECT_EQ(Contents(out_), "head:23456:tail");

    // The same port object takes a second job. Its 6 bytes replace the 15 of the first instead of
    // following them.
    ASSERT_TRUE(port->StartDoc("Printer", 2, "doc"));
    EXPECT_TRUE(Write(*port, "second"));
    EXPECT_TRUE(port->EndDoc());
    EXPECT_EQ(Contents(out_), "second");
}

TEST_F(FilePort, AFileRemovedOrReplacedWhileTheJobPrintsIsMadeAgainWithTheRest) {
    auto port = OpenBuiltinPort("c:\\out.prn");
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->StartDoc("Printer", 1, "doc"));
    EXPECT_TRUE(Write(*port, "lost with the file;"));
    std::filesystem::remove(out_);
    EXPECT_TRUE(Write(*port, "after removal;"));
    // What was written before the removal went with the old file; the new one starts with the
    // first write after it.
    EXPECT_EQ(Contents(out_), "after removal;");

    // Replaced by another file: the rest goes on behind what that one holds.
    const auto other = root_.c() / "other.prn";
    std::ofstream(other) << "someone else's;";
    std::filesystem::rename(other, out_);
    SpoolFile spool(root_.c() / "spool.bin", "from the spool file");
    DWORD taken = 0;
    // 19 is the whole length of "from the spool file".
    const auto copied = port->WriteFromFile(spool.fd(), 0, 19, &taken);
    ASSERT_TRUE(copied.has_value());
    EXPECT_TRUE(*copied);
    EXPECT_TRUE(port->EndDoc());
    EXPECT_EQ(Contents(out_), "someone else's;from the spool file");
}

TEST_F(FilePort, ASourceThatCannotBeCopiedInTheKernelIsLeftToTheCaller) {
    auto port = OpenBuiltinPort("c:\\out.prn");
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->StartDoc("Printer", 1, "doc"));
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipe[1], "abc", 3), 3);
    // Starts non-zero, so the check for 0 below proves that the call sets it.
    DWORD taken = 7;
    // An empty optional is not a failed write: it tells the caller to pass the bytes through Write
    // instead, as the test then does within the same document.
    EXPECT_FALSE(port->WriteFromFile(pipe[0], 0, 3, &taken).has_value());
    EXPECT_EQ(taken, 0u);
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_TRUE(Write(*port, "abc"));
    EXPECT_TRUE(port->EndDoc());
    EXPECT_EQ(Contents(out_), "abc");
}

TEST_F(FilePort, TheFilePortMakesANewFilePerJobInTheTemporaryFolder) {
    auto port = OpenBuiltinPort("FILE:");
    ASSERT_NE(port, nullptr);
    // One-digit job numbers, because the check below takes a single character of the file name:
    // "job7.prn" gives "7" and so "job 7".
    for (DWORD job : {7u, 8u}) {
        ASSERT_TRUE(port->StartDoc("Printer", job, "doc"));
        EXPECT_TRUE(Write(*port, "job " + std::to_string(job)));
        EXPECT_TRUE(port->EndDoc());
    }
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.c())) {
        const auto name = entry.path().filename().string();
        if (name == "job7.prn" || name == "job8.prn") {
            ++found;
            EXPECT_EQ(Contents(entry.path()), "job " + name.substr(3, 1));
        }
    }
    // Both files must exist at the end: the second job neither reused nor removed the first one's.
    EXPECT_EQ(found, 2u);
}

}  // namespace
