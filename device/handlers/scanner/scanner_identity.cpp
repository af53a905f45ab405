// INQUIRY (12 00 00 00 60 00): the scanner's identification data, and the
// control command that shows or changes it.
#include "scanner_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mfpsim/device.h"
#include "mfpsim/handlers.h"
#include "text_util.h"

namespace mfpsim::scanner {
namespace {

// The field is blanked with spaces before the copy, so short text ends padded, and text longer
// than width is cut. No terminating zero is stored: "VANTRO" in 8 bytes is six letters and two
// spaces. The caller must keep offset + width within the 96 bytes.
void PutText(InquiryData& d, std::size_t offset, std::size_t width, const char* text) {
    std::memset(d.data() + offset, ' ', width);
    std::memcpy(d.data() + offset, text, std::min(width, std::strlen(text)));
}

// Stores the high byte first, so 1200 (0x04B0) becomes 04 B0. Writing byte by byte also lets a
// word start at an odd offset, such as 77.
void PutWord(InquiryData& d, std::size_t offset, std::uint16_t value) {
    d[offset] = static_cast<std::uint8_t>(value >> 8);
    d[offset + 1] = static_cast<std::uint8_t>(value);
}

std::string Hex(const InquiryData& d) {
    std::string out;
    char pair[4];
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", d[i]);
        out += pair;
        // A line ends after each 16th byte, so the 96 bytes give six lines and the text ends with
        // a newline.
        out += (i % 16 == 15) ? '\n' : ' ';
    }
    return out;
}

bool InquiryCtl(Device& device, const std::vector<std::string>& args, std::string& out) {
    if (args.empty()) {
        device.WithState([&](DeviceState& s) { out = Hex(s.Part<ScannerIdentity>().inquiry); });
        return true;
    }
    if (args[0] == "reset" && args.size() == 1) {
        device.WithState([](DeviceState& s) { s.Part<ScannerIdentity>().inquiry = DefaultInquiry(); });
        out = "ok";
        return true;
    }
    if (args[0] == "set" && args.size() >= 3) {
        auto offset = ParseNumber(args[1]);
        auto bytes = ParseHexBytes(std::vector<std::string>(args.begin() + 2, args.end()));
        // Both parse results are tested before they are used. The end may equal the length: two
        // bytes at offset 94 fit, three do not.
        if (!offset || !bytes || *offset + bytes->size() > kInquiryLength) {
            out = "inquiry set: offset and bytes must lie within the 96 bytes";
            return false;
        }
        // Only the given bytes change. Nothing is recomputed, so the additional length in byte 4
        // stays unless it is set too.
        device.WithState([&](DeviceState& s) {
            std::memcpy(s.Part<ScannerIdentity>().inquiry.data() + *offset, bytes->data(), bytes->size());
        });
        out = "ok";
        return true;
    }
    out = "usage: inquiry [reset | set <offset> <hex bytes>]";
    return false;
}

}  // namespace

InquiryData DefaultInquiry() {
    // Starts from all zeros, so the bytes not assigned below are returned as 0.
    InquiryData d{};
    d[0] = 0x06;  // peripheral type: scanner
    d[2] = 0x02;
    d[3] = 0x02;
    // Counts the bytes that follow this one: 96 - 5 = 91.
    d[4] = kInquiryLength - 5;  // additional length
    PutText(d, 8, 8, "VANTRO");
    PutText(d, 16, 16, "RT552C");
    PutText(d, 32, 4, "1.00");
    d[36] = 0x21;  // image kinds
    d[37] = 6;     // 600 dpi
    d[38] = 6;     // 600 dpi
    d[39] = 0x20;  // bytes 40-47 hold 16-bit resolutions
    PutWord(d, 40, 1200);
    PutWord(d, 42, 600);
    PutWord(d, 44, 1200);
    PutWord(d, 46, 600);
    d[50] = 0x80;
    d[51] = 0x08;
    d[52] = 0x10;
    // Pixel alignments, bytes 54-59.
    const std::uint8_t alignments[6] = {1, 1, 2, 8, 8, 8};
    std::memcpy(d.data() + 54, alignments, sizeof(alignments));
    d[60] = 1;
    d[61] = 1;
    d[62] = 0x04;  // a sheet feeder
    d[63] = 1;     // halftone patterns
    d[64] = 1;
    PutWord(d, 77, 2550);
    PutWord(d, 79, 4200);
    // At 300 units to the inch, 2550 x 4200 is 8.5 x 14 inches.
    PutWord(d, 81, 2550);  // maximum width, 1/300 inch
    PutWord(d, 83, 4200);  // maximum length
    PutWord(d, 85, 2550);  // feeder width
    PutWord(d, 87, 4200);  // feeder length
    PutWord(d, 89, 600);   // optical resolution
    d[92] = 1;             // 1200 dpi available
    return d;
}

}  // namespace mfpsim::scanner

MFPSIM_HANDLERS(ScannerIdentityHandlers) {
    // Reads the state on each command, so a set or reset through the control command shows in the
    // next INQUIRY.
    handlers.OnCommand(mfpsim::scanner::kOpInquiry, mfpsim::DataPhase::In, [](mfpsim::Exchange& x) {
        x.Send(x.State().Part<mfpsim::scanner::ScannerIdentity>().inquiry);
    });
    handlers.OnCtl("inquiry", "inquiry [reset | set <offset> <hex bytes>]: the scanner's INQUIRY data",
                   &mfpsim::scanner::InquiryCtl);
}
