// duvaro-cli scan, read-bus and read over the bus master, against simulated buses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "sim/pty_meter.h"
#include "sim/tcp_meter.h"

namespace cli_test {
namespace {

// A short reply window keeps silent probes cheap; the simulated meters talk at that rate.
constexpr int kFastRate = 38400;
// cli() puts this pair into a command unless told not to. It has to name the rate that busConfig()
// gives the simulated meters by default, so both take it from kFastRate.
const std::vector<std::string> kFast = {"--baud", std::to_string(kFastRate)};

// A description reads kind:id:primary. "heat:12345678:5" is a meter at primary address 5,
// "heat:12345679" without a third field ends up at address 0, and "multi::7" leaves the id to the
// simulator. A description that does not parse marks the test as failed, but the config is still
// returned, since a fatal assertion cannot be used in a function that returns a value.
sim::MeterConfig busConfig(const std::vector<std::string>& descriptions, int baudRate = kFastRate) {
    sim::MeterConfig config;
    config.baudRate = baudRate;
    std::string error;
    EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
    return config;
}

// A simulated bus on a pseudo-terminal, for one test.
class BusOnPty {
  public:
    // A start that fails is recorded with its reason and does not stop the test, because fatal
    // assertions do not work in constructors. The checks after it then fail as well, so read the
    // first failure.
    explicit BusOnPty(const std::vector<std::string>& descriptions, int baudRate = kFastRate) {
        std::string error;
        EXPECT_TRUE(meter_.start(busConfig(descriptions, baudRate), error)) << error;
    }
    const std::string& device() const { return meter_.devicePath(); }

