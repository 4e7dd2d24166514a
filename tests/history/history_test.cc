/*
 * Runs the meter history against real SQLite files in scratch folders: a sample heat meter reading
 * is built in memory, stored, and checked both through the history's own calls and through raw SQL
 * on the same connection. The fixture opens a database for each of its tests, while the lock,
 * table and migration tests make what they need themselves. The expected strings follow from the
 * shared sample, so its XML, telegram and record list have to describe the same three records. Row
 * ids are relied on too: a new file numbers its readings from 1 in the order they are stored.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/reading/reading.h"
#include "history/history_database.h"
#include "history/history_lock.h"
#include "history/history_query.h"
#include "history/schema.h"
#include "tests/support/scratch_folder.h"

namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// Compared byte for byte after loading, so white space counts. The Id lacks its leading zero here,
// while the meter's id taken from the secondary address is 06479587.
constexpr const char* kDocument =
    "<MBusData>\n"
    "    <SlaveInformation>\n"
    "        <Id>6479587</Id>\n"
    "    </SlaveInformation>\n"
    "    <DataRecord id=\"0\">\n"
    "        <Function>Instantaneous value</Function>\n"
    "        <Unit>Energy (kWh)</Unit>\n"
    "        <Value>12345</Value>\n"
    "    </DataRecord>\n"
    "    <DataRecord id=\"1\">\n"
    "        <Function>Instantaneous value</Function>\n"
    "        <Unit>Time Point (date)</Unit>\n"
    "        <Value>2026-12-01</Value>\n"
    "    </DataRecord>\n"
    "    <DataRecord id=\"2\">\n"
    "        <Function>Instantaneous value</Function>\n"
    "        <Unit>Flow temperature (1e-1 deg C)</Unit>\n"
    "        <Value>725</Value>\n"
    "    </DataRecord>\n"
    "</MBusData>\n";

// The telegram of that document: 12345 kWh, the date 2026-12-01 at storage 1, 72.5 °C.
const std::vector<unsigned char> kTelegram = {0x68, 0x1D, 0x1D, 0x68, 0x08, 0x05, 0x72, 0x87, 0x95,
                                              0x47, 0x06, 0x2D, 0x2C, 0x08, 0x04, 0x01, 0x00, 0x00,
                                              0x00, 0x04, 0x06, 0x39, 0x30, 0x00, 0x00, 0x42, 0x6C,
                                              0x41, 0x3C, 0x02, 0x5A, 0xD5, 0x02, 0x1F, 0x16};

// Minutes after 07:00 UTC on 2026-12-22. Values past 59 run on into later hours, so at(90) is
// 08:30; one test goes up to 299.
std::chrono::system_clock::time_point at(int minute) {
    return sys_days(std::chrono::year(2026) / 12 / 22) + 7h + std::chrono::minutes(minute);
}

// The identity is decoded from the 16-digit secondary address. Only an Ok reading gets a telegram,
// a document and records; with another outcome they stay empty, as for a meter that gave no
// answer.
app::Reading heatReading(int minute, mbus::ReadOutcome outcome = mbus::ReadOutcome::Ok) {
    app::Reading reading;
    app::identityFromSecondaryAddress("064795872D2C0804", reading.meter);
    reading.meter.primaryAddress = 5;
    reading.time = at(minute);
    reading.outcome = outcome;
    if (outcome == mbus::ReadOutcome::Ok) {
        reading.telegramCount = 1;
        reading.telegrams = {kTelegram};
        reading.xmlDocuments = {kDocument};
        // The record texts are unscaled, as in the document: 725 in units of 1e-1 deg C. The 72.5
        // that a test expects in the database comes from the telegram, not from here.
        reading.records = {{0, "Energy", "12345", "kWh", "Instantaneous value"},
                           {1, "Time Point", "2026-12-01", "date", "Instantaneous value"},
                           {2, "Flow temperature", "725", "1e-1 deg C", "Instantaneous value"}};
    }
    return reading;
}

// The file's folder is named after the running test, so tests of this fixture do not meet in one
// database. db_ is open from SetUp on; a test that needs the file closed calls close() itself.
class HistoryTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ = test_support::scratchFolder(
                    testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "/readings.sqlite";
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a closed
        // database.
        ASSERT_TRUE(db_.open(path_, error)) << error;
    }

    // Returns the id that storeReading assigned. A failure is recorded but does not end the test.
    // With `queue` false the reading is stored without an outbox entry.
    std::int64_t store(const app::Reading& reading, bool queue = true) {
        std::int64_t id = 0;
        std::string error;
        EXPECT_TRUE(db_.storeReading(reading, queue, id, error)) << error;
        return id;
    }

    // Gives the first column of the first row as text, so a count comes back as "3". No row, a
    // NULL and a statement that does not compile all give an empty string, because stepping a null
    // statement returns an error and not a row. An expected value should therefore not be empty,
    // or a misspelt query would pass.
    std::string scalar(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_.handle(), sql, -1, &statement, nullptr);
        std::string value;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Needed before the database can close: SQLite refuses sqlite3_close while a statement is
        // open. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        return value;
    }

    std::string path_;
    history::HistoryDatabase db_;
};

TEST_F(HistoryTest, NewFileIsInWalModeAtTheCurrentSchemaVersion) {
    EXPECT_EQ(scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar("PRAGMA user_version"), std::to_string(history::currentSchemaVersion()));
    // All names in one sorted string, so a table too many fails as well as a missing one. The
    // sqlite_ filter leaves out internal tables such as sqlite_sequence, which AUTOINCREMENT
    // brings along.
    EXPECT_EQ(scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                     "WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name)"),
              "meters,outbox,readings,record_values,telegrams");
}

TEST_F(HistoryTest, StoredReadingReadsBackWhole) {
    const std::int64_t id = store(heatReading(0));
    app::Reading loaded;
    std::string error;
    ASSERT_TRUE(db_.loadReading(id, loaded, error)) << error;
    EXPECT_EQ(loaded.meter.secondaryAddress, "064795872D2C0804");
    EXPECT_EQ(loaded.meter.id, "06479587");
    // The address splits into 06479587, 2D2C, 08 and 04: id, manufacturer, version and medium. The
    // manufacturer's bytes come low first, so 0x2C2D in groups of five bits is 11, 1, 13, the
    // letters K, A, M.
    EXPECT_EQ(loaded.meter.manufacturer, "KAM");
    EXPECT_EQ(loaded.meter.version, 8);
    EXPECT_EQ(loaded.meter.medium, "Heat: Outlet");
    EXPECT_EQ(loaded.meter.primaryAddress, 5);
    EXPECT_EQ(loaded.time, at(0));
    EXPECT_EQ(loaded.outcome, mbus::ReadOutcome::Ok);
    EXPECT_EQ(loaded.xmlDocuments, std::vector<std::string>{kDocument});
    EXPECT_EQ(loaded.telegrams, std::vector<std::vector<unsigned char>>{kTelegram});
    ASSERT_EQ(loaded.records.size(), 3u);
    EXPECT_EQ(loaded.records[1].name, "Time Point");
    EXPECT_EQ(loaded.records[1].unit, "date");
    EXPECT_EQ(loaded.records[1].value, "2026-12-01");
    // The numeric column holds a number only where the value text is one.
    EXPECT_EQ(scalar("SELECT group_concat(coalesce(value_number, 'null'), ',') FROM "
                     "(SELECT value_number FROM record_values ORDER BY record_id)"),
              "12345.0,null,725.0");
    // UTC text of fixed width down to milliseconds, so the order of the texts is the order of the
    // times.
    EXPECT_EQ(scalar("SELECT time_utc FROM readings"), "2026-12-22T07:00:00.000Z");
}

// Checks the columns worked out from the telegram beside the plain texts. 12345 kWh becomes the
// integer 12345000 in Wh, 725 tenths of a degree become the real 72.5, and the date stays text
// without a unit.
TEST_F(HistoryTest, RecordValuesHoldWhatEachRecordMeans) {
    store(heatReading(0));
    // typeof() shows the type SQLite really stored, which the value alone would hide. The date's
    // storage number 1 comes from its telegram byte 0x42, whose bit 6 is set; that it equals the
    // record id is chance.
    EXPECT_EQ(scalar("SELECT group_concat(row, ' | ') FROM (SELECT record_id || ',' || "
                     "storage || ',' || tariff || ',' || subunit || ',' || quantity || ',' || "
                     "typeof(scaled_value) || ':' || scaled_value || ',' || "
                     "coalesce(scaled_unit, 'null') AS row FROM record_values ORDER BY record_id)"),
              "0,0,0,0,energy,integer:12345000,Wh | 1,1,0,0,date,text:2026-12-01,null | "
              "2,0,0,0,flow_temperature,real:72.5,°C");
    // A record whose meaning cannot be told keeps its texts, the meaning columns stay empty.
    app::Reading cut = heatReading(1);
    cut.telegrams.clear();
    // The second reading of a new file, hence reading_id = 2 in the query. All three of its
    // records must match, so the count is 3.
    store(cut);
    EXPECT_EQ(scalar("SELECT count(*) FROM record_values WHERE reading_id = 2 AND storage IS NULL "
                     "AND quantity IS NULL AND scaled_value IS NULL AND scaled_unit IS NULL"),
              "3");
}

// A failed poll adds a row to readings but must not touch what is known about the meter. last_seen
// thus means the last time the meter answered, not the last time it was asked.
TEST_F(HistoryTest, FailedReadingKeepsTheMetersDetailsAndLastSeen) {
    store(heatReading(0));
    app::Reading failed = heatReading(15, mbus::ReadOutcome::NoAnswer);
    // With the manufacturer empty and the primary address unset, a plain overwrite of the meter's
    // row would lose KAM and 5.
    failed.meter.manufacturer.clear();
    failed.meter.primaryAddress.reset();
    store(failed);
    EXPECT_EQ(scalar("SELECT manufacturer || ' ' || primary_address || ' ' || first_seen || ' ' "
                     "|| last_seen FROM meters"),
              "KAM 5 2026-12-22T07:00:00.000Z 2026-12-22T07:00:00.000Z");
    // The next good reading moves last_seen from 07:00 straight to 07:30; the failure at 07:15
    // never showed there.
    store(heatReading(30));
    EXPECT_EQ(scalar("SELECT last_seen FROM meters"), "2026-12-22T07:30:00.000Z");
    EXPECT_EQ(scalar("SELECT group_concat(outcome, ',') FROM readings"), "ok,no-answer,ok");
}

// The clash appears only at the second of three records, when storing is already under way. Even
// so, the meter, the reading and the queue entry must all be absent afterwards, since they belong
// to one transaction.
TEST_F(HistoryTest, AReadingThatCannotBeStoredLeavesNothingBehind) {
    app::Reading broken = heatReading(0);
    broken.records[1].recordId = 0;  // the same record twice breaks the primary key
    std::int64_t id = 0;
    std::string error;
    EXPECT_FALSE(db_.storeReading(broken, true, id, error));
    EXPECT_NE(error.find("UNIQUE"), std::string::npos) << error;
    for (const char* table : {"meters", "readings", "record_values", "outbox"}) {
        // A table name cannot be bound as a parameter, so it is joined into the statement; the
        // names are the literals above.
        EXPECT_EQ(scalar(("SELECT count(*) FROM " + std::string(table)).c_str()), "0") << table;
    }
    // The connection is usable afterwards: the failed transaction was rolled back.
    EXPECT_GT(store(heatReading(1)), 0);
}

// The outbox is walked by id: outboxAfter gives the entries past the id handed in, so 0 starts at
// the beginning and the last id seen carries on from there.
TEST_F(HistoryTest, OutboxComesOutInOrderAndShrinksOnRemoval) {
    const std::int64_t first = store(heatReading(0));
    store(heatReading(1), false);  // stored without publishing: never queued
    const std::int64_t third = store(heatReading(2));
    std::vector<history::OutboxEntry> entries;
    std::string error;
    ASSERT_TRUE(db_.outboxAfter(0, 10, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].readingId, first);
    EXPECT_EQ(entries[1].readingId, third);
    ASSERT_TRUE(db_.outboxAfter(entries[0].outboxId, 10, entries, error));
    // One entry and not three: the result replaces what the vector held.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].readingId, third);

    // The same id twice removes one entry and is no error. entries[0] is the third reading's entry
    // by now, so the first reading's stays and the count is 1.
    ASSERT_TRUE(db_.removeFromOutbox({entries[0].outboxId, entries[0].outboxId}, error));
    EXPECT_EQ(db_.outboxCount(), 1);
    // Ids are never reused, so a reading queued after a removal still sorts last.
    store(heatReading(3));
    // The removed entry had id 2, the highest. If ids were reused, the new entry would get 2 again
    // and a walk that had already passed 2 would miss it; here it comes after 2 and is found.
    ASSERT_TRUE(db_.outboxAfter(entries[0].outboxId, 10, entries, error));
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(HistoryTest, NewerSchemaIsRefusedAndOlderFileReopens) {
    store(heatReading(0));
    db_.close();
    std::string error;
    ASSERT_TRUE(db_.open(path_, error)) << error;
    EXPECT_EQ(db_.outboxCount(), 1);
    // SQLite stores user_version in the file header and gives it no meaning of its own. The file
    // stays sound, so only the history's own version check can refuse it.
    ASSERT_EQ(sqlite3_exec(db_.handle(), "PRAGMA user_version = 99", nullptr, nullptr, nullptr),
              SQLITE_OK);
    db_.close();
    EXPECT_FALSE(db_.open(path_, error));
    EXPECT_NE(error.find("schema version 99, newer than this program knows"), std::string::npos)
        << error;
}

TEST_F(HistoryTest, AReaderOpensOnlyAHistoryAndNeverWritesIt) {
    store(heatReading(0));
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    // The temporary stream creates the file and closes it at the end of the statement, leaving
    // zero bytes.
    std::ofstream(folder + "/empty.sqlite").flush();
    {
        // Another program's SQLite file: a database, but no history.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((folder + "/other.sqlite").c_str(), &other), SQLITE_OK);
        sqlite3_exec(other, "CREATE TABLE notes (text)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    // No file, no content and foreign content each have a message of their own, and the messages
    // are compared whole.
    const struct {
        std::string path;
        std::string error;
    } refused[] = {
        {folder + "/none.sqlite", "no history at " + folder + "/none.sqlite"},
        {folder + "/empty.sqlite",
         "the history " + folder + "/empty.sqlite is empty: no poll has stored a reading in it"},
        {folder + "/other.sqlite", "the file " + folder + "/other.sqlite is not a history"},
    };
    for (const auto& c : refused) {
        history::HistoryDatabase reader;
        std::string error;
        EXPECT_FALSE(reader.openReadOnly(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(reader.isOpen());
    }
    // A refusal leaves the disk as it was. An open that may create would leave a file here, and
    // one that may write could put a schema into the empty file.
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.sqlite"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/empty.sqlite"), 0u);

    history::HistoryDatabase reader;
    std::string error;
    // The fixture's db_ still has the file open, so this also shows a reader working beside the
    // writing connection.
    ASSERT_TRUE(reader.openReadOnly(path_, error)) << error;
    app::Reading loaded;
    EXPECT_TRUE(reader.loadReading(1, loaded, error)) << error;
    std::int64_t id = 0;
    EXPECT_FALSE(reader.storeReading(heatReading(1), false, id, error));
    // This is SQLite's own wording, so the refusal comes from the read-only connection itself.
    EXPECT_EQ(error, "attempt to write a readonly database");
}

TEST_F(HistoryTest, TheCheckFindsOverwrittenPagesAndPassesASoundOrMissingFile) {
    // 300 readings, each with its document and telegram, make the file long enough for the damage
    // below to fall inside it.
    for (int minute = 0; minute < 300; ++minute) store(heatReading(minute));
    // Closing the last connection moves the write-ahead log into the main file. Otherwise sound
    // copies of pages could still lie in the log and hide the damage.
    db_.close();
    std::string problem;
    EXPECT_TRUE(history::checkHistoryFile(path_, problem)) << problem;
    // A file that does not exist yet counts as sound, and looking for it must not create it.
    EXPECT_TRUE(history::checkHistoryFile(path_ + ".none", problem)) << problem;
    EXPECT_FALSE(std::filesystem::exists(path_ + ".none"));
    {
        // Pages of the table of record values, in the middle of the file.
        std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
        // With SQLite's usual 4096-byte pages this is offset 81920, the start of page 21, and
        // three pages are overwritten. Page 1 with the header stays whole, so the file still opens
        // as a database and only a look at its pages finds the damage.
        file.seekp(20 * 4096);
        file << std::string(3 * 4096, '\xA5');
    }
    bool damaged = false;
    EXPECT_FALSE(history::checkHistoryFile(path_, problem, &damaged));
    EXPECT_FALSE(problem.empty());
    EXPECT_TRUE(damaged);
    {
        // Truncation takes the header away too, so this time the file is not recognised as a
        // database at all.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << "not a database at all, but "
                                                                    "long enough to be looked at";
    }
    // Reset, so that true after the call can only come from that call.
    damaged = false;
    EXPECT_FALSE(history::checkHistoryFile(path_, problem, &damaged));
    EXPECT_EQ(problem, "file is not a database");
    EXPECT_TRUE(damaged);
}

TEST(HistoryLockTest, OneHolderAtATimeTheRivalToldItsProcessAndAStaleFileLocksNothing) {
    const std::string path = test_support::scratchFolder("lock") + "/readings.sqlite";
    // What a killed poller leaves: the file with its id, but no lock on it.
    std::ofstream(path + ".lock") << "999999\n";
    std::string error;
    {
        history::HistoryLock first;
        // The file left behind names process 999999, and acquire still succeeds: what counts is
        // the lock held on the file, not its presence or its text. The id serves the message to a
        // rival.
        ASSERT_TRUE(first.acquire(path, error)) << error;
        std::ifstream owner(path + ".lock");
        std::string text((std::istreambuf_iterator<char>(owner)), {});
        // The old id has been replaced, not added to.
        EXPECT_EQ(text, std::to_string(getpid()) + "\n");
        // A second object in the same process is refused as well, so the lock belongs to the
        // object. A per-process lock such as fcntl's F_SETLK would let it through. It is also why
        // the rival named in the message is this very process.
        history::HistoryLock second;
        EXPECT_FALSE(second.acquire(path, error));
        EXPECT_EQ(error, "the history " + path + " is in use by another poll (process " +
                             std::to_string(getpid()) +
                             "); a history belongs to one poll at a "
                             "time");
    }
    // `first` gave up its lock at the end of its scope, so the same path can be taken again.
    history::HistoryLock again;
    EXPECT_TRUE(again.acquire(path, error)) << error;
}

// One meter is read at 07:00, 07:15 and 07:30, a second one at 07:15 only. Each case counts the
// meters returned and the readings of the first of them.
TEST_F(HistoryTest, QueryFiltersByMeterAndTimeWithValuesBoundNotSpliced) {
    store(heatReading(0));
    store(heatReading(15));
    store(heatReading(30));
    app::Reading other = heatReading(15);
    app::identityFromSecondaryAddress("12345678FFFF0707", other.meter);
    store(other);

    struct Case {
        std::string meter;
        // Minutes for at(); an empty one leaves that end of the time range open.
        std::optional<int> from, to;
        std::size_t meters, readingsOfFirst;
    };
    // Both limits are inclusive: from 15 keeps 07:15 and 07:30, and up to 0 keeps 07:00. A meter
    // without a reading in the range is left out altogether, so that last case returns one meter.
    // The full address matches in lower case too. The text with the quote is compared as a plain
    // value and finds nothing.
    const Case cases[] = {
        {"", {}, {}, 2, 3}, {"06479587", {}, {}, 1, 3}, {"064795872d2c0804", 10, 20, 1, 1},
        {"", 15, {}, 2, 2}, {"", {}, 0, 1, 1},          {"06479587' OR '1'='1", {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        history::HistoryFilter filter;
        filter.meter = c.meter;
        if (c.from) filter.from = at(*c.from);
        if (c.to) filter.to = at(*c.to);
        std::vector<history::MeterHistory> meters;
        std::string error;
        ASSERT_TRUE(history::queryHistory(db_.handle(), filter, meters, error)) << error;
        ASSERT_EQ(meters.size(), c.meters) << c.meter;
        if (c.meters > 0) {
            // Meter 06479587 has to come first; the other one has a single reading, so the
            // expected 3 and 2 would fail in the opposite order.
            EXPECT_EQ(meters[0].readings.size(), c.readingsOfFirst) << c.meter;
        }
    }
}

// tabulate works on memory alone, so no database is opened. Record 0 is an energy in the first
// reading and a volume in the last, which must give two columns and not mix the two in one.
TEST(HistoryTableTest, OneColumnPerRecordAndSameHeadingsToldApart) {
    history::MeterHistory meter;
    app::Reading first;
    first.outcome = mbus::ReadOutcome::Ok;
    first.records = {{0, "Energy", "12", "kWh", "Instantaneous value"},
                     {1, "Energy", "10", "kWh", "Instantaneous value"},
                     {2, "Fabrication number", "7", "", "Instantaneous value"}};
    app::Reading failed;
    failed.outcome = mbus::ReadOutcome::NoAnswer;
    app::Reading changed;
    changed.outcome = mbus::ReadOutcome::Ok;
    changed.records = {{0, "Volume", "3", "m^3", "Instantaneous value"}};
    meter.readings = {first, failed, changed};

    const history::HistoryTable table = history::tabulate(meter);
    std::vector<std::string> headings;
    for (const auto& column : table.columns) headings.push_back(column.heading);
    // Columns go by record id, and id 0 has two of them. The id is added only where a heading
    // occurs twice, as with Energy (kWh) at 0 and 1. A record without a unit gets no brackets.
    EXPECT_EQ(headings, (std::vector<std::string>{"Energy (kWh) #0", "Volume (m^3)",
                                                  "Energy (kWh) #1", "Fabrication number"}));
    ASSERT_EQ(table.rows.size(), 3u);
    // Every row has a cell for each column of the whole table. A record the reading lacks gives an
    // empty text, which keeps the rows aligned.
    EXPECT_EQ(table.rows[0].values, (std::vector<std::string>{"12", "", "10", "7"}));
    EXPECT_EQ(table.rows[1].outcome, "no-answer");
    EXPECT_EQ(table.rows[1].values, (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(table.rows[2].values, (std::vector<std::string>{"", "3", "", ""}));
}

// The statements of schema version 1, as the first release made its files.
constexpr const char* kVersion1Schema = R"sql(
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
INSERT INTO meters VALUES (1, '064795872D2C0804', '06479587', 5, 'KAM', 8, 'Heat: Outlet',
                           '2026-12-22T07:00:00.000Z', '2026-12-22T07:00:00.000Z');
INSERT INTO readings VALUES (1, 1, '2026-12-22T07:00:00.000Z', 'ok', 1, '<MBusData>
</MBusData>
');
INSERT INTO readings VALUES (2, 1, '2026-12-22T07:15:00.000Z', 'no-answer', 0, '');
INSERT INTO record_values VALUES (1, 0, 'Energy', '12345', 12345.0, 'kWh', 'Instantaneous value');
INSERT INTO record_values VALUES (1, 1, 'Time Point', '2026-12-01', NULL, 'date',
                                  'Instantaneous value');
INSERT INTO outbox VALUES (1, 2);
PRAGMA user_version = 1;
)sql";

// The old file is built with raw SQL, so its layout does not depend on the current schema code. It
// holds one good reading, one failed reading and one queue entry, and all of them must survive the
// migration.
TEST(HistoryMigrationTest, AVersion1FileKeepsEveryReadingAndTakesNewOnes) {
    const std::string path = test_support::scratchFolder("version1") + "/readings.sqlite";
    {
        sqlite3* old = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(old, kVersion1Schema, nullptr, nullptr, &message), SQLITE_OK)
            << message;
        // Closed before the history opens the file, so the migration does not meet a second
        // connection.
        sqlite3_close(old);
    }
    // An export never migrates: it names the versions instead.
    history::HistoryDatabase reader;
    std::string error;
    // This has to come before db.open below: afterwards the file has version 2 and would be
    // accepted, as the last line of the test shows.
    EXPECT_FALSE(reader.openReadOnly(path, error));
    EXPECT_NE(error.find("has schema version 1; this program reads version 2"), std::string::npos)
        << error;

    history::HistoryDatabase db;
    ASSERT_TRUE(db.open(path, error)) << error;
    // A literal on purpose of the check: a schema version 3 makes this line fail, and the text
    // compared above with it.
    EXPECT_EQ(history::currentSchemaVersion(), 2);
    app::Reading old;
    ASSERT_TRUE(db.loadReading(1, old, error)) << error;
    EXPECT_EQ(old.meter.secondaryAddress, "064795872D2C0804");
    EXPECT_EQ(old.outcome, mbus::ReadOutcome::Ok);
    EXPECT_EQ(old.xmlDocuments, std::vector<std::string>{"<MBusData>\n</MBusData>\n"});
    // Version 1 has no place for telegrams, so a migrated reading has none.
    EXPECT_TRUE(old.telegrams.empty());
    ASSERT_EQ(old.records.size(), 2u);
    EXPECT_EQ(old.records[1].value, "2026-12-01");
    ASSERT_TRUE(db.loadReading(2, old, error)) << error;
    EXPECT_EQ(old.outcome, mbus::ReadOutcome::NoAnswer);
    EXPECT_EQ(db.outboxCount(), 1);

    std::int64_t id = 0;
    ASSERT_TRUE(db.storeReading(heatReading(30), true, id, error)) << error;
    // The AUTOINCREMENT counter came across too: after readings 1 and 2 the next id is 3.
    EXPECT_EQ(id, 3);
    std::vector<history::MeterHistory> meters;
    ASSERT_TRUE(history::queryHistory(db.handle(), {}, meters, error)) << error;
    // The new reading joined the migrated meter through its secondary address. A single meter with
    // three readings shows that no second row was made for it.
    ASSERT_EQ(meters.size(), 1u);
    ASSERT_EQ(meters[0].readings.size(), 3u);
    EXPECT_TRUE(meters[0].readings[0].telegrams.empty());
    // Readings come in time order, so index 2 is the one just stored at 07:30 and index 0 the
    // migrated one from 07:00.
    EXPECT_EQ(meters[0].readings[2].telegrams, std::vector<std::vector<unsigned char>>{kTelegram});
    db.close();
    // The same object that refused the file above accepts it now, so a failed open does not spoil
    // it.
    EXPECT_TRUE(reader.openReadOnly(path, error)) << error;
}

}  // namespace
