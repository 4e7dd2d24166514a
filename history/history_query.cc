/*
 * Reads the filtered meter history out of the database and lays one meter's history out as a grid.
 * queryHistory drives three statements on one connection: an outer one gives a row per reading,
 * and for each row two inner ones fetch its records and telegrams through the shared load helpers.
 * The rows arrive sorted by meter, so a change of meter id is all it takes to start a new group.
 * tabulate then works on memory alone, taking the groups one at a time.
 */
#include "history/history_query.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <tuple>

#include "history/sqlite_statement.h"
#include "history/stored_reading.h"

namespace history {
namespace {

// Every parameter is bound; a missing bound reads as NULL and lets every row through.
constexpr const char* kSelectReadings = R"sql(
SELECT m.meter_id, m.secondary_address, m.identification, m.primary_address, m.manufacturer,
       m.version, m.medium, r.reading_id, r.time_utc, r.outcome, r.telegram_count
FROM readings r JOIN meters m ON m.meter_id = r.meter_id
WHERE (?1 IS NULL OR m.identification = ?1 OR m.secondary_address = upper(?1))
  AND (?2 IS NULL OR r.time_utc >= ?2)
  AND (?3 IS NULL OR r.time_utc <= ?3)
ORDER BY m.meter_id, r.time_utc, r.reading_id)sql";

// The query compares times as text, so a bound has to be in the same form as the stored time_utc
// values.
void bindOptionalTime(SqliteStatement& statement, int index,
                      const std::optional<std::chrono::system_clock::time_point>& time) {
    if (time) {
        statement.bind(index, app::utcTimeText(*time));
    } else {
        // The typed empty optional picks the overload that binds NULL; a bare std::nullopt would
        // be ambiguous between the int and double overloads.
        statement.bind(index, std::optional<int>());
    }
}

}  // namespace

// Prepares all three statements before reading, so a failure there leaves `meters` empty. A
// failure while stepping or loading returns false with the groups built so far still in `meters`.
bool queryHistory(sqlite3* db, const HistoryFilter& filter, std::vector<MeterHistory>& meters,
                  std::string& error) {
    meters.clear();
    SqliteStatement readings;
    SqliteStatement records;
    SqliteStatement telegrams;
    if (!readings.prepare(db, kSelectReadings, error) ||
        !records.prepare(db, kSelectRecords, error) ||
        !telegrams.prepare(db, kSelectTelegrams, error))
        return false;
    // An empty text is not NULL in SQL: bound as it is, it would be compared with the
    // identifications and addresses instead of switching the condition off.
    if (filter.meter.empty()) {
        readings.bind(1, std::optional<int>());
    } else {
        readings.bind(1, filter.meter);
    }
    bindOptionalTime(readings, 2, filter.from);
    bindOptionalTime(readings, 3, filter.to);

    // Ids that SQLite assigns in a new table start at 1, so the first row differs from -1 and
    // opens a group before meters.back() is used.
    std::int64_t currentMeter = -1;
    while (readings.step()) {
        if (readings.integer(0) != currentMeter) {
            currentMeter = readings.integer(0);
            MeterHistory history;
            // Columns 1 to 6 are the meter's, in the order meterAt expects; 7 to 10 belong to the
            // reading. A change to the select list has to move these numbers too.
            history.meter = meterAt(readings, 1);
            meters.push_back(std::move(history));
        }
        app::Reading reading;
        reading.meter = meters.back().meter;
        app::parseUtcTime(readings.text(8), reading.time);
        mbus::parseOutcomeName(readings.text(9), reading.outcome);
        reading.telegramCount = static_cast<int>(readings.integer(10));
        // The inner statements are prepared once and reused for each reading; the helpers reset
        // them, so they can be bound again on the next row.
        if (!loadRecords(records, readings.integer(7), reading.records, error) ||
            !loadTelegrams(telegrams, readings.integer(7), reading.telegrams, error))
            return false;
        meters.back().readings.push_back(std::move(reading));
    }
    // step() also returns false on an error, so without this check a broken read would pass for a
    // complete, shorter history.
    if (readings.failed()) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// Works in two passes over the readings: the first collects the distinct columns, the second fills
// the rows, because a row's width is known only once every reading has been seen.
HistoryTable tabulate(const MeterHistory& history) {
    using Key = std::tuple<int, std::string, std::string>;
    // Ordered by record number, then name, then unit. The 0 stored at first is a placeholder; the
    // real index is given once all keys are in.
    std::map<Key, std::size_t> columnOf;
    HistoryTable table;
    for (const app::Reading& reading : history.readings) {
        for (const app::RecordValue& record : reading.records) {
            columnOf.emplace(Key{record.recordId, record.name, record.unit}, 0);
        }
    }
    // Columns in record order, whatever order the readings met them in.
    std::map<std::string, int> headingUses;
    for (auto& [key, index] : columnOf) {
        index = table.columns.size();
        HistoryTable::Column column;
        column.recordId = std::get<0>(key);
        column.name = std::get<1>(key);
        column.unit = std::get<2>(key);
        column.heading = column.unit.empty() ? column.name : column.name + " (" + column.unit + ")";
        // Counted before the column is moved into the table, which would leave its heading
        // unusable as a key.
        ++headingUses[column.heading];
        table.columns.push_back(std::move(column));
    }
    for (HistoryTable::Column& column : table.columns) {
        // The counts are complete by now, so the first of several equal headings gets its suffix
        // too: records 3 and 5, both "Energy (kWh)", become "Energy (kWh) #3" and "Energy (kWh)
        // #5".
        if (headingUses[column.heading] > 1)
            column.heading += " #" + std::to_string(column.recordId);
    }
    for (const app::Reading& reading : history.readings) {
        HistoryTable::Row row;
        row.time = app::utcTimeText(reading.time);
        row.outcome = mbus::outcomeName(reading.outcome);
        // Each row gets the full width at once, so records the reading lacks stay as empty texts
        // and values line up with the columns.
        row.values.resize(table.columns.size());
        for (const app::RecordValue& record : reading.records) {
            // The first pass entered this very key, so at() finds it.
            row.values[columnOf.at(Key{record.recordId, record.name, record.unit})] = record.value;
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace history
