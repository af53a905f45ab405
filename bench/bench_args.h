// The command line of a benchmark program: --small (a small input, as the CI
// smoke run asks for) is the program's own, every other argument goes to
// Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace bench {

// Initializes Google Benchmark with the arguments but --small; true when
// --small was given.
inline bool InitializeWithSmallFlag(int argc, char** argv) {
    bool small = false;
    static std::vector<char*> args;  // Google Benchmark may keep the array
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) small = true;
        else args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    return small;
}

}  // namespace bench
