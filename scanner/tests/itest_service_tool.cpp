// rt552c-services, the program the run command calls, against the
// simulated device: it prints the flash information and display information.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>

#include "service_harness.h"

namespace {

using namespace rt552ctest;

// The program's standard output and exit status.
std::pair<std::string, int> RunProgram(const std::string& program) {
    std::string output;
    FILE* pipe = popen(program.c_str(), "r");
    if (!pipe) return {"", -1};
    char chunk[256];
    while (std::fgets(chunk, sizeof(chunk), pipe)) output += chunk;
    int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ServiceTool, PrintsTheFlashAndDisplayInformation) {
    mfptest::TempRoot root;
    SimulatedDevice device;
    auto [output, status] = RunProgram((mfptest::BinDir() / "rt552c-services").string());
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("flash: features 0x1F (phone book present), read size 32768, write size 32888"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("display: 10 application entries of 9 bytes"), std::string::npos) << output;
}

TEST(ServiceTool, FailsWithoutADevice) {
    mfptest::TempRoot root;
    auto [output, status] = RunProgram((mfptest::BinDir() / "rt552c-services").string() + " 2>/dev/null");
    EXPECT_EQ(status, 1);
}

}  // namespace
