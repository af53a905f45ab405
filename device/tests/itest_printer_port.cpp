// The printer port of the mfpsim program, written through the platform's
// device endpoint: a job that does not end is refused beyond the port's limit
// (--print-limit) and the port takes the next job; under the limit it is held
// whole until its end; a real job of 300 pages is checked and decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "host.h"
#include "print_jobs.h"
#include "mfpsim_ctl.h"
#include "programs.h"
#include "temp_root.h"

namespace {

using mfpsimtest::Bytes;
using mfpsimtest::Host;
using mfpsimtest::Server;

constexpr std::size_t kRawBytes = 30u << 20;
constexpr std::size_t kHostPiece = 128u << 10;  // the host writes in pieces of 128 KiB

using mfpsimtest::Ctl;

// Raw bytes that hold no part of a job (as a firmware block before one).
Bytes RawBlock(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i % 251);
    return b;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PrinterPortProcess, AJobWithoutAnEndIsRefusedBeyondTheLimitAndThePortTakesTheNext) {
    mfptest::TempRoot root;
    const Bytes job = mfpsimtest::MakePrintJob(1);
    ASSERT_FALSE(job.empty());
    Server server({"--print-limit", "1048576"});
    ASSERT_TRUE(server.Ready()) << server.Errors();
    Host port("usbprint0");
    ASSERT_TRUE(port.Open());

    const auto refused = port.Write(RawBlock(kRawBytes));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(refused.count, 1048576u);  // every piece up to the limit, not the one beyond
    const std::string line = "job refused: " + std::to_string(1048576 + kHostPiece) +
                             " bytes without a job end (more than the port's limit of 1048576 bytes)";
    EXPECT_EQ(Ctl({"printed"}), line + "\n");
    EXPECT_NE(Ctl({"log"}).find(" note printer job: " + line), std::string::npos);

    // The same handle goes on with the next job, which is checked and decoded.
    const auto next = port.Write(job);
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.count, job.size());
    const auto printed = Lines(Ctl({"printed"}));
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], line);
    EXPECT_NE(printed[1].find("job: 1 page(s)"), std::string::npos) << printed[1];
    EXPECT_NE(printed[1].find("firmware block 0 bytes, complete"), std::string::npos) << printed[1];
    EXPECT_TRUE(std::filesystem::exists(root.path() / "printed" / "job1-page1.pbm"));
}

TEST(PrinterPortProcess, UnderTheLimitAJobIsHeldWholeUntilItsEnd) {
    mfptest::TempRoot root;
    const Bytes job = mfpsimtest::MakePrintJob(1);
    ASSERT_FALSE(job.empty());
    Server server({"--print-limit", "67108864"});
    ASSERT_TRUE(server.Ready()) << server.Errors();
    Host port("usbprint0");
    const auto held = port.Write(RawBlock(kRawBytes));
    EXPECT_TRUE(held.ok);
    EXPECT_EQ(held.count, kRawBytes);
    EXPECT_EQ(Ctl({"printed"}), "no print jobs\n");
    // The job that follows ends it: the 30 MB before its prologue are its raw block.
    EXPECT_TRUE(port.Write(job).ok);
    const auto printed = Lines(Ctl({"printed"}));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_NE(printed[0].find("job: 1 page(s)"), std::string::npos) << printed[0];
    EXPECT_NE(printed[0].find("firmware block " + std::to_string(kRawBytes) + " bytes, complete"), std::string::npos)
        << printed[0];
}

