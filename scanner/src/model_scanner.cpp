#include "model_scanner.h"

#include "ability_records.h"
#include "inquiry.h"

namespace rt552c {

bool ModelScanner::GetScannerAbilityEx(SCANNER_ABILITY_EX* ability) {
    if (!FamilyScanner::GetScannerAbilityEx(ability)) return false;
    // The object's own copy keeps the generic values; only the caller's
    // record gets the model's.
    highResolution_ = InquiryData()[inq::kHighResolution];
    ApplyModelAbilityEx(*ability);
    return true;
}

}  // namespace rt552c
