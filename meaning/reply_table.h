#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "meaning/reply_meaning.h"

namespace meaning {

/// The columns of a record's row: ID, Name, Function, Storage, Tariff, Subunit, Quantity, Value,
/// Unit, Modifiers.
inline constexpr std::size_t kRecordColumns = 10;
using RecordCells = std::array<std::string, kRecordColumns>;

/// The texts of one record's row, in the order of `kRecordColumns`: what the record does not
/// carry stays empty (no placement for the special functions, no unit for a date). `names` as
/// for `replyJson`. Meter texts are shown through `text::printableUtf8`.
RecordCells recordCells(const RecordMeaning& record, const std::vector<std::string>& names);

/// The reply for a terminal: its identification, one line per field the reply carries, a blank
/// line, then a header and one row per record with the columns ID, Name, Function, Storage,
/// Tariff, Subunit, Quantity, Value, Unit, Modifiers (`recordCells`), padded to their widest text.
std::string replyTable(const Reply& reply, const std::vector<std::string>& names);

}  // namespace meaning
