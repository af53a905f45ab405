// mfpprintcheck: runs the simulated printer's check and decode on a printer
// stream file.
//
//   mfpprintcheck <stream file> [folder for the decoded pages]
//
// Prints what the printer read (one line for the job, one per page); with a
// folder, writes each decoded page there as a PBM file. Exit status 0 for a
// stream that keeps every rule, 1 for a broken one (the line names the byte
// offset and the rule), 2 when the file cannot be read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "print_stream_check.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mfpprintcheck <stream file> [folder for the decoded pages]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mfpprintcheck: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    mfpsim::print::CheckOptions options;
    if (argc == 3) {
        options.pbmFolder = argv[2];
        std::error_code ec;
        std::filesystem::create_directories(options.pbmFolder, ec);
    }
    const auto job = mfpsim::print::CheckJob(bytes, options);
    std::fputs(mfpsim::print::Describe(job).c_str(), stdout);
    return job.error ? 1 : 0;
}