  private:
    sim::PtyMeter meter_;
};

// Puts the arguments together as command, port, rate, then `extra`: cli("scan", dev,
// {"--primary"}) runs `scan --port dev --baud 38400 --primary`. Pass `fast` as false when `extra`
// brings a --baud of its own, or the option is given twice.
ProgramResult cli(const std::string& command, const std::string& port,
                  std::vector<std::string> extra, bool fast = true) {
    std::vector<std::string> args = {command, "--port", port};
    if (fast) args.insert(args.end(), kFast.begin(), kFast.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(cliPath(), args);
}

TEST(ScanCommand, PrimaryScanListsEachAddressThatAnswered) {
    // Address 0 shared by two meters (the factory setting), 5 alone, the rest empty.
    BusOnPty bus({"heat:11111111", "water:22222222", "heat:12345678:5"});
    struct Case {
        const char* format;
        const char* out;
    } cases[] = {
        {"json", R"([{"primary":0,"secondary":null,"collision":true},)"
                 R"({"primary":5,"secondary":"123456782D2C0804","collision":false}])"
                 "\n"},
    };
    for (const Case& c : cases) {
        ProgramResult result = cli("scan", bus.device(), {"--primary", "--format", c.format});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        // Addresses 0 to 250 make 251 probes. The collision at 0 counts as one answer although two
        // meters cause it, and address 5 is the other. The summary is expected on standard error,
        // so that standard output holds nothing but the JSON.
        EXPECT_NE(result.err.find("addresses tried 251, answered 2"), std::string::npos)
            << result.err;
    }
}

// Two of the ids differ only in their eighth digit, so the search has to narrow its mask down to
// that digit to part them. Rows are expected in ascending order of secondary address, not in the
// order described: the water meter comes last in the description and first in the output. In
// 0000004277041407 the id is 00000042, 7704 is the manufacturer ACW with its low byte first, 14 is
// hexadecimal for version 20, and 07 is water.
TEST(ScanCommand, SecondarySearchFindsEveryMeterInEveryFormat) {
    BusOnPty bus({"heat:12345678:5", "heat:12345679", "water:00000042:250"});
    struct Case {
        const char* format;
        const char* out;
    } cases[] = {
        {"table",
         "Secondary         ID        Manufacturer  Version  Medium        Primary\n"
         "0000004277041407  00000042  ACW           20       Water         250\n"
         "123456782D2C0804  12345678  KAM           8        Heat: Outlet  5\n"
         "123456792D2C0804  12345679  KAM           8        Heat: Outlet  0\n"},
        {"csv",
         "secondary,id,manufacturer,version,medium,primary\n"
         "0000004277041407,00000042,ACW,20,Water,250\n"
         "123456782D2C0804,12345678,KAM,8,Heat: Outlet,5\n"
         "123456792D2C0804,12345679,KAM,8,Heat: Outlet,0\n"},
        {"json", R"([{"secondary":"0000004277041407","id":"00000042","manufacturer":"ACW",)"
                 R"("version":20,"medium":"Water","primary":250},)"
                 R"({"secondary":"123456782D2C0804","id":"12345678","manufacturer":"KAM",)"
                 R"("version":8,"medium":"Heat: Outlet","primary":5},)"
                 R"({"secondary":"123456792D2C0804","id":"12345679","manufacturer":"KAM",)"
                 R"("version":8,"medium":"Heat: Outlet","primary":0}])"
                 "\n"},
    };
    for (const Case& c : cases) {
        ProgramResult result = cli("scan", bus.device(), {"--secondary", "--format", c.format});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out) << c.format;
        EXPECT_NE(result.err.find("meters found 3"), std::string::npos) << result.err;
    }
}

// One id has the letter A as its third digit. A search that tries only 0 to 9 there isolates
// 12345678 and can merely report that something still collides under the mask; with --hex-digits
// it tries A too and lists both. The water meter starts with 98, outside the mask 12..., so it
// must not appear in either list. The last mask has 14 characters and is refused.
TEST(ScanCommand, HexDigitsAndMasks) {
    BusOnPty bus({"heat:12AB5678", "heat:12345678", "water:98765432"});
    struct Case {
        std::vector<std::string> options;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--mask", "12FFFFFFFFFFFFFF", "--format", "csv"},
         "secondary,id,manufacturer,version,medium,primary\n"
         "123456782D2C0804,12345678,KAM,8,Heat: Outlet,0\n",
         "meters still collide under 12FFFFFFFFFFFFFF and cannot be told apart (--hex-digits"},
        {{"--mask", "12FFFFFFFFFFFFFF", "--hex-digits", "--format", "csv"},
         "secondary,id,manufacturer,version,medium,primary\n"
         "123456782D2C0804,12345678,KAM,8,Heat: Outlet,0\n"
         "12AB56782D2C0804,12AB5678,KAM,8,Heat: Outlet,0\n",
         "meters found 2"},
        {{"--mask", "12345678FFFFFF"}, "", "--mask takes 16 hexadecimal characters"},
    };
    for (const Case& c : cases) {
        ProgramResult result = cli("scan", bus.device(), c.options);
        // An empty expected output marks the case that is a usage error, which exits with 64; the
        // collision warning alone leaves the status at 0.
        EXPECT_EQ(result.status, c.out[0] == '\0' ? 64 : 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
}

TEST(ScanCommand, APortThatCannotOpenExits1) {
    ProgramResult result = cli("scan", "/nonexistent/tty", {});
    // A port that fails to open gives 1, distinct from the 64 of a wrong option.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot open /nonexistent/tty"), std::string::npos) << result.err;
}

// Runs the CLI as a child whose output goes to files, so a signal can reach it mid-run.
TEST(ScanCommand, CtrlCEndsTheSearchWithWhatWasFound) {
    std::vector<std::string> descriptions;
    // The ids run 10000000, 11111111, 12222222 up to 19999999. They share the first digit and
    // differ in the second, so the search finds them one after another, with 10000000 first and
    // 19999999 last.
    for (int i = 0; i < 10; ++i)
        descriptions.push_back("heat:" + std::to_string(10000000 + i * 1111111));
    // At 2400 baud the search is slow enough for the signal to arrive while meters are still to be
    // found.
    BusOnPty bus(descriptions, 2400);
    const std::string folder = scratchFolder("ctrl-c");
    const std::string out = folder + "/out", err = folder + "/err";
    std::vector<std::string> args = {cliPath(), "scan", "--port",   bus.device(),
                                     "--baud",  "2400", "--format", "csv"};
    // Forks here instead of calling cli(), which returns only once the program has ended: the
    // parent has to read the progress while the child runs.
    pid_t child = ::fork();
    if (child == 0) {
        int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // The pointers lead into the strings of `args`, which must stay unchanged until execv has
        // taken them over. The null pointer ends the list.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Has to come before the kill below: with a failed fork `child` is -1, and kill(-1, ...)
    // signals every process the user may signal. The wait that follows gives up after 600 pauses
    // of 50 ms, about 30 seconds.
    ASSERT_GT(child, 0);
    // Wait until the first meter is listed in the progress, then interrupt.
    for (int i = 0; i < 600 && fileBytes(err).find("meters found 1") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A program that SIGINT simply killed would fail here; it has to catch the signal and exit by
    // itself.
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(WEXITSTATUS(status), 130) << fileBytes(err);
    std::string listed = fileBytes(out);
    // rfind with position 0 matches only at the start, so the header must come first even in a
    // list cut short.
    EXPECT_EQ(listed.rfind("secondary,id,manufacturer,version,medium,primary\n", 0), 0u) << listed;
    EXPECT_NE(listed.find("100000002D2C0804"), std::string::npos) << listed;
    // The last id of the search is missing, which shows that the scan did not run to its end
    // before it stopped.
    EXPECT_EQ(listed.find("199999992D2C0804"), std::string::npos) << "the search ended early";
    EXPECT_NE(fileBytes(err).find("stopped"), std::string::npos);
}

TEST(ReadOverBus, ReadsEveryTelegramByPrimaryAddress) {
    BusOnPty bus({"multi::7", "fcb-ignored::8", "heat:12345678:5", "error-short::9"});
    const std::string folder = scratchFolder("multi");
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int status;
        std::size_t records;  // table rows after the header
        // An empty text is found in any string, so "" means that standard error is not checked.
        const char* err;
    } cases[] = {
        // Two records each, the markers of the first two no records of their own.
        {"three telegrams", {"--address", "7", "--xml", folder + "/m.xml"}, 0, 6, ""},
        {"cut by the limit",
         {"--address", "7", "--max-telegrams", "2"},
         0,
         5,
         "warning: more records follow, but the limit of 2 telegrams is reached"},
        {"FCB ignored", {"--address", "8"}, 0, 3, "warning: the meter sent telegram 1 again"},
        {"a secondary address", {"--id", "123456782D2C0804"}, 0, 13, ""},
        {"a wildcard address", {"--id", "1234567FFFFFFFFF"}, 0, 13, ""},
        {"nobody there", {"--address", "100"}, 2, 0, "no answer: no acknowledgement of SND_NKE"},
        {"the meter's error", {"--address", "9"}, 4, 0, "Application busy"},
        {"a bad address", {"--address", "251"}, 64, 0, "a primary address is a number from 0"},
        {"both", {"--address", "5", "--id", "12345678"}, 64, 0, "exclude each other"},
    };
    for (const Case& c : cases) {
        ProgramResult result = cli("read", bus.device(), c.options);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << c.what << ": " << result.err;
        // The failing cases expect no table, so there are no rows to count.
        if (c.status != 0) continue;
        std::size_t header = result.out.find("ID  Name");
        ASSERT_NE(header, std::string::npos) << result.out;
        std::size_t rows = 0;
        // Starts at the newline that ends the header and counts each newline with text after it.
        // For "H\nr1\nr2\n" the newlines at 1 and 4 count, and the one at 7 is the last character
        // and ends the loop: 2 rows.
        for (std::size_t at = result.out.find('\n', header); at + 1 < result.out.size();
             at = result.out.find('\n', at + 1))
            ++rows;
        EXPECT_EQ(rows, c.records) << c.what << "\n" << result.out;
    }
    // One file per telegram; the records are numbered on across them.
    for (const char* name : {"m.xml", "m-2.xml", "m-3.xml"})
        EXPECT_NE(fileBytes(folder + "/" + name).find("<MBusData>"), std::string::npos) << name;
    EXPECT_FALSE(std::filesystem::exists(folder + "/m-4.xml"));
    // Six records numbered from 0 end at 5. If each telegram restarted its numbering, two records
    // apiece would never get past 1.
    ProgramResult json = cli("read", bus.device(), {"--address", "7", "--format", "json"});
    EXPECT_NE(json.out.find("\"id\":\"5\""), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("More records follow"), std::string::npos) << json.out;

    // --show-reply: a comment and a line of bytes per telegram, each pair decoding to that
    // telegram's document.
    ProgramResult shown = cli("read", bus.device(), {"--address", "7", "--show-reply"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::istringstream lines(shown.err);
    std::string comment, bytes;
    int telegram = 0;
    for (const char* name : {"m.xml", "m-2.xml", "m-3.xml"}) {
        ASSERT_TRUE(std::getline(lines, comment) && std::getline(lines, bytes)) << shown.err;
        const std::string prefix = "# duvaro-cli read: reply " + std::to_string(++telegram) + " (";
        ASSERT_EQ(comment.rfind(prefix, 0), 0u) << comment;
        // The comment line goes into the file along with the bytes, so decode must accept a reply
        // just as --show-reply prints it. The temporary stream is closed at the end of its
        // statement, before decode opens the file.
        const std::string captured = folder + "/reply";
        std::ofstream(captured, std::ios::binary) << comment << "\n" << bytes << "\n";
        const ProgramResult decoded = runProgramWithInput(cliPath(), {"decode"}, captured);
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        // Compares with the files that the first case above wrote through --xml, so that case has
        // to run before this loop.
        EXPECT_EQ(decoded.out, fileBytes(folder + "/" + name)) << name;
    }
    // Three pairs must be all there is on standard error.
    EXPECT_FALSE(std::getline(lines, comment)) << comment;
}

TEST(ReadOverBus, BaudAutoFindsTheSimulatorsRate) {
    sim::MeterConfig config = busConfig({"heat:12345678:5"});
    // Replaces the fast rate from busConfig(), so that the command has to discover 9600 for
    // itself.
    config.baudRate = 9600;
    config.parity = 2;
    sim::TcpMeter gateway;
    std::string error;
    ASSERT_TRUE(gateway.start(config, "127.0.0.1", 0, true, error)) << error;
    std::string port = gateway.url();
    // Swaps only the scheme and keeps host and port. RFC 2217 lets the client set the serial
    // parameters across the network, which trying out rates depends on.
    port.replace(0, port.find("://"), "rfc2217");
    ProgramResult result = cli("read", port, {"--address", "5", "--baud", "auto"}, false);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("the meter answers at 9600 baud"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("12345678"), std::string::npos) << result.out;
    gateway.stop();
}

TEST(ReadBusCommand, WritesOneSheetPerMeterReadBackByXlrd) {
    BusOnPty bus({"heat:12345678:5", "multi::7", "water:22222222:3", "error:31415926:9"});
    const std::string folder = scratchFolder("read-bus");
    const std::string xls = folder + "/bus.xls";
    ProgramResult result = cli("read-bus", bus.device(), {"--xls", xls, "--xml-dir", folder});
    // One meter that fails gives status 3 for the whole run, yet the others are still read. In the
    // table the failed meter has no sheet number, and the numbering passes over it: 1, 2, then 3.
    EXPECT_EQ(result.status, 3) << "one meter failed: " << result.err;
    EXPECT_EQ(result.out,
              "Meter             Primary  Sheet  Records  Outcome\n"
              "123456782D2C0804  5        1      13       ok\n"
              "2222222277041407  3        2      7        ok\n"
              "31415926FFFFFFFF  9               0        meter error: the meter reports an "
              "error: Application busy\n"
              "7654321093150207  7        3      6        ok\n");
    // Each sheet has a header row on top of its records, so 13 records make 14 rows. The last
    // value printed is one less than the record count, 12 for 13; it shows as 12 and not 12.0
    // because the cell holds text, as xlrd returns numbers as floats.
    const char* script =
        "import sys, xlrd\n"
        "book = xlrd.open_workbook(sys.argv[1])\n"
        "for sheet in book.sheets():\n"
        "    print(sheet.name, sheet.nrows, sheet.cell_value(0, 1), sheet.cell_value(1, 1),"
        " sheet.cell_value(sheet.nrows - 1, 3))\n";
    ProgramResult read = runProgram("/usr/bin/python3", {"-c", script, xls});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out,
              "123456782D2C0804 14 Name Energy 12\n"
              "2222222277041407 8 Name Volume 6\n"
              "7654321093150207 7 Name Volume 5\n");
    // Checks the third telegram of the meter with several, and that the meter which reported an
    // error has a document too.
    for (const char* name :
         {"123456782D2C0804.xml", "7654321093150207-3.xml", "31415926FFFFFFFF.xml"})
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
}

TEST(ReadBusCommand, MakesTheXmlFolderThatIsNotThereYet) {
    BusOnPty bus({"heat:12345678:5"});
    const std::string folder = scratchFolder("read-bus-folder");
    // As the README writes it, with a trailing slash, and a folder two levels down.
    for (const std::string& dir : {folder + "/readings/", folder + "/site/2026"}) {
        ProgramResult result =
            cli("read-bus", bus.device(), {"--xls", folder + "/bus.xls", "--xml-dir", dir});
        EXPECT_EQ(result.status, 0) << dir << ": " << result.err;
        EXPECT_TRUE(std::filesystem::exists(dir + "/123456782D2C0804.xml")) << dir;
    }
    // A folder that cannot be had is said at once, before the bus is searched.
    std::ofstream(folder + "/file") << "x";
    ProgramResult refused = cli("read-bus", bus.device(),
                                {"--xls", folder + "/bus.xls", "--xml-dir", folder + "/file/xml"});
    EXPECT_EQ(refused.status, 73);
    // The message names the path component in the way, not the whole folder asked for. Comparing
    // all of standard error also proves that no search progress came before it.
    EXPECT_EQ(refused.err, "duvaro-cli read-bus: --xml-dir: " + folder +
                               "/file is a regular file, not a folder\n");
    EXPECT_EQ(refused.out, "");
}

TEST(ReadBusCommand, NamesThePrimaryScansSheetsAfterTheirMeters) {
    // Two meters given the same secondary address: the later one's sheet goes by its primary
    // address, as sheet names must differ.
    BusOnPty bus({"heat:12345678:5", "fixed::6", "heat:12345678:8"});
    const std::string xls = scratchFolder("read-bus-primary") + "/bus.xls";
    // --primary is needed here, since a secondary search cannot part two meters with the same
    // secondary address.
    ProgramResult result = cli("read-bus", bus.device(), {"--primary", "--xls", xls});
    EXPECT_EQ(result.status, 0) << result.err;
    const char* script =
        "import sys, xlrd\n"
        "print([sheet.name for sheet in xlrd.open_workbook(sys.argv[1]).sheets()])\n";
    ProgramResult read = runProgram("/usr/bin/python3", {"-c", script, xls});
    EXPECT_EQ(read.status, 0) << read.err;
    // Sheets follow the primary addresses 5, 6 and 8. The "fixed" meter's name has F in the eight
    // places after its id.
    EXPECT_EQ(read.out, "['123456782D2C0804', '55667788FFFFFFFF', 'primary 8']\n") << result.out;
}

TEST(ReadBusCommand, MetersOfOneSecondaryAddressKeepTheirOwnXmlFiles) {
    // The later meter's documents go by its primary address, as its sheet does, instead of
    // replacing the earlier one's.
    BusOnPty bus({"heat:12345678:5", "heat:12345678:8"});
    const std::string folder = scratchFolder("read-bus-primary-xml");
    ProgramResult result =
        cli("read-bus", bus.device(), {"--primary", "--format", "csv", "--xml-dir", folder});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> files = {"123456782D2C0804.xml", "primary-8.xml"};
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        written.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no set order, so they are sorted before comparing.
    // Comparing the whole list also catches a file too many.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, files);
}

}  // namespace
}  // namespace cli_test
