/*
 * Runs the `history` command as a child process on a SQLite history and checks its exit status and
 * what it wrote. The fixture stores three readings of a heat meter and one of a water meter
 * through `HistoryDatabase` before a command opens the file; some tests then add a meter or rows
 * of their own. Texts are compared whole or searched, and Python reads the workbook, JSON and CSV
 * back as a separate reader. Further tests cover refused options, a read-only disk and a meter
 * with more readings than a sheet can hold.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "history/history_database.h"
#include "tests/files/child_process.h"
#include "tests/poll/poll_process.h"
#include "tests/support/private_mount.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/variable_data_frame.h"

namespace {

using namespace std::chrono_literals;

// Returns the exit status, or -1 when the program does not start, which matches none of the
// statuses the tests expect. The tests look for error messages in `outPath` too and reuse one path
// for several runs, so each run has to replace the old text.
int runCli(const std::vector<std::string>& args, const std::string& outPath) {
    poll_test::ChildProcess child;
    if (!child.start(poll_test::cliPath(), args, outPath)) return -1;
    return child.wait(60s);
}

class HistoryCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        // The test's name gives it a folder of its own. `current_test_info()` is null outside a
        // running test, so this cannot move to set-up shared by the whole suite.
        folder_ = test_support::scratchFolder(
            testing::UnitTest::GetInstance()->current_test_info()->name());
        db_ = folder_ + "/readings.sqlite";
        // Local to `SetUp`, so the database object is gone before a test runs the command or
        // copies the file.
        history::HistoryDatabase database;
        std::string error;
        ASSERT_TRUE(database.open(db_, error)) << error;
        const auto day = std::chrono::sys_days(std::chrono::year(2026) / 12 / 22);
        // The rounds fall at 07:00, 07:15 and 07:30, times the filter tests rely on. The middle
        // one got no answer and has neither records nor a telegram.
        for (int round = 0; round < 3; ++round) {
            app::Reading heat;
            app::identityFromSecondaryAddress("064795872D2C0804", heat.meter);
            heat.time = day + 7h + std::chrono::minutes(15 * round);
            heat.outcome = round == 1 ? mbus::ReadOutcome::NoAnswer : mbus::ReadOutcome::Ok;
            if (round != 1) {
                heat.records = {
                    {0, "Energy", std::to_string(12345 + round), "kWh", "Instantaneous value"},
                    {1, "Flow temperature", "72.5", "deg C", "Instantaneous value"},
                    {2, "Time Point", "2026-12-01", "date", "Instantaneous value"}};
                // The record texts and the telegram must tell the same energy, as the expected
                // outputs show both the record's value and a meaning that needs the telegram. Low
                // byte first, 0x39 0x30 is 0x3039 = 12345; in the last round 0x3B 0x30 is 12347.
                const auto energy = static_cast<unsigned char>(0x39 + round);
                heat.telegrams = {
                    test_support::variableDataFrame({0x04, 0x06, energy, 0x30, 0x00, 0x00, 0x02,
                                                     0x5A, 0xD5, 0x02, 0x02, 0x6C, 0x41, 0x3C})};
            }
            std::int64_t id = 0;
            ASSERT_TRUE(database.storeReading(heat, false, id, error)) << error;
        }
        app::Reading water;
        // The 16 characters carry the number 12345678, then manufacturer, version and medium,
        // which the outputs show as ACW, version 7 and Water.
        app::identityFromSecondaryAddress("1234567877040707", water.meter);
        water.meter.primaryAddress = 3;
        water.time = day + 7h;
        water.outcome = mbus::ReadOutcome::Ok;
        // Stored without its telegram, as a program of schema version 1 stored every reading.
        water.records = {{0, "Volume", "42", "m m^3", "Instantaneous value"}};
        std::int64_t id = 0;
        ASSERT_TRUE(database.storeReading(water, false, id, error)) << error;
    }

    std::string folder_;
    std::string db_;
};

TEST_F(HistoryCommandTest, WorkbookHasOneSheetPerMeterAndReadsBackWithXlrd) {
    {
        // A meter that never answered the poll, filed under the primary address it was asked at.
        history::HistoryDatabase database;
        std::string error;
        ASSERT_TRUE(database.open(db_, error)) << error;
        app::Reading silent;
        silent.meter.secondaryAddress = "primary-5";
        silent.meter.primaryAddress = 5;
        silent.time = std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) + 8h;
        silent.outcome = mbus::ReadOutcome::NoAnswer;
        std::int64_t id = 0;
        ASSERT_TRUE(database.storeReading(silent, false, id, error)) << error;
    }
    const std::string xls = folder_ + "/history.xls";
    ASSERT_EQ(runCli({"history", "--db", db_, "--xls", xls}, folder_ + "/out"), 0)
        << poll_test::fileText(folder_ + "/out");
    poll_test::ChildProcess python;
    // The script's path is built from an environment variable that has to be set for the test run.
    ASSERT_TRUE(python.start(
        "/usr/bin/python3",
        {std::string(std::getenv("DUVARO_SOURCE_DIR")) + "/tests/poll/read_history_xls.py", xls},
        folder_ + "/cells"));
    ASSERT_EQ(python.wait(60s), 0) << poll_test::fileText(folder_ + "/cells");
    // A sheet line gives index, name, rows and columns. The heat sheet has 5 rows: the identity,
    // the heading and three readings. The water sheet is 4 columns wide because its identity row
    // is longer than its heading. The silent meter has no number or maker, so its identity row
    // holds just `primary-5`, while its sheet is named `primary 5`.
    EXPECT_EQ(poll_test::fileText(folder_ + "/cells"),
              "sheet 0 064795872D2C0804 5 5\n"
              "064795872D2C0804\t06479587\tKAM\tHeat: Outlet\n"
              "Time (UTC)\tOutcome\tEnergy (kWh)\tFlow temperature (deg C)\tTime Point (date)\n"
              "2026-12-22T07:00:00.000Z\tok\t#12345\t72.5\t2026-12-01\n"
              "2026-12-22T07:15:00.000Z\tno-answer\n"
              "2026-12-22T07:30:00.000Z\tok\t#12347\t72.5\t2026-12-01\n"
              "sheet 1 1234567877040707 3 4\n"
              "1234567877040707\t12345678\tACW\tWater\n"
              "Time (UTC)\tOutcome\tVolume (m m^3)\n"
              "2026-12-22T07:00:00.000Z\tok\t#42\n"
              "sheet 2 primary 5 3 2\n"
              "primary-5\n"
              "Time (UTC)\tOutcome\n"
              "2026-12-22T08:00:00.000Z\tno-answer\n");
}

TEST_F(HistoryCommandTest, TextFormatsFilterByMeterAndTime) {
    const std::string out = folder_ + "/out";
    // `--from` at 07:10 cuts the reading of 07:00 and leaves two. The one without an answer still
    // gets a row, padded with empty fields to the heading's 17 columns; the other gets one row per
    // record. The meaning is scaled to the plain unit: 12347 kWh become 12347000 Wh.
    ASSERT_EQ(runCli({"history", "--db", db_, "--id", "06479587", "--from", "2026-12-22T07:10",
                      "--format", "csv"},
                     out),
              0);
    EXPECT_EQ(poll_test::fileText(out),
              "secondary,id,time,outcome,record,name,value,unit,function,meaning_function,"
              "meaning_storage,meaning_tariff,meaning_subunit,meaning_quantity,meaning_value,"
              "meaning_unit,meaning_modifiers\n"
              "064795872D2C0804,06479587,2026-12-22T07:15:00.000Z,no-answer,,,,,,,,,,,,,\n"
              "064795872D2C0804,06479587,2026-12-22T07:30:00.000Z,ok,0,Energy,12347,kWh,"
              "Instantaneous value,instantaneous,0,0,0,energy,12347000,Wh,\n"
              "064795872D2C0804,06479587,2026-12-22T07:30:00.000Z,ok,1,Flow temperature,72.5,"
              "deg C,Instantaneous value,instantaneous,0,0,0,flow_temperature,72.5,°C,\n"
              "064795872D2C0804,06479587,2026-12-22T07:30:00.000Z,ok,2,Time Point,2026-12-01,"
              "date,Instantaneous value,instantaneous,0,0,0,date,2026-12-01,,\n");

    // The full address picks the water meter. It was stored without a telegram, so `telegrams` is
    // 0 and the meaning is null, while the record's own texts are still given.
    ASSERT_EQ(runCli({"history", "--db", db_, "--id", "1234567877040707", "--format", "json"}, out),
              0);
    EXPECT_EQ(poll_test::fileText(out),
              R"([{"secondary":"1234567877040707","id":"12345678","manufacturer":"ACW",)"
              R"("version":7,"medium":"Water","primary":3,"readings":[{"time":)"
              R"("2026-12-22T07:00:00.000Z","outcome":"ok","telegrams":0,"records":[{"id":0,)"
              R"("name":"Volume","value":"42","number":42,"unit":"m m^3","function":)"
              R"("Instantaneous value","meaning":null}]}]}])"
              "\n");

    // `--to` includes its own moment: the readings of exactly 07:00 stay, one for each meter.
    ASSERT_EQ(
        runCli({"history", "--db", db_, "--to", "2026-12-22T07:00", "--format", "table"}, out), 0);
    EXPECT_EQ(poll_test::fileText(out),
              "064795872D2C0804  06479587  KAM  version 8  Heat: Outlet\n"
              "Time (UTC)                Outcome  Energy (kWh)  Flow temperature (deg C)  Time "
              "Point (date)\n"
              "2026-12-22T07:00:00.000Z  ok       12345         72.5                      "
              "2026-12-01\n"
              "\n"
              "1234567877040707  12345678  ACW  version 7  Water  primary 3\n"
              "Time (UTC)                Outcome  Volume (m m^3)\n"
              "2026-12-22T07:00:00.000Z  ok       42\n");
}

// A history holds what meters sent: a text with an escape sequence in it must not drive the
// terminal the table is printed on, nor push the columns out of line.
TEST_F(HistoryCommandTest, TheTableShowsControlCharactersOfStoredTextsAsReplacements) {
    {
        history::HistoryDatabase database;
        std::string error;
        ASSERT_TRUE(database.open(db_, error)) << error;
        app::Reading reading;
        app::identityFromSecondaryAddress("7777777777040707", reading.meter);
        reading.time = std::chrono::sys_days(std::chrono::year(2026) / 12 / 22) + 9h;
        reading.outcome = mbus::ReadOutcome::Ok;
        reading.records = {{0, "Volume\x1b[2J", "4\x1b]0;x\x07", "m^3", "Instantaneous value"}};
        std::int64_t id = 0;
        ASSERT_TRUE(database.storeReading(reading, false, id, error)) << error;
    }
    const std::string out = folder_ + "/out";
    ASSERT_EQ(runCli({"history", "--db", db_, "--id", "77777777", "--format", "table"}, out), 0);
    // Each control character becomes one U+FFFD, the bytes EF BF BD: one for the ESC in the name,
    // two for the ESC and BEL in the value. The printable rest, such as `[2J`, stays as plain
    // text.
    EXPECT_EQ(poll_test::fileText(out),
              "7777777777040707  77777777  ACW  version 7  Water\n"
              "Time (UTC)                Outcome  Volume\xEF\xBF\xBD[2J (m^3)\n"
              "2026-12-22T09:00:00.000Z  ok       4\xEF\xBF\xBD]0;x\xEF\xBF\xBD\n");
}

TEST_F(HistoryCommandTest, JsonAndCsvCarryTheMeaningsReadBackByPython) {
    // `or {}` is needed for the water meter, whose meaning is null and arrives as None.
    // `newline=''` leaves the line ends to the csv module, as its reader expects.
    const char* script =
        "import csv, json, sys\n"
        "for meter in json.load(open(sys.argv[1], encoding='utf-8')):\n"
        "    for reading in meter['readings']:\n"
        "        print(meter['id'], reading['outcome'],\n"
        "              [(r['meaning'] or {}).get('value') for r in reading['records']])\n"
        "for row in csv.DictReader(open(sys.argv[2], encoding='utf-8', newline='')):\n"
        "    print(row['id'], row['outcome'], row['record'], row['meaning_quantity'],\n"
        "          row['meaning_value'], row['meaning_unit'])\n";
    const std::string json = folder_ + "/json";
    const std::string csv = folder_ + "/csv";
    // The JSON holds the whole history and the CSV the readings up to 07:00, so the printout
    // checked below has four lines from the first and four from the second.
    ASSERT_EQ(runCli({"history", "--db", db_, "--format", "json"}, json), 0);
    ASSERT_EQ(runCli({"history", "--db", db_, "--to", "2026-12-22T07:00", "--format", "csv"}, csv),
              0);
    poll_test::ChildProcess python;
    ASSERT_TRUE(python.start("/usr/bin/python3", {"-c", script, json, csv}, folder_ + "/read"));
    ASSERT_EQ(python.wait(60s), 0) << poll_test::fileText(folder_ + "/read");
    EXPECT_EQ(poll_test::fileText(folder_ + "/read"),
              "06479587 ok [12345000, 72.5, '2026-12-01']\n"
              "06479587 no-answer []\n"
              "06479587 ok [12347000, 72.5, '2026-12-01']\n"
              "12345678 ok [None]\n"
              "06479587 ok 0 energy 12345000 Wh\n"
              "06479587 ok 1 flow_temperature 72.5 °C\n"
              "06479587 ok 2 date 2026-12-01 \n"
              "12345678 ok 0   \n");
}

// As `read` takes them: seven digits are the number without its leading zero.
TEST_F(HistoryCommandTest, SevenDigitsFindTheMeterAsReadDoes) {
    const std::string out = folder_ + "/out";
    ASSERT_EQ(runCli({"history", "--db", db_, "--id", "06479587", "--format", "csv"}, out), 0);
    const std::string eight = poll_test::fileText(out);
    // Makes sure that the first run found the meter, as two outputs without readings would also be
    // equal.
    ASSERT_NE(eight.find("064795872D2C0804,06479587,2026-12-22T07:30:00.000Z"), std::string::npos)
        << eight;
    ASSERT_EQ(runCli({"history", "--db", db_, "--id", "6479587", "--format", "csv"}, out), 0);
    EXPECT_EQ(poll_test::fileText(out), eight);
    // A secondary address in lower case is the same address; from equal to to is one moment.
    ASSERT_EQ(runCli({"history", "--db", db_, "--id", "064795872d2c0804", "--from",
                      "2026-12-22T07:30", "--to", "2026-12-22T07:30", "--format", "csv"},
                     out),
              0);
    const std::string text = poll_test::fileText(out);
    // The four lines are the heading and the three records of the 07:30 reading, which shows that
    // both ends of the time range are included.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    EXPECT_NE(text.find("064795872D2C0804,06479587,2026-12-22T07:30:00.000Z,ok,0,Energy,12347,kWh,"
                        "Instantaneous value,"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("07:00:00"), std::string::npos) << text;
}

TEST_F(HistoryCommandTest, MissingHistoryAndBadOptionsAreErrors) {
    const std::string out = folder_ + "/out";
    // Leaves a file of zero bytes, which SQLite opens as a valid database without tables; the
    // command has to report it as an empty history.
    std::ofstream(folder_ + "/empty.sqlite").flush();
    // The statuses follow the customary sysexits numbers: 64 for wrong usage, 66 for input that is
    // missing or empty, 73 for a file that cannot be created. `text` is a part of the expected
    // message.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string text;
    } cases[] = {
        {{"history", "--db", folder_ + "/none.sqlite", "--format", "csv"}, 66, "no history at"},
        {{"history", "--db", folder_ + "/empty.sqlite", "--format", "csv"},
         66,
         "the history " + folder_ + "/empty.sqlite is empty"},
        {{"history", "--db", db_}, 64, "give --xls FILE or --format"},
        {{"history", "--format", "csv"}, 64, "--db is required"},
        {{"history", "--db", db_, "--from", "22.12.2026", "--format", "csv"}, 64, "not a time"},
        {{"history", "--db", db_, "--format", "xml"}, 64, "unknown format"},
        // The reason the workbook could not be written, not only that it could not.
        {{"history", "--db", db_, "--xls", folder_ + "/missing/h.xls"},
         73,
         "cannot write the workbook " + folder_ + "/missing/h.xls: "},
        // Which of the two would win is no guess to leave to the user.
        {{"history", "--db", db_, "--xls", folder_ + "/h.xls", "--format", "csv"},
         64,
         "--xls and --format exclude each other"},
        // Filters that can match nothing would print an empty history as a success.
        {{"history", "--db", db_, "--id", "zzzzzzzz", "--format", "csv"},
         64,
         "the meter number must have 7 or 8 digits, or be 16 hexadecimal characters: zzzzzzzz"},
        {{"history", "--db", db_, "--id", "064795872D2C080", "--format", "csv"},
         64,
         "or be 16 hexadecimal characters: 064795872D2C080\n"},
        {{"history", "--db", db_, "--from", "2027-01-01", "--to", "2026-01-01", "--format", "csv"},
         64,
         "--from 2027-01-01T00:00:00.000Z is after --to 2026-01-01T00:00:00.000Z: no time lies "
         "between them"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runCli(c.args, out), c.status) << c.text;
        EXPECT_NE(poll_test::fileText(out).find(c.text), std::string::npos)
            << poll_test::fileText(out);
    }
    // A failed read must leave the disk as it was. A plain SQLite open creates a missing file,
    // which would turn a mistyped path into an empty history.
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/none.sqlite"));
    EXPECT_EQ(std::filesystem::file_size(folder_ + "/empty.sqlite"), 0u);
}

// A history on a read-only disk (a backup, another user's file) is read without a single
// write, also when a poller that was killed left its write-ahead log with readings behind.
TEST_F(HistoryCommandTest, AReadOnlyHistoryIsReadWithoutWritingToIt) {
    const std::string disk = folder_ + "/disk";
    std::filesystem::create_directories(disk);
    // The mounts are made in a child with a mount namespace of its own, so the test process keeps
    // its view of the disk. The result comes back as text, and `skip` tells that the system does
    // not permit the mount.
    const files_test::ChildResult child = files_test::runInChild([&]() -> std::string {
        if (!test_support::enterPrivateMountNamespace() || !test_support::mountTmpfs(disk, 8 << 20))
            return "skip";
        // Copying the main file is enough, as the fixture has let go of the database and its
        // readings are in that file.
        std::filesystem::copy_file(db_, disk + "/clean.sqlite");
        std::filesystem::copy_file(db_, disk + "/killed.sqlite");
        const files_test::ChildResult killed = files_test::runInChild([&]() -> std::string {
            history::HistoryDatabase database;
            std::string error;
            app::Reading reading;
            app::identityFromSecondaryAddress("064795872D2C0804", reading.meter);
            reading.time = std::chrono::sys_days(std::chrono::year(2026) / 12 / 23) + 7h;
            std::int64_t id = 0;
            if (!database.open(disk + "/killed.sqlite", error) ||
                !database.storeReading(reading, false, id, error))
                return error;
            _exit(0);  // as a SIGKILL would: the log is not written back into the file
        });
        // A child that ends through `_exit` sends no report, so a text here is an error from the
        // database. The `-wal` file must exist, or the run below would read two histories without
        // a log.
        if (!killed.report.empty() || !std::filesystem::exists(disk + "/killed.sqlite-wal"))
            return "no write-ahead log left: " + killed.report;
        // This comes after the writer has ended: a file system cannot be made read-only while a
        // file on it is open for writing.
        if (!test_support::remountReadOnly(disk)) return "cannot remount";
        std::string report;
        for (const char* name : {"clean", "killed"}) {
            // The output goes to the scratch folder, outside the read-only disk, where the parent
            // can still read it for its failure message.
            const std::string out = folder_ + "/" + name + ".csv";
            const int status =
                runCli({"history", "--db", disk + "/" + name + ".sqlite", "--format", "csv"}, out);
            // Each history adds its name, the exit status and the number of lines. For the clean
            // copy that is the heading, 3 + 1 + 3 rows of the heat meter and 1 of the water meter,
            // 9 in all.
            report += std::string(name) + " " + std::to_string(status) + " " +
                      std::to_string(std::ranges::count(poll_test::fileText(out), '\n')) + "\n";
        }
        return report;
    });
    if (child.report == "skip") GTEST_SKIP() << "no permission to mount a tmpfs";
    // The heading and the fixture's eight lines; the killed poller added a reading.
    EXPECT_EQ(child.report, "clean 0 9\nkilled 0 10\n")
        << poll_test::fileText(folder_ + "/clean.csv")
        << poll_test::fileText(folder_ + "/killed.csv");
}

TEST_F(HistoryCommandTest, AMeterWithMoreReadingsThanASheetIsRefusedNotCut) {
    // Writes straight to the table: 65532 rows for meter 1, the heat meter, which was stored
    // first. With its three readings that makes 65535. The new rows bear 2026-12-23, so the last
    // run's `--to` on the day before leaves them out.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    // With the three stored, the heat meter then has one reading more than rows 3 to 65536.
    ASSERT_EQ(sqlite3_exec(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 65532) INSERT INTO readings (meter_id, time_utc, outcome, "
                           "telegram_count, xml) SELECT 1, '2026-12-23T00:00:00.000Z', "
                           "'no-answer', 0, '' FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string out = folder_ + "/out", xls = folder_ + "/big.xls";
    EXPECT_EQ(runCli({"history", "--db", db_, "--xls", xls}, out), 65);
    EXPECT_NE(poll_test::fileText(out).find("064795872D2C0804 has 65535 readings, more than a "
                                            "sheet holds (65534); narrow the export"),
              std::string::npos)
        << poll_test::fileText(out);
    // The refusal must not leave a workbook behind that could be taken for a whole export.
    EXPECT_FALSE(std::filesystem::exists(xls));
    // Narrowed to the first day, it fits.
    ASSERT_EQ(runCli({"history", "--db", db_, "--to", "2026-12-22T23:59", "--xls", xls}, out), 0)
        << poll_test::fileText(out);
}

}  // namespace
