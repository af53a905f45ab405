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

// Deletes a key with everything below it, as RegDeleteKey does on Windows 9x.
bool DeleteKeyTree(HKEY parent, const std::string& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, subKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        std::string child;
        while (SubkeyAt(key, 0, child) && DeleteKeyTree(key, child)) {
        }
        RegCloseKey(key);
    }
    return RegDeleteKeyA(parent, subKey.c_str()) == ERROR_SUCCESS;
}

}  // namespace

void DriverRemoval::CleanUsbPrintKeys() const {
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsbPrintKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return;
    std::string name;
    for (DWORD i = 0; SubkeyAt(root, i, name); ++i) {
        HKEY device = nullptr;
        const std::string path = std::string(kUsbPrintKey) + "\\" + name;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
        std::string instance;
        for (DWORD j = 0; SubkeyAt(device, j, instance);) {
            // A deleted key moves the ones behind it up: look at the same
            // index again. One that cannot be deleted is passed over.
            if (!NamesDevice(instance) || !DeleteKeyTree(device, instance)) ++j;
        }
        RegCloseKey(device);
    }
    RegCloseKey(root);
}

void DriverRemoval::CleanPrinterClassKeys() const {
    HKEY root = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPrinterClassKey, 0, KEY_READ, &root) != ERROR_SUCCESS) return;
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
        if (!matches || !DeleteKeyTree(HKEY_LOCAL_MACHINE, path)) ++i;
    }
    RegCloseKey(root);
}

}  // namespace kestrune
