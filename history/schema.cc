#include "history/schema.h"

#include <sqlite3.h>

#include <array>

#include "history/sqlite_statement.h"

namespace history {
namespace {

// Step n takes version n to n + 1. Steps are only ever appended: a released step never changes,
// since databases in the field were made by it.
constexpr std::array<const char*, 2> kMigrationSteps = {
    R"sql(
CREATE TABLE meters (
    meter_id INTEGER PRIMARY KEY,
    secondary_address TEXT NOT NULL UNIQUE,
    identification TEXT NOT NULL,
    primary_address INTEGER,
    manufacturer TEXT NOT NULL,
    version INTEGER NOT NULL,
    medium TEXT NOT NULL,
    first_seen TEXT NOT NULL,
    last_seen TEXT NOT NULL
);
CREATE TABLE readings (
    reading_id INTEGER PRIMARY KEY AUTOINCREMENT,
    meter_id INTEGER NOT NULL REFERENCES meters(meter_id),
    time_utc TEXT NOT NULL,
    outcome TEXT NOT NULL,
    telegram_count INTEGER NOT NULL,
    xml TEXT NOT NULL
);
CREATE INDEX readings_by_meter_time ON readings(meter_id, time_utc);
CREATE TABLE record_values (
    reading_id INTEGER NOT NULL REFERENCES readings(reading_id),
    record_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    value_text TEXT NOT NULL,
    value_number REAL,
    unit TEXT NOT NULL,
    function TEXT NOT NULL,
    PRIMARY KEY (reading_id, record_id)
) WITHOUT ROWID;
CREATE TABLE outbox (
    outbox_id INTEGER PRIMARY KEY AUTOINCREMENT,
    reading_id INTEGER NOT NULL UNIQUE REFERENCES readings(reading_id)
);
)sql",
    // Version 2: each reading keeps its telegrams as received, so that a newer program can decode
    // it again, and each record value what it means. Readings stored before have neither: their
    // new columns stay NULL.
    R"sql(
CREATE TABLE telegrams (
    reading_id INTEGER NOT NULL REFERENCES readings(reading_id),
    telegram_index INTEGER NOT NULL,
    bytes BLOB NOT NULL,
    PRIMARY KEY (reading_id, telegram_index)
) WITHOUT ROWID;
ALTER TABLE record_values ADD COLUMN storage INTEGER;
ALTER TABLE record_values ADD COLUMN tariff INTEGER;
ALTER TABLE record_values ADD COLUMN subunit INTEGER;
ALTER TABLE record_values ADD COLUMN quantity TEXT;
-- No declared type: a number (an integer where it is whole), or a text for dates and texts.
ALTER TABLE record_values ADD COLUMN scaled_value;
ALTER TABLE record_values ADD COLUMN scaled_unit TEXT;
)sql",
};

// Gives 0 for a new file and -1 when the version cannot be read. The statement is finalised on
// return, before the caller ends its transaction.
int userVersion(sqlite3* db) {
    SqliteStatement statement;
    std::string ignored;
    if (!statement.prepare(db, "PRAGMA user_version", ignored) || !statement.step()) return -1;
    return static_cast<int>(statement.integer(0));
}

}  // namespace

// Appending a step raises this by itself; with one step the version is 1.
int currentSchemaVersion() { return static_cast<int>(kMigrationSteps.size()); }

// For a new file the first pass reads 0, runs step 0, sets the version to 1 and commits. The
// second pass reads 1, ends its empty transaction and returns true.
bool migrateSchema(sqlite3* db, std::string& error) {
    // BEGIN IMMEDIATE takes the write lock before the version is read, so two processes opening
    // a new file at once cannot both run the same step.
    for (;;) {
        if (!runSql(db, "BEGIN IMMEDIATE", error)) return false;
        const int version = userVersion(db);
        if (version < 0 || version > currentSchemaVersion()) {
            // The rollback may write to `error`, so the real message is assigned after it.
            runSql(db, "ROLLBACK", error);
            error = version < 0 ? "cannot read the schema version"
                                : "the database has schema version " + std::to_string(version) +
                                      ", newer than this program knows (" +
                                      std::to_string(currentSchemaVersion()) + ")";
            return false;
        }
        if (version == currentSchemaVersion()) return runSql(db, "COMMIT", error);
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(version + 1);
        // The checks above leave only versions from 0 to one below the number of steps, so the
        // index is in range.
        if (!runSql(db, kMigrationSteps[static_cast<std::size_t>(version)], error) ||
            !runSql(db, setVersion.c_str(), error) || !runSql(db, "COMMIT", error)) {
            std::string ignored;
            runSql(db, "ROLLBACK", ignored);
            error = "schema step " + std::to_string(version + 1) + ": " + error;
            return false;
        }
    }
}

}  // namespace history
