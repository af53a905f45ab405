// Locale information: the country code of the default locales.
#include <algorithm>
#include <cstring>
#include <string>

#include "win/error.h"
#include "win/root.h"
#include "win/system.h"

extern "C" {

int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
    if (size < 0 || (size > 0 && data == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT && locale != LOCALE_NEUTRAL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // LOCALE_NOUSEROVERRIDE is masked off first, so the country code reads the same with or
    // without it.
    if ((type & ~LOCALE_NOUSEROVERRIDE) != LOCALE_ICOUNTRY) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    std::string country = plat::RootSetting("country", "886");
    // One to six ASCII digits pass; an empty, longer or signed value is refused below rather than
    // handed to the caller.
    bool numeric = !country.empty() && country.size() <= 6 &&
                   std::all_of(country.begin(), country.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!numeric) {
        SetLastError(ERROR_INVALID_DATA);  // no country can be read
        return 0;
    }
    // Counts the terminating zero: "886" needs 4. Size 0 returns that 4 without touching data, and
    // size 3 fails with nothing written.
    int needed = static_cast<int>(country.size()) + 1;
    if (size == 0) return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, country.c_str(), static_cast<size_t>(needed));
    return needed;
}

}
