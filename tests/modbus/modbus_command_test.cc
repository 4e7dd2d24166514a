// `duvaro-cli poll --modbus` as a process against a simulated meter, read by pymodbus; its
// settings on the command line and in the poll file, and what it refuses.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "sim/pty_meter.h"
#include "sim/samples.h"
#include "tests/modbus/modbus_client.h"
#include "tests/poll/poll_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;

// Bounds for a loaded 2-core machine under sanitizers; the runs normally take a fraction.
constexpr auto kArrival = 60s;

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// a child process is given the path.
std::string writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Each test gets its own simulated meter on a pseudo-terminal and a scratch folder named after the
// test, which holds the database, the log and the files a test writes.
class ModbusCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = test_support::scratchFolder(
            testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string error;
        ASSERT_TRUE(meter_.start(sim::MeterConfig{}, error)) << error;
    }

    // Takes the arguments by value because it puts the subcommand in front and the database path
    // at the end. A true result means that the process was started, not that it accepted its
    // settings; the tests learn that from the log or the exit status.
    bool start(std::vector<std::string> args) {
        args.insert(args.begin(), "poll");
        for (const std::string& arg : {std::string("--db"), folder_ + "/readings.sqlite"})
            args.push_back(arg);
        return poll_.start(poll_test::cliPath(), args, folder_ + "/log");
    }

    std::string logText() const { return poll_test::fileText(folder_ + "/log"); }

    // Waits for `text` in the log; the port the server listens at once it is there.
    bool logShows(const std::string& text) const {
        return poll_test::waitForText(folder_ + "/log", text, kArrival);
    }

    // The tests listen at port 0, which lets the system choose a free port, so the log is the one
    // place to learn the number. Returns an empty string while that line is missing, so wait with
    // logShows() for a later line first.
    std::string servedPort() const {
        std::smatch match;
        const std::string log = logText();
        if (!std::regex_search(log, match, std::regex("serving Modbus TCP at 127.0.0.1:([0-9]+)")))
            return "";
        return match[1];
    }

    std::string folder_;
    sim::PtyMeter meter_;
    poll_test::ChildProcess poll_;
};

// Follows one reading from the meter through the poll to a Modbus client, with the swapped word
// order, and then checks the map file against the same 13 records.
TEST_F(ModbusCommandTest, PollServesTheMeterOverModbusAndWritesTheMapAsAWorkbook) {
    const std::string map = folder_ + "/map.xls";
    // With an hour between readings, a single one falls within the test, so the served values do
    // not change while the client reads them.
    ASSERT_TRUE(
        start({"--port", meter_.devicePath(), "--id", "06479587", "--every", "1h", "--modbus",
               "127.0.0.1:0", "--modbus-map", map, "--modbus-word-order", "cdab"}));
    // Waiting for the reading, not just for the server, matters: until the first good reading the
    // registers have no values to serve.
    ASSERT_TRUE(logShows("064795872D2C0804 ok 13 records")) << logText();
    EXPECT_NE(logText().find("modbus unit 1: 06479587 on " + meter_.devicePath() + "\n"),
              std::string::npos)
        << logText();
    // The word order must be the one the server was started with, or the two halves of each float
    // would be swapped. The client also receives the bytes the meter sent, as hex text.
    const modbus_test::ClientRun values =
        modbus_test::modbusClient({"values", servedPort(), "1", "cdab", poll_test::cliPath(),
                                   modbus_test::hexText(sim::findSample("heat")->reply)});
    EXPECT_EQ(values.output, "ok 13 records\n");
    const modbus_test::ClientRun sheet = modbus_test::modbusClient({"workbook", map});
    // A value is a float32 spread over two 16-bit registers, so the register column goes up in
    // steps of two: record 0 at 0, record 1 at 2.
    EXPECT_TRUE(sheet.output.starts_with(
        "unit,register,secondary_address,record_id,point_name,quantity,storage,tariff,subunit,"
        "unit_of_measure\n"
        "1,0,064795872D2C0804,0,Energy,energy,0,0,0,Wh\n"
        "1,2,064795872D2C0804,1,Volume,volume,0,0,0,m³\n"))
        << sheet.output;
    // One heading line and one line for each of the 13 records.
    EXPECT_EQ(std::count(sheet.output.begin(), sheet.output.end(), '\n'), 14);
    // A termination signal is a normal way to end the poll, so the exit status must be 0.
    poll_.signal(SIGTERM);
    EXPECT_EQ(poll_.wait(kArrival), 0) << logText();
}

