// DoCalibration: not carried out yet; answers false.
#include "model_scanner.h"

namespace rt552c {

bool ModelScanner::DoCalibration(BYTE, DWORD, BYTE) { return false; }

}  // namespace rt552c
