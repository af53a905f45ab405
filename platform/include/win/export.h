// What a platform library exports. The platform is built with hidden
// symbols; a header that callers use opens its declarations with
// PLAT_API_BEGIN and closes them with PLAT_API_END, after its own includes,
// so that the C API and the plat:: functions other libraries call leave the
// library and nothing else does.
#pragma once

#define PLAT_API_BEGIN _Pragma("GCC visibility push(default)")
#define PLAT_API_END _Pragma("GCC visibility pop")