// The same path with the settings in a file: a meter pinned to a unit, a second one left to
// automatic numbering, and a map whose .csv name yields plain text instead of a workbook.
TEST_F(ModbusCommandTest, ThePollFileListensAndPinsAMeterToItsUnitWithACsvMap) {
    const std::string map = folder_ + "/map.csv";
    const std::string config = writeFile(
        folder_ + "/poll.ini", "[poll]\nevery=1h\n[modbus]\nlisten=127.0.0.1:0\nmap=" + map +
                                   "\n[meter]\nid=06479587\nmodbus_unit=7\n[line1]\nport=" +
                                   meter_.devicePath() + "\nids=06479587\naddresses=3\n");
    ASSERT_TRUE(start({"--config", config}));
    // Nothing answers at primary address 3. Its line in the log shows that the poll carries on and
    // reports the silent address as an outcome.
    ASSERT_TRUE(logShows("primary-3 no-answer")) << logText();
    const std::string log = logText();
    EXPECT_NE(log.find("modbus unit 7: 06479587 on " + meter_.devicePath() + "\n"),
              std::string::npos)
        << log;
    // The meter without a pin gets unit 1, although the pinned one comes first on the line: a pin
    // takes its own number and does not shift the count for the others.
    EXPECT_NE(log.find("modbus unit 1: primary address 3 on " + meter_.devicePath()),
              std::string::npos)
        << log;
    // The file sets no word order, so this also checks that abcd is the default.
    const modbus_test::ClientRun values =
        modbus_test::modbusClient({"values", servedPort(), "7", "abcd", poll_test::cliPath(),
                                   modbus_test::hexText(sim::findSample("heat")->reply)});
    EXPECT_EQ(values.output, "ok 13 records\n");
    const std::string csv = poll_test::fileText(map);
    EXPECT_TRUE(
        csv.starts_with("unit,register,secondary_address,record_id,point_name,quantity,"
                        "storage,tariff,subunit,unit_of_measure\n"
                        "7,0,064795872D2C0804,0,Energy,energy,0,0,0,Wh\n"))
        << csv;
    // Record 8 starts at register 2 * 8 = 16. A time has no unit of measure, so the line ends in a
    // comma; the point still keeps its registers and its place in the map.
    EXPECT_NE(csv.find("7,16,064795872D2C0804,8,Time Point,datetime,0,0,0,\n"), std::string::npos)
        << csv;
    poll_.signal(SIGTERM);
    EXPECT_EQ(poll_.wait(kArrival), 0) << logText();
}

// Both faults are found at start, before a reading is taken, so that a poll does not run on for
// hours without the server or map it was asked for.
TEST_F(ModbusCommandTest, AnAddressInUseOrAMapThatCannotBeWrittenStopsThePollAtStartWith73) {
    // This socket occupies a port for the whole loop.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    // The bind above asked for port 0, so the number the system assigned has to be read back. It
    // arrives in network byte order, hence ntohs below.
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // The second message is compared up to its last colon; the reason after it comes from the
    // system and is left open.
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--modbus", taken},
         "duvaro-cli poll: cannot listen for Modbus at " + taken + ": Address already in use"},
        {{"--modbus", "127.0.0.1:0", "--modbus-map", folder_ + "/missing/map.csv"},
         "duvaro-cli poll: cannot write the Modbus unit map " + folder_ + "/missing/map.csv: "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--port", meter_.devicePath(), "--id", "06479587"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(start(args));
        EXPECT_EQ(poll_.wait(kArrival), 73) << logText();
        EXPECT_NE(logText().find(c.problem), std::string::npos) << logText();
        // A successful reading would have logged " ok ", so its absence shows that the stop came
        // first.
        EXPECT_EQ(logText().find(" ok "), std::string::npos) << logText();
    }
    close(holder);
}

