/*
 * Checks a meter number and pads it for selection. The check has to come first, because the
 * padding looks only at the length and passes other text through unchanged.
 */
#include "app/core/meter_number.h"

#include <algorithm>

namespace app {

bool isMeterNumber(std::u16string_view number) {
    if (number.size() != 7 && number.size() != 8) return false;
    return std::all_of(number.begin(), number.end(),
                       [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

std::u16string selectionNumber(std::u16string_view number) {
    std::u16string digits(number);
    if (digits.size() == 7) digits.insert(digits.begin(), u'0');
    return digits;
}

std::u16string meterNumberMessage() { return u"表地址必须是7位或8位数字"; }

}  // namespace app
