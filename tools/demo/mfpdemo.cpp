// mfpdemo: finds the scanner at \\.\usbscan<N> (default 0), asks its USB
// device descriptor and sends it TEST UNIT READY, as the scanner driver's
// device link does; prints what came back. Exit status 0 when the device is
// ready, 1 when it answered otherwise or a call failed, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/usbscan.h"

namespace {

// Call it directly after the failing call, before another one can change the last error. The
// returned 1 serves as main's exit status.
int Fail(const char* what) {
    std::fprintf(stderr, "mfpdemo: %s failed (error %u)\n", what, static_cast<unsigned>(GetLastError()));
    return 1;
}

// Closes the device however the job ends.
struct DeviceHandle {
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null, so that is the value the
    // destructor tests for.
    HANDLE h;
    ~DeviceHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int number = 0;
    // Digits only, so a sign is refused before atoi sees it. The empty string needs its own test:
    // strspn and strlen are both 0 for it and would count as a match.
    if (argc > 2 || (argc == 2 && (std::strlen(argv[1]) == 0 || std::strspn(argv[1], "0123456789") != std::strlen(argv[1])))) {
        std::fprintf(stderr, "usage: mfpdemo [device number 0-126]\n");
        return 2;
    }
    if (argc == 2) number = std::atoi(argv[1]);
    if (number > 126) {
        std::fprintf(stderr, "usage: mfpdemo [device number 0-126]\n");
        return 2;
    }
    std::string name = "\\\\.\\usbscan" + std::to_string(number);

    DeviceHandle device{CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr)};
    if (device.h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "mfpdemo: no device at %s (error %u)\n", name.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return 1;
    }
    std::printf("device %s\n", name.c_str());

    DEVICE_DESCRIPTOR descriptor{};
    DWORD returned = 0;
    if (!DeviceIoControl(device.h, IOCTL_GET_DEVICE_DESCRIPTOR, nullptr, 0, &descriptor, sizeof descriptor, &returned,
                         nullptr))
        return Fail("asking the device descriptor");
    // A short answer would leave the remaining fields at their initial zeros, which would then be
    // printed as if the device had sent them.
    if (returned != sizeof descriptor) {
        std::fprintf(stderr, "mfpdemo: the device descriptor came back with %u bytes, not %u\n",
                     static_cast<unsigned>(returned), static_cast<unsigned>(sizeof descriptor));
        return 1;
    }
    std::printf("vendor id 0x%04X\nproduct id 0x%04X\nrelease 0x%04X\n", descriptor.usVendorId,
                descriptor.usProductId, descriptor.usBcdDevice);

    // The operation code of TEST UNIT READY is 0, so a block of zeros is the complete command.
    const BYTE testUnitReady[10] = {};
    DWORD written = 0;
    if (!WriteFile(device.h, testUnitReady, sizeof testUnitReady, &written, nullptr))
        return Fail("writing TEST UNIT READY");
    if (written != sizeof testUnitReady) {
        std::fprintf(stderr, "mfpdemo: the device took %u of the 10 command bytes\n", static_cast<unsigned>(written));
        return 1;
    }
    // Starts at a non-zero value, so that a byte never filled in cannot pass for ready. The read
    // must follow the command, whose outcome it fetches.
    BYTE status = 0xFF;
    DWORD got = 0;
    if (!ReadFile(device.h, &status, 1, &got, nullptr)) return Fail("reading the status byte");
    if (got != 1) {
        std::fprintf(stderr, "mfpdemo: no status byte came back\n");
        return 1;
    }
    std::printf("TEST UNIT READY status 0x%02X (%s)\n", status,
                status == 0 ? "ready" : status == 2 ? "check condition" : "device error");
    // Check condition (2) and the other non-zero values all end as exit status 1; the printed line
    // tells them apart.
    return status == 0 ? 0 : 1;
}
