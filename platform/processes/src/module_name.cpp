// GetModuleFileNameA: a module's real location in Windows form.
#include <cstring>

#include "module_list.h"
#include "files/path_resolve.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/paths.h"

extern "C" {

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    // Null asks for the program's own file.
    void* handle = module != nullptr ? static_cast<void*>(module) : plat::ProgramModule();
    auto found = plat::FindModule(handle);
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string name = plat::ToWindowsPath(plat::ModuleFile(*found));
    // One byte is kept back for the terminating zero, which is why a size of 0 had to be refused
    // above.
    size_t fits = plat::FitAnsiBytes(name, size - 1);
    std::memcpy(fileName, name.data(), fits);
    fileName[fits] = '\0';
    if (fits < name.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        // A cut name returns the full buffer size, a complete one its length without the zero.
        // With a size of 10 and a name of 20 bytes, at most 9 bytes are stored and 10 is returned.
        return size;
    }
    return static_cast<DWORD>(fits);
}

}
