#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/reading/reading.h"
#include "history/sqlite_statement.h"

namespace history {

/// The parts of a stored reading that a reading read back by id and the export's query both
/// load, each the same way.

/// The record values of one reading (parameter 1: its id) in record order.
extern const char* const kSelectRecords;
/// The telegrams of one reading (parameter 1: its id) in the order they came.
extern const char* const kSelectTelegrams;

/// The meter of the current row, whose columns from `first` on are the meters table's
/// secondary_address, identification, primary_address, manufacturer, version and medium.
app::MeterIdentity meterAt(const SqliteStatement& row, int first);

/// The record values of reading `readingId` through `select`, prepared from `kSelectRecords`;
/// false with the database's message in `error`.
bool loadRecords(SqliteStatement& select, std::int64_t readingId,
                 std::vector<app::RecordValue>& records, std::string& error);

/// The telegrams of reading `readingId` through `select`, prepared from `kSelectTelegrams`;
/// false with the database's message in `error`.
bool loadTelegrams(SqliteStatement& select, std::int64_t readingId,
                   std::vector<std::vector<unsigned char>>& telegrams, std::string& error);

}  // namespace history
