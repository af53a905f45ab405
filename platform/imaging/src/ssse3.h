// The SSSE3 paths of the imaging code: IMAGING_SSSE3 is defined where the
// compiler builds them (x86 targets, each function marked for SSSE3), and
// HasSsse3 tells at run time whether this processor may take them.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IMAGING_SSSE3 1

namespace plat::imaging {

inline bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

}  // namespace plat::imaging
#endif
