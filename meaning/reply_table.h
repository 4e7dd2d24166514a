#pragma once

#include <string>
#include <vector>

#include "meaning/reply_meaning.h"

namespace meaning {

/// The reply for a terminal: its identification, one line per field the reply carries, a blank
/// line, then a header and one row per record with the columns ID, Name, Function, Storage,
/// Tariff, Subunit, Quantity, Value, Unit, Modifiers, padded to their widest text; what a record
/// does not carry stays empty. `names` as for `replyJson`. Meter texts are shown through
/// `text::printableUtf8`.
std::string replyTable(const Reply& reply, const std::vector<std::string>& names);

}  // namespace meaning
