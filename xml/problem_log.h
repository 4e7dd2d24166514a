#pragma once

#include <cstdint>
#include <string>

namespace xml {

/// Once the log holds this many units no further entry is added.
inline constexpr std::size_t kProblemLogLimit = 1000;

/// Appends `<problemName valueName="value" offset="n" offset2="m"/>` to `log`, with the value
/// escaped for an attribute. A null `valueName` leaves out the value; an offset of -1 leaves
/// out that offset. Nothing is added once the log holds kProblemLogLimit units or more.
void logProblem(std::u16string& log, const char16_t* problemName, const char16_t* valueName,
                const std::u16string& value, std::int64_t offset, std::int64_t offset2);

}  // namespace xml
