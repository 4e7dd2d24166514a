/*
 * Keeps meter readings in one SQLite file, writes a reading across several tables as one unit,
 * runs a queue of readings waiting to be published, and reads a reading back. Both ways of opening
 * go through connect(), settle the schema version and then call prepareStatements(); the other
 * calls run those prepared statements, so a successful open has to come first. storeReading()
 * holds the transaction around writeReading(), while loadReading() rebuilds what was stored from
 * the same tables. The statements are shared by successive calls, so a query resets its statement
 * once its columns have been read. checkHistoryFile() stands apart and uses a connection of its
 * own.
 */
#include "history/history_database.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "app/reading/reading_meaning.h"
#include "history/schema.h"
#include "history/stored_reading.h"
#include "meaning/decimal.h"

namespace history {
namespace {

// ?8 is 1 only for a reading whose outcome is Ok. After any other outcome a known meter keeps its
// details and last_seen, yet the update still runs, because RETURNING gives the id of a row that
// was inserted or updated, and DO NOTHING would return no row. A new meter is inserted whatever
// the outcome, with ?7 as both first_seen and last_seen; the update leaves first_seen alone.
// coalesce keeps the known primary address when the new reading brings none.
constexpr const char* kUpsertMeter = R"sql(
INSERT INTO meters (secondary_address, identification, primary_address, manufacturer, version,
                    medium, first_seen, last_seen)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)
ON CONFLICT (secondary_address) DO UPDATE SET
    identification = CASE WHEN ?8 THEN excluded.identification ELSE identification END,
    primary_address = CASE WHEN ?8 THEN coalesce(excluded.primary_address, primary_address)
                           ELSE primary_address END,
    manufacturer = CASE WHEN ?8 THEN excluded.manufacturer ELSE manufacturer END,
    version = CASE WHEN ?8 THEN excluded.version ELSE version END,
    medium = CASE WHEN ?8 THEN excluded.medium ELSE medium END,
    last_seen = CASE WHEN ?8 THEN excluded.last_seen ELSE last_seen END
RETURNING meter_id)sql";

constexpr const char* kInsertReading =
    "INSERT INTO readings (meter_id, time_utc, outcome, telegram_count, xml) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kInsertTelegram =
    "INSERT INTO telegrams (reading_id, telegram_index, bytes) VALUES (?1, ?2, ?3)";
// Parameters 8 to 13, storage to scaled_unit, are filled by bindMeaning(), which counts on these
// six columns standing together in this order.
constexpr const char* kInsertRecord =
    "INSERT INTO record_values (reading_id, record_id, name, value_text, value_number, unit, "
    "function, storage, tariff, subunit, quantity, scaled_value, scaled_unit) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)";
constexpr const char* kInsertOutbox = "INSERT INTO outbox (reading_id) VALUES (?1)";
// The bound ?1 is exclusive, so a caller can page through the queue by passing the last outbox id
// it has seen.
constexpr const char* kSelectOutbox =
    "SELECT outbox_id, reading_id FROM outbox WHERE outbox_id > ?1 ORDER BY outbox_id LIMIT ?2";
constexpr const char* kDeleteOutbox = "DELETE FROM outbox WHERE outbox_id = ?1";
constexpr const char* kCountOutbox = "SELECT count(*) FROM outbox";
// loadReading() reads these columns by position: the six of the meter from 0, then time 6, outcome
// 7, telegram count 8 and xml 9. A column added in the middle shifts those numbers.
constexpr const char* kSelectReading = R"sql(
SELECT m.secondary_address, m.identification, m.primary_address, m.manufacturer, m.version,
       m.medium, r.time_utc, r.outcome, r.telegram_count, r.xml
FROM readings r JOIN meters m ON m.meter_id = r.meter_id WHERE r.reading_id = ?1)sql";

// splitDocuments() cuts right after this text, newline included, so it must match the end of the
// stored documents byte for byte.
constexpr const char* kDocumentEnd = "</MBusData>\n";

// PRAGMA user_version; false with the database's message when the file cannot be read.
bool schemaVersion(sqlite3* db, int& version, std::string& error) {
    SqliteStatement statement;
    if (!statement.prepare(db, "PRAGMA user_version", error)) return false;
    if (!statement.step()) {
        error = sqlite3_errmsg(db);
        return false;
    }
    // SQLite reports 0 for a database that never set its user_version; openReadOnly() relies on
    // that to tell a foreign database from a history of another version.
    version = static_cast<int>(statement.integer(0));
    return true;
}

