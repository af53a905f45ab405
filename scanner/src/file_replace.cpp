/*
 * Writes the pieces to a temporary file and moves it over the target only once the flush and the
 * close have succeeded.
 */
#include "file_replace.h"

#include "win/files.h"
#include "win/handles.h"

namespace rt552c {

bool ReplaceWholeFile(const std::string& name, std::span<const std::span<const BYTE>> pieces) {
    const std::string temp = name + ".new";
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (const auto& piece : pieces) {
        DWORD put = 0;
        if (piece.empty()) continue;
        ok = WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &put, nullptr) && put == piece.size();
        if (!ok) break;
    }
    ok = ok && FlushFileBuffers(file);
    // CloseHandle stands first so that it runs after a failed write too; the file is opened
    // without sharing, so an open handle would block the move and the delete.
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExA(temp.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

}  // namespace rt552c
