/*
 * Looks display texts up in the rc.ini beside the program: the constructor only fixes the path,
 * and each lookup opens the settings anew with the id as key.
 */
#include "rc_texts.h"

#include "destinations/settings_file.h"

namespace velto {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

RcTexts::RcTexts(const std::string& programPath) : fileName_(FolderOf(programPath) + "\\rc.ini") {}

std::string RcTexts::LoadRcString(int id) const {
    return destinations::SettingsFile(fileName_).ReadString("String", std::to_string(id), std::string());
}

}  // namespace velto
