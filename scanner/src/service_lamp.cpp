// Lamp and light switching, accessories and the feeder, power-save time and
// the paper feed.
#include <algorithm>

#include "ability_records.h"
#include "byte_order.h"
#include "command_block.h"
#include "family_scanner.h"
#include "service_codes.h"

namespace rt552c {
namespace {

inline constexpr std::array<BYTE, 6> kObjectPosition{kOpObjectPosition, 0x02, 0, 0, 0, 0};
// INQUIRY byte 62: the device has a feeder of one of these kinds.
inline constexpr BYTE kFeederKinds = 0x04 | 0x10 | 0x20 | 0x40;

}  // namespace

bool FamilyScanner::LampOn() {
    const BYTE on = 1;
    if (!WriteType(kDataLamp, 0, &on, 1)) return false;
    // The lamp write went through but the unit does not report ready: the method returns false,
    // yet lastLinkResult_ becomes 1, the value the link helpers count as success.
    if (RunCommand(kTestUnitReady.data(), kTestUnitReady.size())) return true;
    lastLinkResult_ = 1;
    return false;
}

bool FamilyScanner::LampOff() {
    const BYTE off = 0;
    return WriteType(kDataLamp, 0, &off, 1);
}

bool FamilyScanner::FlatbedTransLightSwitch(BYTE light) {
    BYTE accessories[2] = {};
    // DetectOtherAccessories sets only bit 0 in each byte, so 1 is the one value that means
    // present.
    if (!DetectOtherAccessories(accessories, sizeof(accessories)) || accessories[1] != 1) return false;
    BYTE value = 0;
    if (light == 0) value = 4;
    else if (light == 2) value = 3;
    else return false;
    return WriteType(kDataLamp, 0, &value, 1);
}

bool FamilyScanner::DetectOtherAccessories(BYTE* buffer, WORD size) {
    // Clearing first gives a device without the accessory capability a valid "none" answer,
    // returned as true. Size also limits what is filled in: with size 1 only the first byte is
    // reported.
    std::fill_n(buffer, size, BYTE{0});
    if (!(capabilityWord_ & kCapabilityAccessories)) return true;
    BYTE data[8] = {};
    if (!ReadType(kDataAccessories, 0, data, sizeof(data))) return false;
    if (size > 0 && (data[0] & 1)) buffer[0] |= 1;
    if (size > 1 && (data[1] & 1)) buffer[1] |= 1;
    return true;
}

// The presence of a feeder is learned from the accessory data where the capability bit is set,
// otherwise from INQUIRY byte 62. Without a feeder the first way succeeds with status 0, while the
// second returns false and leaves *status alone.
bool FamilyScanner::GetADFStatus(BYTE* status) {
    if (capabilityWord_ & kCapabilityAccessories) {
        BYTE accessories[2] = {};
        if (!DetectOtherAccessories(accessories, sizeof(accessories))) return false;
        if (!(accessories[0] & 1)) {
            *status = 0;
            return true;
        }
    } else if (!inquiry_ || !(inquiry_[62] & kFeederKinds)) {
        return false;
    }
    // A failed MEDIA CHECK fails the operation: "empty" would be a guess.
    BYTE paper = 0;
    if (!link_) return Fail(kErrNotOpen);
    const int read = BuilderResult(link_->ExecuteRead(kMediaCheck.data(), kMediaCheck.size(), &paper, 1, nullptr));
    if (KeepLinkResult(read) != 1) return false;
    *status = paper;
    return true;
}

bool FamilyScanner::SetPowerSaveTime(WORD time) {
    BYTE data[2];
    // The time goes out high byte first: 300 is sent as 0x01, 0x2C.
    PutBigWord(data, time);
    return WriteType(kDataPowerSave, 0, data, sizeof(data));
}

bool FamilyScanner::DoPaperFeed() { return RunCommand(kObjectPosition.data(), kObjectPosition.size()); }

}  // namespace rt552c