TEST(PrinterPortProcess, ARealJobOfThreeHundredPagesIsDecodedPageByPage) {
    mfptest::TempRoot root;
    const Bytes job = mfpsimtest::MakePrintJob(300);
    ASSERT_FALSE(job.empty());
    Server server;
    ASSERT_TRUE(server.Ready()) << server.Errors();
    const auto written = Host("usbprint0").Write(job);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.count, job.size());
    const auto printed = Lines(Ctl({"printed"}));
    ASSERT_EQ(printed.size(), 301u);
    EXPECT_NE(printed[0].find("job: 300 page(s)"), std::string::npos) << printed[0];
    EXPECT_NE(printed[0].find(", complete"), std::string::npos) << printed[0];
    EXPECT_EQ(printed[0].find("broken"), std::string::npos) << printed[0];
    for (int page = 1; page <= 300; ++page) {
        const std::string& line = printed[static_cast<std::size_t>(page)];
        const std::string number = "page " + std::to_string(page) + ": number " + std::to_string(page) + ",";
        EXPECT_EQ(line.rfind(number, 0), 0u) << line;
        // The dots the driver counted are the black pixels the printer decoded.
        const auto dots = line.find(", dots "), black = line.find(", decoded black ");
        ASSERT_NE(dots, std::string::npos) << line;
        ASSERT_NE(black, std::string::npos) << line;
        const auto count = line.substr(dots + 7, line.find(',', dots + 7) - dots - 7);
        EXPECT_NE(count, "0") << line;
        EXPECT_EQ(line.substr(black + 16, count.size() + 1), count + ",") << line;
        EXPECT_TRUE(std::filesystem::exists(root.path() / "printed" / ("job1-page" + std::to_string(page) + ".pbm")))
            << page;
    }
}

}  // namespace

namespace {

// The printer's status over both interfaces: scripted replies first (exact
// bytes, a failed read), then the model's; the interface running a job
// keeps the other one's writes at 0 bytes; the power off fails status reads
// and shows in the parallel port's query; the vendor set command ends the job.
TEST(PrinterPortProcess, StatusRepliesOwnershipPowerAndTheVendorSetCommand) {
    mfptest::TempRoot root;
    const Bytes job = mfpsimtest::MakePrintJob(2);
    ASSERT_FALSE(job.empty());
    Server server({"--lpt", "1"});
    ASSERT_TRUE(server.Ready()) << server.Errors();
    Host usb("usbprint0"), lpt("lpt1");
    ASSERT_TRUE(usb.Open() && lpt.Open());
    const Bytes get{0, 0, 0};
    Ctl({"printer", "reply", "7F", "40", "83"});
    Ctl({"printer", "reply", "fail"});
    EXPECT_EQ(usb.Control(0x22003C, get, 64).data, (Bytes{0x7F, 0x40, 0x83}));
    EXPECT_FALSE(lpt.Read(64).ok);
    EXPECT_EQ(usb.Control(0x22003C, get, 64).data, (Bytes{0x7F, 64, 131, 116, 128, 0}));

    // Half of a job on USB: the parallel port's writes take nothing.
    const std::size_t half = job.size() / 2;
    EXPECT_EQ(usb.Write(Bytes(job.begin(), job.begin() + static_cast<std::ptrdiff_t>(half))).count, half);
    const auto other = lpt.Write(job);
    EXPECT_TRUE(other.ok);
    EXPECT_EQ(other.count, 0u);
    EXPECT_EQ(lpt.Read(64).data, (Bytes{0x7F, 64, 131, 112, 128, 113, 1, 0, 116, 128, 0}));

    Ctl({"printer", "off"});
    EXPECT_FALSE(usb.Control(0x22003C, get, 64).ok);
    EXPECT_EQ(lpt.Control(0x160004, {}, 2).data, (Bytes{0x10, 0}));
    Ctl({"printer", "on"});
    EXPECT_EQ(lpt.Control(0x160004, {}, 2).data, (Bytes{0, 0}));

    // Request 1 of the vendor set command ends the USB job: page 1 kept, page 2 cut.
    EXPECT_TRUE(usb.Control(0x220038, {1, 0, 0}, 0).ok);
    const auto printed = Lines(Ctl({"printed"}));
    ASSERT_FALSE(printed.empty());
    EXPECT_NE(printed[0].find("cancelled (vendor set command)"), std::string::npos) << printed[0];
    // The parallel port may go on now.
    EXPECT_EQ(lpt.Write(job).count, job.size());
    EXPECT_NE(Ctl({"printed"}).find("job: 2 page(s)"), std::string::npos);
}

}  // namespace