// "file:" and the path with every byte but letters, digits, "/", "-", "_", "." and "~"
// escaped, then "?immutable=1": SQLite reads the file without any lock or index beside it.
std::string immutableUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // The bytes are taken as unsigned because isalnum() is undefined for negative values, and
    // because a negative byte shifted right by four would index before kHex.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            // A "?" in a file name would otherwise start the query part of the URI and a "%" would
            // be read as an escape. "?" is 0x3F, so its high half 3 and low half F give "%3F".
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + "?immutable=1";
}

// The value as SQL holds it: a whole number as an integer, any other as the nearest double (the
// decimal text, converted once), a text as text.
void bindScaledValue(SqliteStatement& statement, int index, const meaning::Value& value) {
    switch (value.kind) {
        case meaning::Value::Kind::Number: {
            // Multiplies by ten once per step of a positive exponent: mantissa 12 with exponent 2
            // goes 12, 120, 1200 and is bound as an integer. When a step overflows 64 bits the
            // loop stops and the wrapped product is dropped in favour of the double. A negative
            // exponent goes straight to the double, so 20 with exponent -1 is bound as 2.0 and not
            // as the integer 2.
            std::int64_t whole = value.number.mantissa;
            bool exact = value.number.exponent >= 0;
            for (int i = 0; exact && i < value.number.exponent; ++i)
                exact = !__builtin_mul_overflow(whole, 10, &whole);
            if (exact) {
                statement.bind(index, whole);
            } else {
                statement.bind(index, std::optional<double>(std::strtod(
                                          meaning::decimalText(value.number).c_str(), nullptr)));
            }
            return;
        }
        case meaning::Value::Kind::Text:
            statement.bind(index, value.text);
            return;
        case meaning::Value::Kind::Null:
            break;
    }
    statement.bindNull(index);
}

// The meaning columns from `first` on: storage, tariff, subunit (NULL for the special functions,
// whose DIF carries none), quantity, scaled value and unit; all NULL without a meaning.
void bindMeaning(SqliteStatement& statement, int first,
                 const std::optional<meaning::RecordMeaning>& record) {
    // SQLite itself keeps bound parameters over a reset, so each path here binds all six columns;
    // one left out could carry the value of the record before into this row.
    if (!record) {
        for (int i = 0; i < 6; ++i) statement.bindNull(first + i);
        return;
    }
    if (record->hasPlacement) {
        statement.bind(first, static_cast<std::int64_t>(record->placement.storage));
        statement.bind(first + 1, std::int64_t{record->placement.tariff});
        statement.bind(first + 2, std::int64_t{record->placement.subunit});
    } else {
        for (int i = 0; i < 3; ++i) statement.bindNull(first + i);
    }
    statement.bind(first + 3, record->quantity);
    bindScaledValue(statement, first + 4, record->value);
    if (record->unit) {
        statement.bind(first + 5, *record->unit);
    } else {
        statement.bindNull(first + 5);
    }
}

}  // namespace

HistoryDatabase::~HistoryDatabase() { close(); }

// Every statement member has to be in this list. One left out would keep SQLite from closing the
// connection, while db_ is cleared all the same and the handle is lost.
void HistoryDatabase::close() {
    // Statements first: a connection with live statements does not close.
    for (SqliteStatement* statement :
         {&upsertMeter_, &insertReading_, &insertTelegram_, &insertRecord_, &insertOutbox_,
          &selectOutbox_, &deleteOutbox_, &countOutbox_, &selectReading_, &selectRecords_,
          &selectTelegrams_}) {
        *statement = SqliteStatement();
    }
    // sqlite3_close() does nothing with a null handle, so close() may be called on an object that
    // was never opened, or twice.
    sqlite3_close(db_);
    db_ = nullptr;
}

