#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/reading/reading.h"
#include "history/sqlite_statement.h"

struct sqlite3;

namespace history {

/// One reading waiting in the outbox; entries come out in the order they went in.
struct OutboxEntry {
    std::int64_t outboxId = 0;
    std::int64_t readingId = 0;
};

/// The reading history in one SQLite file (tables meters, readings, telegrams, record_values,
/// outbox).
/// One object per thread: several objects, in one process or several, may use the same file at
/// once (WAL mode; a writer waits up to `kBusyTimeoutMs` for another).
class HistoryDatabase {
  public:
    static constexpr int kBusyTimeoutMs = 10000;

    HistoryDatabase() = default;
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    /// Opens the file, creating it (but not its folder) when missing, switches to WAL and brings
    /// the schema to the current version. False with a readable `error`; the object is closed then.
    bool open(const std::string& path, std::string& error);
    /// Opens an existing history for reading only: the file may be read-only or lie on a
    /// read-only disk, and is never written, created or migrated. False with a readable `error`
    /// naming the file when it is missing, empty, not a history or of another schema version;
    /// the object is closed then. The writing calls fail on such a connection.
    bool openReadOnly(const std::string& path, std::string& error);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    /// Stores the reading in one transaction: the meter (added, or its details and last seen
    /// brought up to date), the reading, its telegrams, its record values with what each means
    /// (`app::recordMeanings`) and, with `queueForPublishing`, its outbox entry. Either all of it
    /// is committed or none of it. `readingId` is set on success.
    bool storeReading(const app::Reading& reading, bool queueForPublishing, std::int64_t& readingId,
                      std::string& error);

    /// Up to `limit` outbox entries after `afterOutboxId` (0 for the oldest), oldest first.
    bool outboxAfter(std::int64_t afterOutboxId, int limit, std::vector<OutboxEntry>& entries,
                     std::string& error);
    /// Removes entries, in one transaction, once the broker has acknowledged their readings;
    /// removing an entry that is gone already succeeds.
    bool removeFromOutbox(const std::vector<std::int64_t>& outboxIds, std::string& error);
    /// Entries still queued; -1 when it cannot be read.
    std::int64_t outboxCount();

    /// Reads a stored reading back whole, its telegrams included (none for a reading stored by a
    /// program of schema version 1); false when there is none of that id.
    bool loadReading(std::int64_t readingId, app::Reading& reading, std::string& error);

    /// The connection, for the queries of the history export.
    sqlite3* handle() const { return db_; }

  private:
    bool connect(const std::string& name, int flags, std::string& error);
    bool prepareStatements(std::string& error);
    bool writeReading(const app::Reading& reading, bool queueForPublishing, std::int64_t& readingId,
                      std::string& error);

    sqlite3* db_ = nullptr;
    SqliteStatement upsertMeter_;
    SqliteStatement insertReading_;
    SqliteStatement insertTelegram_;
    SqliteStatement insertRecord_;
    SqliteStatement insertOutbox_;
    SqliteStatement selectOutbox_;
    SqliteStatement deleteOutbox_;
    SqliteStatement countOutbox_;
    SqliteStatement selectReading_;
    SqliteStatement selectRecords_;
    SqliteStatement selectTelegrams_;
};

/// Runs SQLite's quick check over the file at `path`, reading only. False with `problem` (the
/// first faults found, or why the file cannot be read as a database) when it is damaged or
/// cannot be checked; `damaged`, when given, tells the two apart (a full disk or an I/O error
/// is no damage of the file). A file that is not there passes, having nothing to damage yet.
bool checkHistoryFile(const std::string& path, std::string& problem, bool* damaged = nullptr);

/// The documents of a reading joined into the text stored in `readings.xml`, and split again.
/// Each document ends with "</MBusData>\n", which is where the text is cut.
std::string joinDocuments(const std::vector<std::string>& documents);
std::vector<std::string> splitDocuments(const std::string& text);

}  // namespace history
