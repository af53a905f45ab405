// Security descriptors are recorded but not enforced: every object of a root
// is open to every process of the root.
#include <cstring>

#include "win/error.h"
#include "win/sync.h"

namespace {

constexpr WORD kDaclPresent = 0x0004;
constexpr WORD kDaclDefaulted = 0x0008;

// Callers may allocate SECURITY_DESCRIPTOR_MIN_LENGTH bytes for a descriptor.
static_assert(sizeof(SECURITY_DESCRIPTOR) <= SECURITY_DESCRIPTOR_MIN_LENGTH);

}  // namespace

extern "C" {

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
    if (descriptor == nullptr || revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    std::memset(sd, 0, sizeof *sd);
    sd->Revision = static_cast<BYTE>(revision);
    return TRUE;
}

BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                      BOOL daclDefaulted) {
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (sd == nullptr || sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    sd->Control &= static_cast<WORD>(~(kDaclPresent | kDaclDefaulted));
    if (daclPresent) {
        sd->Control |= kDaclPresent;
        if (daclDefaulted) sd->Control |= kDaclDefaulted;
        sd->Dacl = dacl;
    } else {
        sd->Dacl = nullptr;
    }
    return TRUE;
}

}
