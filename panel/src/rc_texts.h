// The display texts of the panel program: rc.ini in the program's folder,
// section [String], key = text id in decimal. Read afresh for every text; a
// missing file or key gives the empty text.
#pragma once

#include <string>

namespace velto {

class RcTexts {
public:
    // programPath: the program file's Windows path ("Z:\...\VELTO").
    explicit RcTexts(const std::string& programPath);

    std::string LoadRcString(int id) const;
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// The folder part of a Windows path, without the final backslash.
std::string FolderOf(const std::string& path);

}  // namespace velto
