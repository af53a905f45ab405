// The model-family layer: the device service operations, the scan start and
// stop, tone tables, the read path and the host image pipeline's state.
#pragma once

#include "common_scanner.h"

namespace rt552c {

class FamilyScanner : public CommonScanner {
public:
    FamilyScanner(void* unused, WORD vendorId, WORD productId, int linkType)
        : CommonScanner(unused, vendorId, productId, linkType) {}
};

}  // namespace rt552c