// Each case is one mistake in the file or on the command line. The message must name the place:
// the line of the key when a single value is wrong, the line of the section heading when the
// section as a whole is.
TEST_F(ModbusCommandTest, ModbusSettingsThatWouldServeWronglyAreRefusedWithTheirLine) {
    // Usually added last, so that the line numbers expected in the messages depend on the text in
    // front of it.
    const std::string line1 = "[line1]\nport=/dev/null\nids=06479587\n";
    const std::string listen = "[modbus]\nlisten=127.0.0.1:0\n";
    // An empty text marks a case that uses the command line alone. Ids are compared as numbers,
    // not as text: 6479587 and 06479587 name the same meter and collide. An IPv6 host needs
    // brackets, since ::1:502 does not show where the host ends.
    const struct {
        std::string text;
        std::vector<std::string> args;
        std::string problem;  ///< after "duvaro-cli poll: "; FILE stands for the file's path
    } cases[] = {
        {"[modbus]\nmap=m.csv\n" + line1,
         {},
         "FILE, line 2: [modbus] map= goes with an address to serve at: listen= in [modbus] or "
         "--modbus"},
        {"[meter]\nid=06479587\nmodbus_unit=3\n" + line1,
         {},
         "FILE, line 1: [meter] modbus_unit= goes with an address to serve at: listen= in "
         "[modbus] or --modbus"},
        {"[modbus]\nlisten=127.0.0.1\n" + line1,
         {},
         "FILE, line 2: [modbus] listen= takes HOST:PORT, such as 127.0.0.1:502 or [::1]:502, "
         "not 127.0.0.1"},
        {listen + "word-order=badc\n" + line1,
         {},
         "FILE, line 3: [modbus] word-order= takes abcd or cdab, not badc"},
        {listen + "[meter]\nid=06479587\nmodbus_unit=256\n" + line1,
         {},
         "FILE, line 5: modbus_unit= takes a unit from 1 to 255, not 256 in [meter]"},
        {listen + "[meter]\nid=06479587\naddress=1\nmodbus_unit=2\n" + line1,
         {},
         "FILE, line 3: [meter] names its meter by id= or by address=, one of the two"},
        {listen + "[meter]\nid=06479587\n" + line1,
         {},
         "FILE, line 3: [meter] gives no modbus_unit="},
        {listen + "[meter]\nid=06479587\nmodbus_unit=2\n[meter]\naddress=1\nmodbus_unit=2\n" +
             line1,
         {},
         "FILE, line 6: [meter] pins unit 2, as [meter] on line 3 does"},
        {listen + "[meter]\nid=06479587\nmodbus_unit=2\n[meter]\nid=6479587\nmodbus_unit=3\n" +
             line1,
         {},
         "FILE, line 6: [meter] names the meter that [meter] on line 3 names"},
        {listen + "[meter]\nid=11111111\nmodbus_unit=2\n" + line1,
         {},
         "FILE, line 3: [meter] names the meter 11111111, which the poll does not read"},
        {listen + "[meter]\naddress=4\nline=line2\nmodbus_unit=2\n" + line1,
         {},
         "FILE, line 3: [meter] line=line2 names no [lineN] section of the file"},
        {listen + "[meter]\nid=06479587\nline=line1\nmodbus_unit=2\n" + line1,
         {},
         "FILE, line 3: [meter] line= goes with address=, not with id="},
        {listen + "[meter]\naddress=4\nmodbus_unit=2\n" + line1 +
             "[line2]\nport=/dev/zero\naddresses=4\n",
         {},
         "FILE, line 3: [meter] address= needs line= when the poll reads several lines"},
        {"",
         {"--port", "/dev/null", "--id", "06479587", "--modbus", "127.0.0.1"},
         "--modbus takes HOST:PORT, such as 127.0.0.1:502 or [::1]:502, not 127.0.0.1"},
        {"",
         {"--port", "/dev/null", "--id", "06479587", "--modbus", "::1:502"},
         "--modbus takes HOST:PORT, such as 127.0.0.1:502 or [::1]:502, not ::1:502"},
        {"",
         {"--port", "/dev/null", "--id", "06479587", "--modbus-map", "m.csv"},
         "--modbus-map and --modbus-word-order go with --modbus"},
        {"",
         {"--port", "/dev/null", "--id", "06479587", "--modbus", "127.0.0.1:0",
          "--modbus-word-order", "badc"},
         "--modbus-word-order takes abcd or cdab"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        std::string problem = c.problem;
        if (!c.text.empty()) {
            const std::string config = writeFile(folder_ + "/poll.ini", c.text);
            args = {"--config", config};
            // The first four characters are the word FILE, with which the message of every case
            // with a file text begins.
            problem.replace(0, 4, config);
        }
        // If a setting were accepted by mistake, the poll would end after one round instead of
        // running until the wait gives up.
        args.insert(args.end(), {"--count", "1"});
        ASSERT_TRUE(start(args));
        EXPECT_EQ(poll_.wait(kArrival), 64) << problem << "\n" << logText();
        const std::string log = logText();
        // The first line has to match in full, so a message with extra words fails; lines after it
        // are not compared.
        EXPECT_EQ(log.substr(0, log.find('\n')), "duvaro-cli poll: " + problem);
    }
}

}  // namespace
