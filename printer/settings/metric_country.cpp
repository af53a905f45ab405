/*
 * Classes the user as metric from the locale's country code: 49 gives 1, while 1, 55 and 501 give
 * 0, as does a failed or non-numeric read.
 */
#include <cstdlib>

#include "settings_record.h"
#include "win/system.h"

namespace render {

int IsMetricCountry() {
    char text[16] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, sizeof text) <= 0) return 0;
    char* end = nullptr;
    const long code = std::strtol(text, &end, 10);
    if (end == text) return 0;
    if (code == 1 || code == 2 || (code >= 50 && code <= 59) || (code >= 500 && code <= 599)) return 0;
    return 1;
}

}  // namespace render
