// The scanner's identification data: the 96 bytes INQUIRY returns. The
// defaults describe a flatbed scanner with a sheet feeder; tests change any
// byte through the device state, "mfpsim ctl inquiry set" from outside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mfpsim::scanner {

inline constexpr std::uint8_t kOpInquiry = 0x12;
inline constexpr std::size_t kInquiryLength = 96;
using InquiryData = std::array<std::uint8_t, kInquiryLength>;

// Vendor "VANTRO", product "RT552C", revision "1.00"; 600 dpi optics with
// 1200 x 600 dpi resolutions; a maximum area of 2550 x 4200 (1/300 inch);
// a sheet feeder; pixel alignments 8, 1, 1, 8, 8, 2.
InquiryData DefaultInquiry();

// Device state part (DeviceState::Part<ScannerIdentity>()).
struct ScannerIdentity {
    InquiryData inquiry = DefaultInquiry();
};

}  // namespace mfpsim::scanner
