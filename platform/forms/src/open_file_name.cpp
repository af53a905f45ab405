/*
 * Turns an OPENFILENAMEW request into a FileDialogCall with code page strings, lets the current
 * file dialog service answer it, and writes the chosen path back as UTF-16 with its offsets. The
 * caller's buffers are written only after the checks have passed, so a FALSE return leaves them as
 * they were.
 */
#include "forms/commdlg.h"

#include <algorithm>
#include <string>

#include "forms/dialogs.h"
#include "win/codepage.h"
#include "win/files.h"

namespace {

std::u16string Wide(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// "BMP File\0*.BMP\0\0" -> "BMP File|*.BMP".
std::string Filter(LPCWSTR pairs) {
    std::string out;
    if (pairs == nullptr) return out;
    // Each step passes one string and its terminator; the empty string at the end stops the loop.
    // In the example above p moves from 0 to 9 and then to 15, where it finds the closing zero.
    for (LPCWSTR p = pairs; *p != 0; p += std::char_traits<char16_t>::length(p) + 1) {
        if (!out.empty()) out += '|';
        out += plat::WideToAnsi(p);
    }
    return out;
}

}  // namespace

extern "C" BOOL WINAPI GetOpenFileNameW(OPENFILENAMEW* request) {
    if (request == nullptr || request->lpstrFile == nullptr || request->nMaxFile == 0) return FALSE;
    plat::forms::FileDialogCall call;
    call.kind = plat::forms::FileDialogCall::Kind::Open;
    call.owner = request->hwndOwner;
    call.title = plat::WideToAnsi(Wide(request->lpstrTitle));
    call.folder = plat::WideToAnsi(Wide(request->lpstrInitialDir));
    call.fileName = plat::WideToAnsi(Wide(request->lpstrFile));
    call.filter = Filter(request->lpstrFilter);
    call.defaultExt = plat::WideToAnsi(Wide(request->lpstrDefExt));
    call.flags = request->Flags;
    const std::optional<std::string> chosen = plat::forms::ShowFileDialog(call);
    if (!chosen || chosen->empty()) return FALSE;
    const std::u16string path = plat::AnsiToWide(*chosen);
    // The terminator needs room too: a buffer of 260 takes a path of 259 units.
    if (path.size() + 1 > request->nMaxFile) return FALSE;
    if ((request->Flags & OFN_FILEMUSTEXIST) != 0 && GetFileAttributesA(chosen->c_str()) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    std::copy(path.begin(), path.end(), request->lpstrFile);
    request->lpstrFile[path.size()] = 0;
    const size_t slash = path.find_last_of(u"\\/");
    const size_t name = slash == std::u16string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of(u'.');
    request->nFileOffset = static_cast<WORD>(name);
    // A dot counts only inside the name. "C:\x\pic.bmp" gives offsets 5 and 9; "C:\a.b\file" has
    // its dot at 4, before the name at 7, so the extension offset is the length, 11.
    request->nFileExtension = static_cast<WORD>(dot != std::u16string::npos && dot > name ? dot + 1 : path.size());
    if (request->lpstrFileTitle != nullptr && request->nMaxFileTitle > 0) {
        // Unlike the path, a title that is too long is cut to fit.
        const std::u16string title = path.substr(name, request->nMaxFileTitle - 1);
        std::copy(title.begin(), title.end(), request->lpstrFileTitle);
        request->lpstrFileTitle[title.size()] = 0;
    }
    return TRUE;
}
