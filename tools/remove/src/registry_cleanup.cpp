// The device's leftover registry keys on Windows 9x.
#include <string>

#include "driver_removal.h"
#include "win/codepage.h"
#include "win/registry.h"

namespace kestrune {

namespace {

constexpr const char* kUsbPrintKey = "Enum\\USBPRINT";
constexpr const char* kPrinterClassKey = "System\\CurrentControlSet\\Services\\Class\\Printer";

bool NamesDevice(const std::string& text) {
    return plat::FoldAnsiCase(text).find(kHardwareIdFragment) != std::string::npos;
}

// The name of the subkey at index, or false when there is none.
bool SubkeyAt(HKEY key, DWORD index, std::string& name) {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegEnumKeyExA(key, index, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    name.assign(buffer, size);
    return true;
}

// Deletes a key with everything below it, as RegDeleteKey does on Windows 9x;
// the result of deleting the key itself.
LONG DeleteKeyTree(HKEY parent, const std::string& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, subKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        std::string child;
        while (SubkeyAt(key, 0, child) && DeleteKeyTree(key, child) == ERROR_SUCCESS) {
        }
        RegCloseKey(key);
    }
    return RegDeleteKeyA(parent, subKey.c_str());
}

LeftInPlace KeptKey(const std::string& path, LONG error) {
    return {"registry key HKEY_LOCAL_MACHINE\\" + path, FailureReason("cannot be deleted", static_cast<DWORD>(error))};
}

}  // namespace

Leftovers DriverRemoval::CleanUsbPrintKeys() const {
    Leftovers left;
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsbPrintKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return left;
    std::string name;
    for (DWORD i = 0; SubkeyAt(root, i, name); ++i) {
        HKEY device = nullptr;
        const std::string path = std::string(kUsbPrintKey) + "\\" + name;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
        std::string instance;
        for (DWORD j = 0; SubkeyAt(device, j, instance);) {
            // A deleted key moves the ones behind it up: look at the same
            // index again. One that cannot be deleted is passed over.
            if (!NamesDevice(instance)) {
                ++j;
            } else if (const LONG error = DeleteKeyTree(device, instance); error != ERROR_SUCCESS) {
                left.push_back(KeptKey(path + "\\" + instance, error));
                ++j;
            }
        }
        RegCloseKey(device);
    }
    RegCloseKey(root);
    return left;
}

Leftovers DriverRemoval::CleanPrinterClassKeys() const {
    Leftovers left;
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrinterClassKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return left;
    std::string name;
    for (DWORD i = 0; SubkeyAt(root, i, name);) {
        const std::string path = std::string(kPrinterClassKey) + "\\" + name;
        bool matches = false;
        HKEY printer = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &printer) == ERROR_SUCCESS) {
            char value[256] = {};
            DWORD size = sizeof value;
            if (RegQueryValueExA(printer, "MatchingDeviceId", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                                 &size) == ERROR_SUCCESS) {
                // The value need not end in a NUL.
                std::string text(value, size < sizeof value ? size : sizeof value);
                matches = NamesDevice(text.substr(0, text.find('\0')));
            }
            RegCloseKey(printer);
        }
        if (!matches) {
            ++i;
        } else if (const LONG error = DeleteKeyTree(HKEY_LOCAL_MACHINE, path); error != ERROR_SUCCESS) {
            left.push_back(KeptKey(path, error));
            ++i;
        }
    }
    RegCloseKey(root);
    return left;
}

}  // namespace kestrune
