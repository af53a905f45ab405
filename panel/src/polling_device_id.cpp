/*
 * Decides whether a vendor and product id belong to the scanner by comparing them with text pairs
 * from the registry. MatchDeviceIdentity reads the values afresh on each call, has
 * ParseDeviceIdText turn them into numbers and stops at the first match or malformed pair.
 */
#include "polling_device_id.h"

#include "destinations/registry_read.h"
#include "driver_binding/twain_key.h"
#include "win/registry.h"

namespace velto {

std::optional<DWORD> ParseDeviceIdText(const std::string& text) {
    // Eight digits fill a DWORD exactly; a ninth would shift the first one out.
    if (text.empty() || text.size() > 8) return std::nullopt;
    DWORD value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value << 4 | static_cast<DWORD>(digit);
    }
    return value;
}

IdentityMatch MatchDeviceIdentity(USHORT vendorId, USHORT productId) {
    if (!destinations::RegistryKeyOpens(HKEY_LOCAL_MACHINE, kTwainKey)) return IdentityMatch::NoMatch;
    static constexpr const char* kPairs[][2] = {{"VID", "PID"}, {"VID1", "PID1"}, {"VID2", "PID2"}};
    for (const auto& pair : kPairs) {
        const std::string vid = destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, kTwainKey, pair[0]).text;
        const std::string pid = destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, kTwainKey, pair[1]).text;
        if (vid.empty() || pid.empty()) continue;
        const std::optional<DWORD> v = ParseDeviceIdText(vid);
        const std::optional<DWORD> p = ParseDeviceIdText(pid);
        // A matching earlier pair has already returned, so a malformed text matters only once the
        // search gets as far as its pair.
        if (!v || !p) return IdentityMatch::Invalid;
        if (*v == vendorId && *p == productId) return IdentityMatch::Match;
    }
    return IdentityMatch::NoMatch;
}

}  // namespace velto
