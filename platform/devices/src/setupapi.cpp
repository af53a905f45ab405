// Device-setup calls over the root's dev folder: a device information set is
// a snapshot of the hid<N> endpoints present when it was made.
#include "win/setupapi.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "win/error.h"
#include "core/kernel_object.h"
#include "win/testing/device_peer.h"
#include "win/hid.h"
#include "win/root.h"

namespace {

namespace fs = std::filesystem;

// One snapshot. A path's position in the vector is its member index, which callers carry around in
// Reserved, so the vector must not change once the set is in the map.
struct InterfaceSet {
    GUID interfaceClass{};
    std::vector<std::string> paths;  // "\\.\hid<N>"
};

// Guards both the map and the handle counter below.
std::mutex setsMutex;
std::map<HDEVINFO, InterfaceSet> sets;
// Handles are plain counter values, not pointers. A destroyed set's value is not handed out again
// by the next call, so a stale handle fails its lookup instead of reaching a newer set.
std::uintptr_t nextSet = 0x5E700000u;

// The number of an endpoint file named "hid<N>" (N without leading zeros,
// at most 999), or -1.
int HidNumber(const std::string& name) {
    // The size limit leaves one to three digits after "hid", which also keeps the sum below from
    // overflowing.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "hid") != 0) return -1;
    // "hid0" passes but "hid07" does not, so each number has one spelling and the name can be
    // rebuilt from the number alone.
    if (name[3] == '0' && name.size() > 4) return -1;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

std::vector<std::string> PresentHidPaths() {
    std::vector<int> numbers;
    if (plat::test::DevicePeer* peer = plat::CurrentDevicePeer()) {
        // An in-process device stands in for the dev folder.
        for (const std::string& name : peer->Endpoints())
            if (int n = HidNumber(name); n >= 0) numbers.push_back(n);
    } else {
        std::error_code ec;
        // A missing or unreadable folder ends the loop without throwing; the result is then a
        // short or empty list, not an error.
        for (fs::directory_iterator it(plat::Root() / "dev", ec), end; !ec && it != end; it.increment(ec)) {
            // Kept apart from ec, which the loop condition tests: an entry whose type cannot be
            // read is skipped without ending the scan.
            std::error_code typeError;
            if (!it->is_socket(typeError)) continue;
            int n = HidNumber(it->path().filename().string());
            if (n >= 0) numbers.push_back(n);
        }
    }
    // Directory order is unspecified, and sorting by number puts hid2 before hid10, where sorting
    // by text would not.
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> paths;
    for (int n : numbers) paths.push_back("\\\\.\\hid" + std::to_string(n));
    return paths;
}

GUID HidClass() {
    GUID g{};
    HidD_GetHidGuid(&g);
    return g;
}

// The set's member, or null with the last error set. Called under setsMutex.
const std::string* Member(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data) {
    // The returned pointer leads into the map, so it may be used only while the caller still holds
    // the lock.
    auto it = sets.find(set);
    if (it == sets.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Reserved comes back from the caller and may hold anything, so it is checked against this
    // set's size before it is used as an index.
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved >= it->second.paths.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &it->second.paths[data->Reserved];
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags) {
    (void)enumerator;
    (void)parent;
    // A null class passes only with DIGCF_ALLCLASSES, and the test of that flag further down
    // short-circuits before *classGuid is read.
    if (!classGuid && (flags & DIGCF_ALLCLASSES) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    InterfaceSet set;
    const GUID hid = HidClass();
    if (classGuid) set.interfaceClass = *classGuid;
    // Any other class still gets a valid handle, but to an empty set whose enumeration ends at
    // once.
    if ((flags & DIGCF_ALLCLASSES) != 0 || *classGuid == hid) {
        set.interfaceClass = hid;
        set.paths = PresentHidPaths();
    }
    // Taken only after the folder scan, so slow file work does not hold up calls on other sets.
    std::lock_guard lock(setsMutex);
    auto handle = reinterpret_cast<HDEVINFO>(nextSet++);
    sets.emplace(handle, std::move(set));
    return handle;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set) {
    std::lock_guard lock(setsMutex);
    if (sets.erase(set) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* interfaceClassGuid,
                                        DWORD memberIndex, PSP_DEVICE_INTERFACE_DATA interfaceData) {
    (void)device;
    std::lock_guard lock(setsMutex);
    auto it = sets.find(set);
    if (it == sets.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!interfaceClassGuid || !interfaceData || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A different class and an index past the end give the same answer, so a caller counting up
    // from 0 stops on ERROR_NO_MORE_ITEMS in both cases.
    if (!(*interfaceClassGuid == it->second.interfaceClass) || memberIndex >= it->second.paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    interfaceData->InterfaceClassGuid = it->second.interfaceClass;
    interfaceData->Flags = SPINT_ACTIVE;
    // This index is what Member later uses to find the path again.
    interfaceData->Reserved = memberIndex;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                             PDWORD requiredSize, PSP_DEVINFO_DATA device) {
    (void)device;
    std::lock_guard lock(setsMutex);
    const std::string* path = Member(set, interfaceData);
    if (!path) return FALSE;
    constexpr DWORD fixed = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    // The header part, the path and its terminating null. With DevicePath at offset 4, "\\.\hid3"
    // has 8 characters and needs 4 + 8 + 1 = 13 bytes.
    const DWORD needed = static_cast<DWORD>(fixed + path->size() + 1);
    // Written before the buffer is judged, so a first call with a null detail learns the size to
    // allocate for the second.
    if (requiredSize) *requiredSize = needed;
    if (!detail || detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Read only after the size test, which shows that the buffer reaches as far as this field.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path->c_str(), path->size() + 1);
    return TRUE;
}
}
