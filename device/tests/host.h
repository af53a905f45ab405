// Test helpers: the host's side of the scanner protocol, through the
// platform's device endpoint, as the scanner driver's link uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/kernel_object.h"

namespace mfpsimtest {

using Bytes = std::vector<std::uint8_t>;

struct Transfer {
    bool ok = false;
    DWORD error = 0;
    DWORD count = 0;  // bytes written, or read
    Bytes data;       // bytes read
};

class Host {
public:
    explicit Host(const std::string& name = "usbscan0");
    bool Open() const { return endpoint_ != nullptr; }
    DWORD OpenError() const { return openError_; }

    Transfer Write(const Bytes& bytes);
    Transfer Read(DWORD count);
    Transfer Control(DWORD code, const Bytes& input, DWORD mostOut);

    // Command block, then the status byte (nothing when reading it failed).
    std::optional<std::uint8_t> Command(const Bytes& block);
    // Command block, data in read as the driver's link does (again and again
    // for what is still due, until a read delivers nothing), status byte.
    struct ReadResult {
        Bytes data;
        std::optional<std::uint8_t> status;
    };
    ReadResult CommandIn(const Bytes& block, DWORD count);
    // Command block, data out, status byte.
    std::optional<std::uint8_t> CommandOut(const Bytes& block, const Bytes& data);
    // REQUEST SENSE: the 22 sense bytes (empty when it failed).
    Bytes RequestSense();

private:
    std::shared_ptr<plat::StreamObject> endpoint_;
    DWORD openError_ = 0;
};

// READ (0x28) and WRITE (0x2A) blocks with a 24-bit length.
Bytes ReadBlock(std::uint8_t dataType, std::uint32_t length, std::uint8_t qualifier = 0);
Bytes WriteBlock(std::uint8_t dataType, std::uint32_t length, std::uint16_t qualifier = 0);
// An image READ (data type 0) with its 32-bit length.
Bytes ImageReadBlock(std::uint32_t length);
inline const Bytes kTestUnitReady = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace mfpsimtest
