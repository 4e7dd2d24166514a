/*
 * Turns database rows into the parts of a reading. The select texts and the loaders belong
 * together: the loaders pick columns by position, so a change in one needs the same change in the
 * other. The caller prepares a statement once and passes it in for each reading, and each load
 * hands it back reset.
 */
#include "history/stored_reading.h"

namespace history {

const char* const kSelectRecords =
    "SELECT record_id, name, value_text, unit, function FROM record_values "
    "WHERE reading_id = ?1 ORDER BY record_id";
const char* const kSelectTelegrams =
    "SELECT bytes FROM telegrams WHERE reading_id = ?1 ORDER BY telegram_index";

app::MeterIdentity meterAt(const SqliteStatement& row, int first) {
    app::MeterIdentity meter;
    meter.secondaryAddress = row.text(first);
    meter.id = row.text(first + 1);
    // Stays empty when the column is NULL, so a meter without a primary address differs from one
    // at address 0.
    meter.primaryAddress = row.optionalInteger(first + 2);
    meter.manufacturer = row.text(first + 3);
    meter.version = static_cast<int>(row.integer(first + 4));
    meter.medium = row.text(first + 5);
    return meter;
}

bool loadRecords(SqliteStatement& select, std::int64_t readingId,
                 std::vector<app::RecordValue>& records, std::string& error) {
    records.clear();
    select.bind(1, readingId);
    while (select.step()) {
        // Filled by position: the select's column order has to follow the order of RecordValue's
        // members.
        records.push_back({static_cast<int>(select.integer(0)), select.text(1), select.text(2),
                           select.text(3), select.text(4)});
    }
    // Outcome and message are taken before the reset, which has to happen on failure too: SQLite
    // refuses to bind a statement that is still in the middle of a run.
    const bool failed = select.failed();
    if (failed) error = select.errorMessage();
    select.reset();
    return !failed;
}

// A reading stored without telegrams has no rows here, which gives an empty list and true, not an
// error.
bool loadTelegrams(SqliteStatement& select, std::int64_t readingId,
                   std::vector<std::vector<unsigned char>>& telegrams, std::string& error) {
    telegrams.clear();
    select.bind(1, readingId);
    while (select.step()) telegrams.push_back(select.bytes(0));
    const bool failed = select.failed();
    if (failed) error = select.errorMessage();
    select.reset();
    return !failed;
}

}  // namespace history
