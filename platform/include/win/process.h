// Programs and their command lines.
#pragma once

#include <string>

namespace plat {

// The command line behind the program's name, as Windows hands it to
// WinMain: the arguments joined by single blanks.
inline std::string CommandLineTail(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace plat
