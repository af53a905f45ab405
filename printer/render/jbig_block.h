// The JBIG block compressor as the stream writer calls it: template 0, fixed
// AT position 8; blocksBefore 0 starts the page's image.
#pragma once

#include "win/types.h"

namespace render {

// The compressed length; the negative of the size needed when the output is
// too small (state unchanged); 0 or less otherwise for a refused block.
LONG JbigBlock(const BYTE* source, BYTE* output, DWORD sourceLength, DWORD outputSize, DWORD bytesPerLine,
               DWORD blocksBefore);
// True when a result asks for a larger buffer rather than reporting a failure.
bool NeedsLargerBuffer(LONG result);

}  // namespace render