bool HistoryDatabase::connect(const std::string& name, int flags, std::string& error) {
    close();
    // SQLite usually hands back a handle even when opening fails. The message is therefore read
    // from it first, and close() then releases it; a null handle means that there was no memory
    // for one.
    if (sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    return true;
}

bool HistoryDatabase::open(const std::string& path, std::string& error) {
    if (!connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) {
        error = "cannot open " + path + ": " + error;
        return false;
    }
    // FULL makes every commit durable on its own; in WAL mode that is one sync per reading.
    if (!runSql(db_, "PRAGMA journal_mode = WAL", error) ||
        !runSql(db_, "PRAGMA synchronous = FULL", error) ||
        !runSql(db_, "PRAGMA foreign_keys = ON", error) || !migrateSchema(db_, error) ||
        !prepareStatements(error)) {
        error = path + ": " + error;
        close();
        return false;
    }
    return true;
}

bool HistoryDatabase::openReadOnly(const std::string& path, std::string& error) {
    // Closing first makes the early returns below leave the object closed, even when it held
    // another history before.
    close();
    std::error_code failed;
    if (!std::filesystem::is_regular_file(path, failed)) {
        error = "no history at " + path;
        return false;
    }
    // SQLite would take an empty file for a new database; it is rather a history never written.
    if (std::filesystem::file_size(path, failed) == 0 && !failed) {
        error = "the history " + path + " is empty: no poll has stored a reading in it";
        return false;
    }
    int version = -1;
    std::string why;
    // SQLite opens files lazily, so a file it cannot use often shows only at the first read, which
    // is what schemaVersion() does. In that case db_ is still set and its error code can be looked
    // at; when connect() itself fails, db_ is null and the second attempt is skipped.
    bool opened = connect(path, SQLITE_OPEN_READONLY, why) && schemaVersion(db_, version, why);
    // A reader of a WAL file shares the index beside it (FILE-shm) with the writers, and makes
    // it when it is missing. In a read-only folder or on a read-only disk it cannot; when no
    // write-ahead log is there either, the file alone holds every reading and no writer can be
    // at work, so it is read as it lies.
    if (!opened && db_ != nullptr && sqlite3_errcode(db_) == SQLITE_CANTOPEN &&
        !std::filesystem::exists(path + "-wal", failed)) {
        // connect() drops the first connection before it opens the second. SQLITE_OPEN_URI is
        // needed here, as without it SQLite may take the "file:" text for a plain file name.
        opened = connect(immutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, why) &&
                 schemaVersion(db_, version, why);
    }
    if (!opened) {
        error = "cannot read the history " + path + ": " + why;
        close();
        return false;
    }
    // Older and newer versions are both refused, since a read-only connection cannot migrate the
    // file.
    if (version != currentSchemaVersion()) {
        error = version == 0
                    ? "the file " + path + " is not a history"
                    : "the history " + path + " has schema version " + std::to_string(version) +
                          "; this program reads version " + std::to_string(currentSchemaVersion());
        close();
        return false;
    }
    if (!prepareStatements(why)) {
        error = "cannot read the history " + path + ": " + why;
        close();
        return false;
    }
    return true;
}

// Stops at the first statement that does not compile and leaves its message in `error`; both
// callers then close(), which drops the ones already prepared. The writing statements compile on a
// read-only connection too and fail only when they are run.
bool HistoryDatabase::prepareStatements(std::string& error) {
    return upsertMeter_.prepare(db_, kUpsertMeter, error) &&
           insertReading_.prepare(db_, kInsertReading, error) &&
           insertTelegram_.prepare(db_, kInsertTelegram, error) &&
           insertRecord_.prepare(db_, kInsertRecord, error) &&
           insertOutbox_.prepare(db_, kInsertOutbox, error) &&
           selectOutbox_.prepare(db_, kSelectOutbox, error) &&
           deleteOutbox_.prepare(db_, kDeleteOutbox, error) &&
           countOutbox_.prepare(db_, kCountOutbox, error) &&
           selectReading_.prepare(db_, kSelectReading, error) &&
           selectRecords_.prepare(db_, kSelectRecords, error) &&
           selectTelegrams_.prepare(db_, kSelectTelegrams, error);
}

bool HistoryDatabase::storeReading(const app::Reading& reading, bool queueForPublishing,
                                   std::int64_t& readingId, std::string& error) {
    if (!isOpen()) {
        error = "the history is not open";
        return false;
    }
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here, before
    // any row is written, and not halfway through the reading.
    if (!runSql(db_, "BEGIN IMMEDIATE", error)) return false;
    std::int64_t id = 0;
    // A COMMIT that fails can leave the transaction open, so it is rolled back just like a failed
    // write. The rollback reports into a string of its own to keep the first error for the caller.
    if (!writeReading(reading, queueForPublishing, id, error) || !runSql(db_, "COMMIT", error)) {
        std::string ignored;
        runSql(db_, "ROLLBACK", ignored);
        return false;
    }
    readingId = id;
    return true;
}

// Runs inside the transaction of storeReading(): on failure it returns with some rows written and
// leaves undoing them to the caller. The order follows the ids, as the reading needs the meter's
// id, and telegrams, records and the outbox entry need the reading's.
bool HistoryDatabase::writeReading(const app::Reading& reading, bool queueForPublishing,
                                   std::int64_t& readingId, std::string& error) {
    const app::MeterIdentity& meter = reading.meter;
    const std::string time = app::utcTimeText(reading.time);
    upsertMeter_.bind(1, meter.secondaryAddress);
    upsertMeter_.bind(2, meter.id);
    upsertMeter_.bind(3, meter.primaryAddress);
    upsertMeter_.bind(4, meter.manufacturer);
    upsertMeter_.bind(5, std::int64_t{meter.version});
    upsertMeter_.bind(6, meter.medium);
    upsertMeter_.bind(7, time);
    upsertMeter_.bind(8, std::int64_t{reading.outcome == mbus::ReadOutcome::Ok});
    // The upsert returns one row whether it inserted or updated, so a step without a row is a
    // failure. The id has to be read before reset() ends that row.
    if (!upsertMeter_.step()) {
        error = sqlite3_errmsg(db_);
        upsertMeter_.reset();
        return false;
    }
    const std::int64_t meterId = upsertMeter_.integer(0);
    upsertMeter_.reset();

    insertReading_.bind(1, meterId);
    insertReading_.bind(2, time);
    insertReading_.bind(3, mbus::outcomeName(reading.outcome));
    insertReading_.bind(4, std::int64_t{reading.telegramCount});
    insertReading_.bind(5, joinDocuments(reading.xmlDocuments));
    if (!insertReading_.run(error)) return false;
    // Must be read before the next insert on this connection, since each telegram or record row
    // would replace the value.
    readingId = sqlite3_last_insert_rowid(db_);

    for (std::size_t i = 0; i < reading.telegrams.size(); ++i) {
        insertTelegram_.bind(1, readingId);
        insertTelegram_.bind(2, static_cast<std::int64_t>(i));
        insertTelegram_.bindBytes(3, reading.telegrams[i]);
        if (!insertTelegram_.run(error)) return false;
    }
    // Records and meanings are walked with the same index, so this relies on one meaning entry per
    // record, in the order of the records.
    const app::RecordMeanings meanings = app::recordMeanings(reading);
    for (std::size_t i = 0; i < reading.records.size(); ++i) {
        const app::RecordValue& record = reading.records[i];
        insertRecord_.bind(1, readingId);
        insertRecord_.bind(2, std::int64_t{record.recordId});
        insertRecord_.bind(3, record.name);
        insertRecord_.bind(4, record.value);
        insertRecord_.bind(5, app::numericValue(record.value));
        insertRecord_.bind(6, record.unit);
        insertRecord_.bind(7, record.function);
        bindMeaning(insertRecord_, 8, meanings[i]);
        if (!insertRecord_.run(error)) return false;
    }
    // Queued in the same transaction as the reading, so a rollback takes the entry with it and the
    // outbox never names a reading that was not stored.
    if (queueForPublishing) {
        insertOutbox_.bind(1, readingId);
        if (!insertOutbox_.run(error)) return false;
    }
    return true;
}

bool HistoryDatabase::outboxAfter(std::int64_t afterOutboxId, int limit,
                                  std::vector<OutboxEntry>& entries, std::string& error) {
    // The list is emptied before the query runs, so on failure it holds at most the rows read up
    // to then. With ids 3, 5 and 9 queued, afterOutboxId 3 and limit 1 give entry 5.
    entries.clear();
    selectOutbox_.bind(1, afterOutboxId);
    selectOutbox_.bind(2, std::int64_t{limit});
    while (selectOutbox_.step()) {
        entries.push_back({selectOutbox_.integer(0), selectOutbox_.integer(1)});
    }
    // step() returns false at the end of the rows and on an error alike; failed() tells them apart
    // and is asked, like the message, before reset().
    const bool failed = selectOutbox_.failed();
    if (failed) error = sqlite3_errmsg(db_);
    selectOutbox_.reset();
    return !failed;
}

bool HistoryDatabase::removeFromOutbox(const std::vector<std::int64_t>& outboxIds,
                                       std::string& error) {
    if (!runSql(db_, "BEGIN IMMEDIATE", error)) return false;
    for (std::int64_t outboxId : outboxIds) {
        deleteOutbox_.bind(1, outboxId);
        // Deleting an id that matches no row is no error in SQL. A real failure undoes the
        // deletions made so far, so the entries stay queued together.
        if (!deleteOutbox_.run(error)) {
            std::string ignored;
            runSql(db_, "ROLLBACK", ignored);
            return false;
        }
    }
    return runSql(db_, "COMMIT", error);
}

std::int64_t HistoryDatabase::outboxCount() {
    if (!isOpen()) return -1;
    const std::int64_t count = countOutbox_.step() ? countOutbox_.integer(0) : -1;
    countOutbox_.reset();
    return count;
}

bool HistoryDatabase::loadReading(std::int64_t readingId, app::Reading& reading,
                                  std::string& error) {
    selectReading_.bind(1, readingId);
    if (!selectReading_.step()) {
        error = selectReading_.failed() ? sqlite3_errmsg(db_)
                                        : "no reading " + std::to_string(readingId);
        selectReading_.reset();
        return false;
    }
    // Filled aside and moved into `reading` only at the very end, so a failure on the way leaves
    // the caller's object as it was.
    app::Reading loaded;
    loaded.meter = meterAt(selectReading_, 0);
    // Both texts are parsed before either result is judged: the columns are gone after reset(),
    // and this way a single reset() serves good and bad rows.
    const bool timeRead = app::parseUtcTime(selectReading_.text(6), loaded.time);
    const bool outcomeRead = mbus::parseOutcomeName(selectReading_.text(7), loaded.outcome);
    loaded.telegramCount = static_cast<int>(selectReading_.integer(8));
    loaded.xmlDocuments = splitDocuments(selectReading_.text(9));
    selectReading_.reset();
    if (!timeRead || !outcomeRead) {
        error = "reading " + std::to_string(readingId) + " has an unreadable time or outcome";
        return false;
    }

    if (!loadRecords(selectRecords_, readingId, loaded.records, error) ||
        !loadTelegrams(selectTelegrams_, readingId, loaded.telegrams, error))
        return false;
    reading = std::move(loaded);
    return true;
}

// Three things make the check fail: the file cannot be opened, the check cannot be prepared or run
// to its end, or it runs and lists faults. They end in the same `sound` flag, and `faultsFound`
// marks the last one.
bool checkHistoryFile(const std::string& path, std::string& problem, bool* damaged) {
    bool faultsFound = false;
    std::error_code failed;
    if (!std::filesystem::exists(path, failed)) return true;
    sqlite3* db = nullptr;
    bool sound = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    SqliteStatement check;
    if (sound) {
        sqlite3_busy_timeout(db, HistoryDatabase::kBusyTimeoutMs);
        // The 5 limits how many faults SQLite lists. A sound file gives the single row "ok"; other
        // rows are joined with "; " into one message.
        sound = check.prepare(db, "PRAGMA quick_check(5)", problem);
    }
    if (sound) {
        std::string faults;
        while (check.step()) {
            const std::string row = check.text(0);
            if (row != "ok") faults += (faults.empty() ? "" : "; ") + row;
        }
        if (check.failed()) {
            problem = sqlite3_errmsg(db);
            sound = false;
        } else if (!faults.empty()) {
            problem = faults;
            faultsFound = true;
            sound = false;
        }
    } else if (problem.empty()) {
        problem = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    }
    if (damaged != nullptr) {
        // The mask reduces an extended result code to its primary one: SQLITE_CORRUPT_VTAB is 267,
        // and 267 & 0xFF is 11, SQLITE_CORRUPT. `faultsFound` is needed besides, because a check
        // that lists faults as rows still ends without an error code. The code must be read before
        // the connection is closed.
        const int code = db != nullptr ? sqlite3_errcode(db) & 0xFF : SQLITE_NOMEM;
        *damaged = !sound && (faultsFound || code == SQLITE_CORRUPT || code == SQLITE_NOTADB);
    }
    // Finalizes the statement first, as sqlite3_close() refuses a connection that still has one.
    check = SqliteStatement();
    sqlite3_close(db);
    return sound;
}

std::string joinDocuments(const std::vector<std::string>& documents) {
    std::string text;
    // No separator is added, so the documents can be told apart again only by the ending each one
    // brings along.
    for (const std::string& document : documents) text += document;
    return text;
}

std::vector<std::string> splitDocuments(const std::string& text) {
    std::vector<std::string> documents;
    const std::string_view end = kDocumentEnd;
    std::size_t start = 0;
    // The ending is 12 bytes long. In "a</MBusData>\nb</MBusData>\n" it is found at 1, which gives
    // the piece from 0 to 13, and then at 14, which gives 13 to 26, the end of the text. Text
    // after the last ending becomes a document of its own, and an empty text gives no documents.
    // `stop` is always beyond `start`, so the loop ends.
    while (start < text.size()) {
        const std::size_t at = text.find(end, start);
        const std::size_t stop = at == std::string::npos ? text.size() : at + end.size();
        documents.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return documents;
}

}  // namespace history
