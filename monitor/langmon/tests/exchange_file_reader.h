// Reads an INI file into sections of keys for comparison (section and key
// names folded to lower case, values as they stand).
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace langmontest {

using IniSections = std::map<std::string, std::map<std::string, std::string>>;

inline std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

inline IniSections ReadIni(const std::filesystem::path& file) {
    IniSections out;
    std::ifstream in(file, std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = Lower(line.substr(1, line.size() - 2));
            out[section];
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            out[section][Lower(line.substr(0, eq))] = line.substr(eq + 1);
        }
    }
    return out;
}

}  // namespace langmontest
