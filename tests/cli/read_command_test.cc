/*
 * Runs the read command as a separate process against a meter simulated on a pseudo-terminal, and
 * checks its exit status, both output streams and the files it writes. Expected readings are
 * mostly computed by passing the sample's reply bytes straight to the decoding helpers, so these
 * tests show that the trip over the serial line changes nothing; fixed texts are used where layout
 * or wording matters. Each simulated meter must be started before the command runs and stay alive
 * until it ends. The failure tests tell the stages apart by status: 64 for the command line, 1 for
 * the port, 2 to 5 for the exchange with the meter, 73 for an output file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/reading_report.h"
#include "cli_runner.h"
#include "expected_reading.h"
#include "mbus/hex_bytes.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"
#include "text/ansi_text.h"

namespace cli_test {
namespace {

// The simulated meter on its pseudo-terminal, for one test.
class SimulatedMeter {
  public:
    // Without arguments this is a faultless heat meter. A start that fails is recorded but does
    // not end the test, since gtest's fatal assertions cannot be used in a constructor.
    explicit SimulatedMeter(sim::FaultMode fault = sim::FaultMode::None,
                            const std::string& sample = "heat") {
        sim::MeterConfig config;
        config.sample = sample;
        config.fault = fault;
        std::string error;
        EXPECT_TRUE(meter_.start(config, error)) << error;
    }
    const std::string& device() const { return meter_.devicePath(); }

  private:
    // Destroying the wrapper ends the simulation, so it has to outlive each run that uses
    // device().
    sim::PtyMeter meter_;
};

// The bytes the simulated heat meter is expected to send. findSample has to know the name, as its
// result is dereferenced at once.
const std::vector<unsigned char>& heatReply() { return sim::findSample("heat")->reply; }

// Reads the heat sample by its number, 06479587. `extra` goes after the fixed options, so a test
// can add options but not leave out the port or the number.
ProgramResult readMeter(const std::string& device, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"read", "--port", device, "--id", "06479587"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(cliPath(), args);
}

TEST(ReadCommand, PrintsTheReadingInEveryFormat) {
    const ExpectedReading expected = expectedReading(heatReply());
    // With no points, every format would be compared on an almost empty report and the test would
    // prove little.
    ASSERT_FALSE(expected.points.empty());
    struct Case {
        std::vector<std::string> options;
        app::ReportFormat format;
    };
    // No option at all must give the table, and the value may be joined with an equals sign or
    // stand as its own argument.
    const Case cases[] = {
        {{}, app::ReportFormat::Table},
        {{"--format", "table"}, app::ReportFormat::Table},
        {{"--format=json"}, app::ReportFormat::Json},
        {{"--format", "csv"}, app::ReportFormat::Csv},
    };
    for (const Case& c : cases) {
        // Each format gets a freshly started meter, so no case depends on the state an earlier
        // read left behind.
        SimulatedMeter meter;
        const ProgramResult result = readMeter(meter.device(), c.options);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, app::formatReading(expected.identification, expected.points,
                                                 expected.meanings, c.format));
        // A successful read writes nothing to standard error; scripts can take any text there as a
        // message.
        EXPECT_EQ(result.err, "");
    }
}

TEST(ReadCommand, WritesTheDecodedDocumentAndThePointTable) {
    const ExpectedReading expected = expectedReading(heatReply());
    const std::string folder = scratchFolder("read_files");
    SimulatedMeter meter;
    const ProgramResult result =
        readMeter(meter.device(), {"--xml", folder + "/MBus.xml", "--xls", folder + "/MBus.xls"});
    // The files are worth comparing only after a successful run, hence the fatal assertion.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fileBytes(folder + "/MBus.xml"), expected.xml);
    // The XML is compared byte for byte, but the workbook is read back first and compared by its
    // contents.
    EXPECT_EQ(readWorkbook(folder + "/MBus.xls"), expectedWorkbook(expected.points));
}

TEST(ReadCommand, ShowReplyWritesWhatDecodeReadsBackFromStandardError) {
    // As a user does it: read --show-reply 2>x; duvaro-cli decode < x.
    const ExpectedReading expected = expectedReading(heatReply());
    SimulatedMeter meter;
    const ProgramResult result = readMeter(meter.device(), {"--show-reply"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The reply goes to standard error, so the table on standard output is the same as without the
    // option.
    EXPECT_EQ(result.out, app::formatReading(expected.identification, expected.points,
                                             expected.meanings, app::ReportFormat::Table));
    // The heading starts with a number sign and the bytes follow as hex on the next line. decode
    // has to pass over the heading for the round trip below to work.
    EXPECT_EQ(result.err, "# duvaro-cli read: reply 1 (" + std::to_string(heatReply().size()) +
                              " bytes)\n" + mbus::hexBytesText(heatReply()) + "\n");
    const std::string captured = scratchFolder("show_reply") + "/x";
    std::ofstream(captured, std::ios::binary) << result.err;
    const ProgramResult decoded = runProgramWithInput(cliPath(), {"decode"}, captured);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    // decode's default output is the XML document, so the captured reply must yield the same
    // document as the sample's bytes.
    EXPECT_EQ(decoded.out, expected.xml);
}

// Runs through the whole sample table, so a newly added sample is covered without a new test.
// "error-short" and "error" have their own expected outcome and leave the loop early; the others
// must match the core's reading of the same telegrams.
TEST(ReadCommand, EverySampleMeterReadsLikeTheCoreReadsItsReply) {
    for (const sim::Sample& sample : sim::samples()) {
        sim::MeterConfig config;
        config.sample = sample.name;
        sim::PtyMeter meter;
        std::string error;
        ASSERT_TRUE(meter.start(config, error)) << error;
        if (sample.name == "error-short") {
            // Shorter than any reply taken as whole: the scan waits it out.
            const ProgramResult result =
                runProgram(cliPath(), {"read", "--port", meter.devicePath(), "--id", sample.id});
            // The short reply ends like silence, with the status for a timeout.
            EXPECT_EQ(result.status, 2) << result.err;
            continue;
        }
        // A meter that spreads its records is read to its last telegram.
        std::vector<std::vector<unsigned char>> telegrams = {sample.reply};
        // For a sample that ignores the FCB only the first telegram is expected, so its further
        // telegrams are left out here.
        if (!sample.ignoresFcb)
            telegrams.insert(telegrams.end(), sample.moreTelegrams.begin(),
                             sample.moreTelegrams.end());
        const ExpectedReading expected = expectedReadout(telegrams);
        // A sample without a header gives its number; the others answer to their header's.
        std::string number = sample.id;
        if (number.empty()) {
            // The decoded address has lost its leading zeros, and they are put back to make eight
            // digits: "1234567" has seven, so 8 - 7 = 1 zero is inserted. The min keeps the
            // unsigned subtraction from wrapping round if the address is longer than eight
            // characters.
            number = text::utf16ToAnsi(expected.identification.address);
            number.insert(0, 8 - std::min<std::size_t>(8, number.size()), '0');
        }
        const ProgramResult result =
            runProgram(cliPath(), {"read", "--port", meter.devicePath(), "--id", number});
        if (sample.name == "error") {
            // The meter's refusal is no reading to show.
            EXPECT_EQ(result.status, 4);
            // Standard output stays empty, so a caller cannot take the refusal for a reading.
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err,
                      "duvaro-cli read: the meter reported an error: Application busy\n");
            continue;
        }
        EXPECT_EQ(result.status, 0) << sample.name << ": " << result.err;
        EXPECT_EQ(result.out, app::formatReading(expected.identification, expected.points,
                                                 expected.meanings, app::ReportFormat::Table))
            << sample.name;
    }
}

TEST(ReadCommand, AMeterOfSeveralTelegramsIsReadToItsLastWithoutTheMarkersBetween) {
    // The dialog's exchange brings the first telegram; the command line reads on while the
    // meter says more records follow. The markers of the first two telegrams are no records.
    const std::string folder = scratchFolder("read_telegrams");
    // Both cases start with the same block about the meter. Only the tables differ, and their
    // column widths follow the longest cell, so the shorter table is also narrower.
    const std::string identification =
        "Address       76543210\n"
        "Manufacturer  ELS\n"
        "Version       2\n"
        "Medium        Water\n"
        "\n";
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string out;
        std::string err;
    } cases[] = {
        {"every telegram",
         {"--xml", folder + "/m.xml"},
         identification + "ID  Name              Value       Unit        Function\n"
                          "0   Volume            10000       m m^3       Instantaneous value\n"
                          "1   Volume flow       300         m m^3/h     Instantaneous value\n"
                          "2   Volume            5000        m m^3       Instantaneous value\n"
                          "3   Time Point        2026-12-01  date        Instantaneous value\n"
                          "4   Flow temperature  154         1e-1 deg C  Instantaneous value\n"
                          "5   Error flags       0                       Instantaneous value\n",
         ""},
        {"one telegram, as the dialog reads it",
         {"--max-telegrams", "1"},
         identification + "ID  Name         Value  Unit     Function\n"
                          "0   Volume       10000  m m^3    Instantaneous value\n"
                          "1   Volume flow  300    m m^3/h  Instantaneous value\n"
                          "2                                More records follow\n",
         "duvaro-cli read: warning: more records follow, but the limit of 1 telegram is "
         "reached\n"},
    };
    for (const Case& c : cases) {
        SimulatedMeter meter(sim::FaultMode::None, "multi");
        std::vector<std::string> args = {"read", "--port", meter.device(), "--id", "76543210"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult result = runProgram(cliPath(), args);
        // Stopping at the limit is a warning and not a failure: the status stays 0. In that case
        // the marker remains as record 2, because no telegram follows it in the output.
        EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
    }
    // One document per telegram, each as the meter sent it.
    const sim::Sample& multi = *sim::findSample("multi");
    const std::vector<unsigned char>* telegrams[] = {&multi.reply, &multi.moreTelegrams[0],
                                                     &multi.moreTelegrams[1]};
    // The first document keeps the name given to --xml; later ones get their telegram's number
    // before the extension, starting at 2.
    const char* files[] = {"m.xml", "m-2.xml", "m-3.xml"};
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(fileBytes(folder + "/" + files[t]), expectedReading(*telegrams[t]).xml)
            << files[t];
    // Three telegrams make three documents, and a fourth would mean the command had read past the
    // last one.
    EXPECT_FALSE(std::filesystem::exists(folder + "/m-4.xml"));
}

TEST(ReadCommand, ShowReplyOfSeveralTelegramsDecodesOneTelegramAtATime) {
    SimulatedMeter meter(sim::FaultMode::None, "multi");
    const ProgramResult shown = runProgram(
        cliPath(), {"read", "--port", meter.device(), "--id", "76543210", "--show-reply"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const sim::Sample& multi = *sim::findSample("multi");
    const std::vector<unsigned char>* telegrams[] = {&multi.reply, &multi.moreTelegrams[0],
                                                     &multi.moreTelegrams[1]};
    // Replies are counted from 1 in the headings, while the array index starts at 0.
    std::string expected;
    for (int t = 0; t < 3; ++t)
        expected += "# duvaro-cli read: reply " + std::to_string(t + 1) + " (" +
                    std::to_string(telegrams[t]->size()) + " bytes)\n" +
                    mbus::hexBytesText(*telegrams[t]) + "\n";
    EXPECT_EQ(shown.err, expected);
    // All of them at once are several frames, which decode names as such.
    const std::string captured = scratchFolder("show_replies") + "/x";
    std::ofstream(captured, std::ios::binary) << shown.err;
    const ProgramResult decoded = runProgramWithInput(cliPath(), {"decode"}, captured);
    // The captured text holds three complete frames. decode refuses it with the status for an
    // incorrect reply instead of silently decoding the first.
    EXPECT_EQ(decoded.status, 3);
    EXPECT_NE(decoded.err.find("another frame follows it: decode takes one telegram at a time"),
              std::string::npos)
        << decoded.err;
}

// Each fault must give its own status and the dialog's text at the very start of standard error.
// Only the start is compared, as each expected text breaks off inside the bracketed explanation.
TEST(ReadCommand, FailedScansPrintTheDialogTextAndExitWithTheirStatus) {
    struct Case {
        sim::FaultMode fault;
        int status;
        std::string text;
    };
    const Case cases[] = {
        {sim::FaultMode::Silence, 2, "请求超时 (no answer from the meter in time"},
        {sim::FaultMode::WrongAck, 3, "返回的报文不正确 (the meter's reply is not correct"},
        {sim::FaultMode::BadChecksum, 3, "返回的报文不正确 (the meter's reply is not correct"},
        {sim::FaultMode::AckAlways, 5,
         "E5帧错误 (the meter answered the data request with a lone E5 only"},
    };
    for (const Case& c : cases) {
        SimulatedMeter meter(c.fault);
        const std::string folder = scratchFolder("read_failed");
        const ProgramResult result = readMeter(meter.device(), {"--xml", folder + "/MBus.xml"});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.text, 0), 0u) << result.err;
        // The XML file was asked for, but a failed read must not create it.
        EXPECT_FALSE(std::filesystem::exists(folder + "/MBus.xml"));
    }
}

TEST(ReadCommand, SingleLoneE5IsAskedAgain) {
    // The meter sends a lone E5 once and answers properly after that, so a second request
    // succeeds. With AckAlways the same answer ends in status 5.
    SimulatedMeter meter(sim::FaultMode::AckOnce);
    EXPECT_EQ(readMeter(meter.device()).status, 0);
}

TEST(ReadCommand, PortThatCannotBeOpenedExitsWithOne) {
    struct Case {
        std::string port;
        std::string text;
    };
    // The cases are a path that does not exist, a COM number whose device does not exist, and a
    // device that opens but is no serial line. For a COM number the Chinese text shows just the
    // 99, for a path the whole path.
    const Case cases[] = {
        {"/dev/duvaro-missing",
         "打开串口/dev/duvaro-missing失败! (cannot open the serial port: cannot open "
         "/dev/duvaro-missing: No such file or directory)\n"},
        // COM99 maps to /dev/ttyS98, which no machine has; the text names the COM number
        // and the device it tried.
        {"COM99",
         "打开串口99失败! (cannot open the serial port: COM99 → /dev/ttyS98: cannot open "
         "/dev/ttyS98: No such file or directory)\n"},
        {"/dev/null",
         "打开串口/dev/null失败! (cannot open the serial port: cannot open /dev/null: not a "
         "serial device)\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = readMeter(c.port);
        EXPECT_EQ(result.status, 1) << result.err;
        // The complete text is compared, including the system's own reason for the failure.
        EXPECT_EQ(result.err, c.text);
    }
}

TEST(ReadCommand, MeterNumberIsCheckedBeforeThePortIsTouched) {
    // The port exists and answers, so only the refusal keeps it from being read.
    SimulatedMeter meter;
    // Six digits, nine digits, a letter, and a blank in the middle. The last two are eight
    // characters long, so a check of the length alone would let them pass.
    for (const std::string number : {"123456", "123456789", "0647958x", "0647 587"}) {
        const ProgramResult result =
            runProgram(cliPath(), {"read", "--port", meter.device(), "--id", number});
        EXPECT_EQ(result.status, 64) << number;
        EXPECT_EQ(result.err.rfind("表地址必须是7位或8位数字 (the meter number must have 7 or 8 "
                                   "digits",
                                   0),
                  0u)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
    // An empty value is refused as every option's is.
    const ProgramResult empty =
        runProgram(cliPath(), {"read", "--port", meter.device(), "--id", ""});
    // The empty value gets a different message from the wrong numbers above: it is refused as an
    // option without a value, before its digits matter.
    EXPECT_EQ(empty.status, 64);
    EXPECT_EQ(empty.err.rfind("duvaro-cli read: --id needs a value, not an empty one\n", 0), 0u)
        << empty.err;
}

TEST(ReadCommand, SevenDigitNumberIsTheNumberWithoutItsLeadingZero) {
    // The decoder prints 01234567 as "1234567", and users copy that back.
    sim::MeterConfig config;
    // The meter is given a number with a leading zero, and the command is then called with the
    // seven digits that remain without it.
    config.id = "01234567";
    sim::PtyMeter meter;
    std::string error;
    ASSERT_TRUE(meter.start(config, error)) << error;
    const ProgramResult result =
        runProgram(cliPath(), {"read", "--port", meter.devicePath(), "--id", "1234567"});
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(ReadCommand, BadUsageExitsWith64) {
    // The cases cover missing required options, an option without its value, values outside the
    // allowed set, an unknown option and a stray argument. Opening /dev/null as the port would end
    // in status 1, so 64 also shows that the command line is checked first.
    const std::vector<std::vector<std::string>> cases = {
        {"read"},
        {"read", "--id", "06479587"},
        {"read", "--port", "/dev/null"},
        {"read", "--port", "/dev/null", "--id"},
        {"read", "--port", "/dev/null", "--id", "06479587", "--baud", "1234"},
        {"read", "--port", "/dev/null", "--id", "06479587", "--parity", "mark"},
        {"read", "--port", "/dev/null", "--id", "06479587", "--format", "xml"},
        {"read", "--port", "/dev/null", "--id", "06479587", "--verbose", "1"},
        {"read", "stray"},
    };
    for (const auto& args : cases) {
        const ProgramResult result = runProgram(cliPath(), args);
        EXPECT_EQ(result.status, 64) << args.back();
        // A refusal shows the usage of read itself, so the user sees the options that would have
        // been accepted.
        EXPECT_NE(result.err.find("usage: duvaro-cli read"), std::string::npos) << result.err;
    }
    // Help that was asked for is a success, unlike the usage text printed with a refusal.
    EXPECT_EQ(runProgram(cliPath(), {"read", "--help"}).status, 0);
}

TEST(ReadCommand, UnwritableWorkbookIsReportedAfterTheTable) {
    SimulatedMeter meter;
    // The folder "missing" is never created, so the workbook cannot be opened for writing.
    const std::string path = scratchFolder("read_unwritable") + "/missing/MBus.xls";
    const ProgramResult result = readMeter(meter.device(), {"--xls", path});
    // 73 is EX_CANTCREAT in sysexits.h. The meter has been read by then, so the table must still
    // reach standard output; only the export is lost.
    EXPECT_EQ(result.status, 73);
    EXPECT_NE(result.out.find("Address"), std::string::npos);
    EXPECT_EQ(result.err.rfind("导出'" + path + "'文件失败，该文件被占用!", 0), 0u) << result.err;
}

}  // namespace
}  // namespace cli_test
