/*
 * Reads and writes a control's text as a decimal number, by way of the class's own Text and
 * SetText.
 */
#include "forms/controls.h"

#include <string>

namespace plat::forms {

int Controls::Number(int id, bool* ok) const {
    const std::u16string text = Text(id);
    size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    size_t digits = 0;
    // Ten digits cover the int range and cannot overflow long long; further ones stay unread, so
    // "12345678901" gives 1234567890.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 10) {
        value = value * 10 + (text[i++] - u'0');
        ++digits;
    }
    if (ok != nullptr) *ok = digits > 0;
    if (digits == 0) return 0;
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int>(value);
}

void Controls::SetNumber(int id, int value) {
    const std::string s = std::to_string(value);
    SetText(id, std::u16string(s.begin(), s.end()));
}

}  // namespace plat::forms
