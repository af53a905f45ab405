/*
 * Translates the device's INQUIRY bytes into the basic and extended ability records and into bits
 * for the scanner's capability word. Both fill functions zero the record first, and the text
 * helpers lean on those zeros for the ends of their strings. The extended fill also takes three
 * words from ComputeCapabilityWords. The area checks and ApplyModelAbilityEx work on a record that
 * is already filled, and a later fill would undo the model's changes.
 */
#include "ability_records.h"

#include <cstring>

#include "device_link.h"
#include "inquiry.h"

namespace rt552c {
namespace {

constexpr DWORD Bit(int n) { return 1u << n; }

// Resolution word: a 16-bit dpi value from bytes 40-47 when byte 39 says so,
// else byte 38 in hundreds of dpi.
WORD Resolution(const InquiryView& inq, int index) {
    // Without the flag the index plays no part: byte 38 holding 6 gives 600 dpi for all four
    // entries.
    if (inq.Has(inq::kFlags39, 0x20)) return inq.Word(inq::kResolutions + 2 * index);
    return static_cast<WORD>(inq[inq::kResolution38] * 100);
}

// The a, b and d words end up in CapabilityA, CapabilityB and CapabilityD; the initial bits are
// set whatever the device reports.
struct CapabilityWords {
    DWORD a = Bit(16) | Bit(21);
    DWORD b = kCapabilityBStart;
    DWORD d = 0;
};

// Bits are only added here, so the order of the tests does not matter and one bit may have two
// sources, as bit 0 of a does.
CapabilityWords ComputeCapabilityWords(const InquiryView& inq) {
    CapabilityWords w;
    if (!inq.Has(inq::kFlags39, 0x80)) {
        w.a |= Bit(0) | Bit(2);
        w.b |= Bit(24);
    }
    if (inq.Has(inq::kFlags39, 0x40)) w.a |= Bit(20);
    if (inq.Has(inq::kCaps50, 0x80)) {
        w.a |= Bit(28);
        w.b |= Bit(20) | Bit(21);
    }
    if (inq.Has(inq::kCaps50, 0x40)) {
        w.a |= Bit(23);
        w.b |= Bit(30) | Bit(27) | Bit(28) | Bit(29) | Bit(26);
    }
    // Inverted test: these bits are set when the device leaves its flag clear.
    if (!inq.Has(inq::kCaps50, 0x08)) w.a |= Bit(22) | Bit(18) | Bit(19);
    if (inq.Has(inq::kCaps50, 0x04)) w.a |= Bit(24);
    if (inq.Has(inq::kCaps50, 0x02)) w.a |= Bit(25);
    if (inq.Has(inq::kCaps50, 0x01)) w.a |= Bit(26);
    if (inq.Has(inq::kCaps51, 0x80)) w.a |= Bit(1);
    if (inq.Has(inq::kCaps51, 0x40)) w.a |= Bit(9);
    if (inq.Has(inq::kCaps51, 0x20)) w.a |= Bit(8);
    if (inq.Has(inq::kCaps51, 0x10)) w.a |= Bit(29);
    if (inq.Has(inq::kCaps51, 0x08)) w.a |= Bit(0) | Bit(3);
    if (inq.Has(inq::kCaps52, 0x80)) w.a |= Bit(4);
    if (inq.Has(inq::kCaps52, 0x60)) w.a |= Bit(7);
    if (inq.Has(inq::kCaps52, 0x10)) {
        w.a |= Bit(12);
        w.d |= Bit(0);
    }
    if (inq.Has(inq::kCaps52, 0x08)) w.a |= Bit(13);
    if (inq.Has(inq::kCaps52, 0x04)) w.a |= Bit(5);
    if (inq.Has(inq::kCaps52, 0x02)) {
        w.a |= Bit(14);
        w.b |= Bit(31);
    }
    if (inq.Has(inq::kCaps94, 0x01)) {
        w.a |= Bit(15);
        w.d |= Bit(15);
    }
    if (inq.Word(87) == 0xFFFF) w.a |= Bit(10);

    if (inq.Has(inq::kCaps50, 0x10)) w.b |= Bit(13);
    if (inq.Has(inq::kSources, 0x74)) w.b |= Bit(3);

    if (inq.Has(inq::kCaps52, 0x01)) w.d |= Bit(2);
    if (inq.Has(inq::kCaps93, 0x80)) w.d |= Bit(3);
    if (inq.Has(inq::kCaps93, 0x08)) w.d |= Bit(6);
    if (inq.Has(inq::kCaps93, 0x10)) w.d |= Bit(4) | Bit(5) | Bit(7);
    return w;
}

// Copies the shorter of the two sizes, so neither side is overrun. The field must be zeroed
// beforehand, as bytes past the copy get no text; a text that fills the field gets no NUL.
void CopyText(char* field, size_t fieldSize, const BYTE* source, size_t sourceSize) {
    std::memcpy(field, source, sourceSize < fieldSize ? sourceSize : fieldSize);
    TrimTrailingBlanks(field, fieldSize);
}

// Leaves out the terminating NUL, so the field must be zeroed already and longer than the text.
void SetText(char* field, const char* text) { std::memcpy(field, text, std::strlen(text)); }

}  // namespace

void TrimTrailingBlanks(char* text, size_t length) {
    // Counting from one past the byte keeps the unsigned index from wrapping below zero; a length
    // of 0 does nothing, and blanks inside the text stay.
    for (size_t i = length; i > 0; --i) {
        if (text[i - 1] != ' ' && text[i - 1] != '\0') break;
        text[i - 1] = '\0';
    }
}

// Numbers its bits differently from ComputeCapabilityWords: flag 0x01 of kCaps52 is bit 7 here but
// bit 2 of the d word there.
DWORD CommonCapabilityBits(const BYTE* inquiry) {
    InquiryView inq(inquiry);
    DWORD bits = 0;
    if (inq.Has(inq::kCaps50, 0x10)) bits |= Bit(1);
    if (inq.Has(inq::kCaps51, 0x04)) bits |= Bit(0);
    if (inq.Has(inq::kCaps51, 0x01)) bits |= Bit(3);
    if (inq.Has(inq::kCaps52, 0x01)) bits |= Bit(7);
    if (inq.Has(inq::kCaps52, 0x02)) bits |= Bit(6);
    if (inq.Has(inq::kCaps93, 0x80)) bits |= kCapabilityAccessories;
    if (inq.Has(inq::kCaps93, 0x20)) bits |= Bit(8);
    if (inq.Has(inq::kCaps94, 0x40)) bits |= Bit(24);
    return bits;
}

DWORD ExtendedCapabilityBits(const BYTE* inquiry) {
    InquiryView inq(inquiry);
    DWORD bits = 0;
    if (inq.Has(inq::kCaps93, 0x01)) bits |= Bit(12);
    if (inq.Has(inq::kCaps93, 0x40)) bits |= Bit(10);
    if (inq.Has(inq::kCaps94, 0x10)) bits |= Bit(25);
    return bits;
}

// Only the low three bits count, and they must equal 1: 0x21 qualifies, 0x03 does not.
bool CapabilityBit11(const BYTE* inquiry) { return (inquiry[inq::kImageKinds] & 0x07) == 1; }

void FillScannerAbility(const BYTE* inquiry, SCANNER_ABILITY& ability) {
    InquiryView inq(inquiry);
    std::memset(&ability, 0, sizeof(ability));
    CopyText(ability.ProductName, sizeof(ability.ProductName), inq.At(inq::kProduct), 8);
    std::memcpy(ability.Revision, inq.At(inq::kRevision), sizeof(ability.Revision));
    ability.OpticalResolution = inq.Word(89);
    ability.ResolutionX = Resolution(inq, 2);
    ability.ResolutionY = Resolution(inq, 3);
    ability.ModelCode = 137;
    ability.HasExtendedAbility = 1;
    ability.ModelVariant = 160;
    ability.Sources = inq[inq::kSources];
    ability.FlatbedWidth = 2550;
    ability.FlatbedLength = inq.Word(inq::kMaxLength);
    ability.FeederWidth = 2550;
    ability.FeederLength = inq.Word(87);
    ability.HalftoneCount = static_cast<BYTE>(inq[inq::kHalftone1] + inq[inq::kHalftone2]);
    ability.Option32 = inq.Has(inq::kCaps50, 0x08) ? 0 : 1;
    ability.Option33 = ability.Option32;
    ability.ValueA = inq.Word(77);
    ability.ValueB = inq.Word(79);
}

void FillScannerAbilityEx(const BYTE* inquiry, int interfaceType, SCANNER_ABILITY_EX& ability) {
    InquiryView inq(inquiry);
    std::memset(&ability, 0, sizeof(ability));
    CopyText(ability.Vendor, sizeof(ability.Vendor), inq.At(inq::kVendor), 8);
    CopyText(ability.Product, sizeof(ability.Product), inq.At(inq::kProduct), 16);
    std::memcpy(ability.Revision, inq.At(inq::kRevision), sizeof(ability.Revision));
    SetText(ability.ModelSuffix, "0");
    // An unlisted type leaves both names empty, thanks to the memset above.
    switch (interfaceType) {
    case kInterfaceUsb:
        SetText(ability.InterfaceName, "USB");
        SetText(ability.InterfaceName2, "Non");
        break;
    case kInterface1394: SetText(ability.InterfaceName, "1394"); break;
    case kInterfaceAspi: SetText(ability.InterfaceName, "ASPI"); break;
    case kInterfaceScsi: SetText(ability.InterfaceName, "SCSI"); break;
    case kInterfaceNetwork:
        SetText(ability.InterfaceName, "Network");
        SetText(ability.InterfaceName2, "None");
        break;
    default: break;
    }
    std::memcpy(ability.DeviceBytes, inq.At(inq::kPassThrough), sizeof(ability.DeviceBytes));

    CapabilityWords words = ComputeCapabilityWords(inq);
    ability.CapabilityA = words.a;
    ability.CapabilityB = words.b;

    ability.MaxWidth = inq.Word(inq::kMaxWidth);
    ability.MaxLength = inq.Word(inq::kMaxLength);
    ability.Value84 = inq.Word(85);
    ability.Value86 = inq.Word(87);
    ability.OpticalResolution = inq.Word(89);
    for (int i = 0; i < 4; ++i) ability.Resolutions[i] = Resolution(inq, i);

    // Bits 4-6 pick one extra flag: a byte of 0x21 gives kinds 0x20 and ImageTypes 0xA0, while
    // kinds 0x30 leaves just 0x80.
    WORD kinds = inq[inq::kImageKinds] & 0x70;
    ability.ImageTypes = 0x80;
    if (kinds == 0x10) ability.ImageTypes |= 0x40;
    else if (kinds == 0x20 || kinds == 0x50) ability.ImageTypes |= 0x20;
    ability.Sources = inq[inq::kSources];
    if (inq.Has(inq::kCaps94, 0x20)) ability.Sources |= 0x04;

    ability.Count104 = inq[60];
    ability.Count105 = inq[61];
    ability.HalftoneCount1 = inq[inq::kHalftone1];
    ability.HalftoneCount2 = inq[inq::kHalftone2];
    // INQUIRY offsets in the order of the Alignments entries, which is not the device's order.
    const int alignmentBytes[6] = {57, 55, 54, 58, 59, 56};
    for (int i = 0; i < 6; ++i) ability.Alignments[i] = inq[alignmentBytes[i]];

    if (inq.Has(inq::kCaps95, 0x20)) ability.CapabilityC |= Bit(17);
    if (inq.Has(inq::kCaps95, 0x04)) ability.CapabilityC |= Bit(18);
    ability.CapabilityD = words.d;
    // With the flag set both values stay 0, whereas the basic record takes words 77 and 79
    // regardless.
    if (!inq.Has(inq::kFlags39, 0x80)) {
        ability.Value122 = inq.Word(77);
        ability.Value124 = inq.Word(79);
    }
    ability.Value126 = inq.Word(75);
    ability.HighResolution = inq[inq::kHighResolution];
}

void ApplyModelAbilityEx(SCANNER_ABILITY_EX& ability) {
    // Four bytes include the NUL, so the text from the fill is fully replaced.
    std::memcpy(ability.ModelSuffix, "-23", 4);
    // Takes back the bit that flag 0x80 of kCaps52 may have set.
    ability.CapabilityA &= ~Bit(4);
    const BYTE alignments[6] = {8, 1, 1, 8, 8, 2};
    std::memcpy(ability.Alignments, alignments, sizeof(alignments));
}

// The comparison is strict: a length of 2550 fails and 2551 passes. The basic record's width is a
// constant and needs no test.
bool BasicAreaLargeEnough(const SCANNER_ABILITY& ability) { return ability.FlatbedLength > kMinimumMaxLength; }

bool ExtendedAreaLargeEnough(const SCANNER_ABILITY_EX& ability) {
    return ability.MaxWidth > kMinimumMaxWidth && ability.MaxLength > kMinimumMaxLength;
}

}  // namespace rt552c
