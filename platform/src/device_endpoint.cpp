// Placeholder until the device endpoint module lands: no device answers.
#include "kernel_object.h"

namespace plat {

std::shared_ptr<StreamObject> OpenDeviceEndpoint(std::string_view) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

}  // namespace plat
