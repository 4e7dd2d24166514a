#pragma once

#include <string>
#include <string_view>

namespace xml::testing {

/// UTF-8 to UTF-16, code points above U+FFFF as surrogate pairs. Malformed bytes become
/// U+FFFD; the texts here come from well-formed files, so that never matters for a result.
std::u16string utf8ToUtf16(std::string_view bytes);

}  // namespace xml::testing
