// velto-install-root: sets up the current root (PLATFORM_ROOT) as the
// product's installer would, from the built files beside this program.
// Prints the installed program's path.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "install_root.h"

int main() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "velto-install-root: cannot find its own folder\n");
        return 1;
    }
    const std::string failure = veltoinstall::InstallIntoRoot(veltoinstall::TypicalMachine(self.parent_path()));
    if (!failure.empty()) {
        std::fprintf(stderr, "velto-install-root: %s\n", failure.c_str());
        return 1;
    }
    std::printf("%s\n", veltoinstall::InstalledProgram().c_str());
    return 0;
}
