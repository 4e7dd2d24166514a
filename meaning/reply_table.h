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

/// A record's meaning as the table's texts, in the order function, storage, tariff, subunit,
/// quantity, value, unit, modifiers (joined by ", "): empty for what the record does not carry,
/// a number as `decimalText` writes it, meter texts through `text::printableUtf8`. The CSV
/// outputs take the same texts.
using MeaningTexts = std::array<std::string, 8>;
MeaningTexts meaningTexts(const RecordMeaning& record);

/// The CSV column names of `meaningTexts`, comma-separated: "meaning_function,meaning_storage,
/// ...,meaning_modifiers", the JSON member names with "meaning_" before them, so that they stand
/// beside the columns "function", "value" and "unit" of the outputs that already have them.
extern const char* const kMeaningCsvColumns;

}  // namespace meaning
