/*
 * Turns a batch's sheet files into kept copies by reading each one whole and writing it out again
 * under a numbered name, while the job's own files still exist.
 */
#include "copy_print_standin.h"

#include <vector>

#include "imaging/output_file.h"
#include "scan_to_job.h"
#include "win/root.h"

namespace velto {

void CopyFileKeeper::PrintCopyPages(const CopyPrintRequest& request) {
    // Counted before the folder check, so a batch that keeps nothing still uses up a number.
    ++batch_;
    const std::string folder = plat::RootSetting("velto.copies");
    if (folder.empty() || !MakeFolders(folder)) return;
    for (std::size_t i = 0; i < request.Files.size(); ++i) {
        const std::string& file = request.Files[i];
        const std::size_t dot = file.find_last_of('.');
        const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
        const std::string kept = folder + "\\copy" + std::to_string(request.CopyMode) + "-" + std::to_string(batch_) +
                                 "-" + std::to_string(i + 1) + extension;
        std::vector<BYTE> data;
        if (plat::imaging::ReadWholeFile(file, data)) plat::imaging::WriteWholeFile(kept, data.data(), data.size());
    }
}

}  // namespace velto
