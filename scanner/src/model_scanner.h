// The scanner class the driver creates: the family layer with this model's
// extended abilities (model suffix, pixel alignments), scan window and read.
#pragma once

#include "family_scanner.h"

namespace rt552c {

class ModelScanner : public FamilyScanner {
public:
    ModelScanner(void* unused, WORD vendorId, WORD productId, int linkType)
        : FamilyScanner(unused, vendorId, productId, linkType) {}
    ~ModelScanner() override = default;

    bool GetScannerAbilityEx(SCANNER_ABILITY_EX* ability) override;

    BYTE HighResolutionByte() const { return highResolution_; }
};

}  // namespace rt552c
