/*
 * Maps sense data to the driver's two codes through two constant tables. TranslateSense takes
 * starting codes from the sense key and, where the key allows it, overrides them from the row
 * matching both ASC and ASCQ. DecodeSense picks the three inputs out of the raw bytes, calls it
 * and stores the result in the error record.
 */
#include "sense_decoder.h"

#include <array>
#include <optional>

#include "error_record.h"

namespace rt552c {
namespace {

struct KeyEntry {
    BYTE key;
    BYTE errorCode;
    DWORD extendedCode;
    bool refined;  // ASC and ASCQ may change the codes
};

constexpr std::array<KeyEntry, 8> kKeys{{
    {0x0, 0, 0, true},
    {0x2, 162, 2001, false},
    {0x3, 103, 2013, true},
    {0x4, 115, 2008, true},
    {0x5, 116, 2005, true},
    {0x6, 0, 0, true},
    {0x8, 162, 2001, false},
    {0xB, 159, 2010, false},
}};
// Stands for every key without a row in kKeys. Its own key value is not compared with anything.
constexpr KeyEntry kOtherKey{0xFF, 123, 2999, true};

// Each column is refined on its own: an empty value keeps what the key gave.
struct DetailEntry {
    BYTE asc;
    BYTE ascq;
    std::optional<BYTE> errorCode;
    std::optional<DWORD> extendedCode;
};

constexpr std::nullopt_t kKeep = std::nullopt;

// The size must equal the number of rows: with a larger one, the spare rows would be zero-filled
// and empty. A 0 is a real value that clears the code, as for 0x29/0x00, unlike kKeep. For key
// 0x4, 0x15/0x04 gives 179 and keeps 2008.
constexpr std::array<DetailEntry, 36> kDetails{{
    {0x00, 0x00, 123, 2999},
    {0x00, 0x06, 163, 2023},
    {0x15, 0x01, 114, 2999},
    {0x15, 0x02, 188, 3001},
    {0x15, 0x03, 189, 3002},
    {0x15, 0x04, 179, kKeep},
    {0x1A, 0x00, 151, 2005},
    {0x20, 0x00, 116, 2005},
    {0x24, 0x00, 117, 2005},
    {0x25, 0x00, 118, 2005},
    {0x26, 0x00, 119, 2005},
    {0x26, 0x01, 118, 2005},
    {0x26, 0x02, 119, 2005},
    {0x29, 0x00, 0, 0},
    {0x2C, 0x00, 120, 2005},
    {0x2F, 0x00, 130, 2018},
    {0x3D, 0x00, 121, 2999},
    {0x43, 0x00, 121, 2999},
    {0x44, 0x00, 109, 2999},
    {0x44, 0x01, 190, kKeep},
    {0x44, 0x02, 191, 3003},
    {0x44, 0x03, kKeep, 3004},
    {0x47, 0x00, 174, 2999},
    {0x49, 0x00, 121, 2999},
    {0x60, 0x00, 178, 2007},
    {0x60, 0x01, 192, 3005},
    {0x60, 0x02, 193, 3006},
    {0x62, 0x00, 115, 2021},
    {0x80, 0x01, 103, 2013},
    {0x80, 0x02, 104, 2014},
    {0x80, 0x03, 105, 2015},
    {0x80, 0x04, 184, 2022},
    {0x80, 0x05, 187, 3101},
    {0x80, 0x06, 108, 2017},
    {0x80, 0x07, kKeep, 3007},
    // The device reports this one with its error code as the extended code.
    {0xA0, 0x01, 115, 115},
}};

// The reference stays valid after the return because both candidates are constants with static
// lifetime.
const KeyEntry& FindKey(BYTE key) {
    for (const KeyEntry& entry : kKeys)
        if (entry.key == key) return entry;
    return kOtherKey;
}

}  // namespace

SenseCodes TranslateSense(BYTE senseKey, BYTE asc, BYTE ascq) {
    const KeyEntry& key = FindKey(senseKey);
    SenseCodes codes{key.errorCode, key.extendedCode};
    // Keys such as 0x2 are final: it gives 162 and 2001 whatever the ASC and ASCQ are.
    if (!key.refined) return codes;
    for (const DetailEntry& detail : kDetails) {
        // A pair without a row leaves the key's codes standing, so key 0x3 with an unlisted pair
        // gives 103 and 2013.
        if (detail.asc != asc || detail.ascq != ascq) continue;
        if (detail.errorCode) codes.errorCode = *detail.errorCode;
        if (detail.extendedCode) codes.extendedCode = *detail.extendedCode;
        break;
    }
    return codes;
}

BYTE DecodeSense(const BYTE sense[kSenseDataSize], ErrorRecord& record) {
    // The mask drops the upper four bits of byte 2, which are not part of the sense key.
    SenseCodes codes = TranslateSense(sense[2] & 0x0F, sense[12], sense[13]);
    record.SetErrorCode(codes.errorCode);
    record.SetExtendedError(codes.extendedCode);
    return codes.errorCode;
}

}  // namespace rt552c
