// What each record means, in the outputs of read and read-bus, read back by Python's own JSON
// and CSV readers; and read --explain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"

namespace cli_test {
namespace {

// A simulated meter, or a bus of them, on a pseudo-terminal, for one test.
class SimulatedLine {
  public:
    // Constructors cannot use ASSERT_TRUE, because gtest's fatal assertions need a function
    // returning void. A failed start is therefore recorded with its error text, and the test runs
    // on.
    explicit SimulatedLine(const sim::MeterConfig& config) {
        std::string error;
        EXPECT_TRUE(meter_.start(config, error)) << error;
    }
    const std::string& device() const { return meter_.devicePath(); }

  private:
    // The simulation lasts as long as this member, so a test keeps its SimulatedLine in scope
    // until the last program run against device() has ended.
    sim::PtyMeter meter_;
};

// Without a second argument the fault is value-initialised, which is the enumerator whose value is
// zero.
sim::MeterConfig sampleMeter(const std::string& sample, sim::FaultMode fault = {}) {
    sim::MeterConfig config;
    config.sample = sample;
    config.fault = fault;
    return config;
}

// The simulated bus talks at 38400 baud, a short reply window: its meters answer at no other rate.
sim::MeterConfig bus(const std::vector<std::string>& descriptions) {
    sim::MeterConfig config;
    config.baudRate = 38400;
    std::string error;
    // A description is sample name, meter number and primary address, split by colons.
    // "heat:12345678:5" is the heat sample answering as 12345678 at address 5; in "multi::7" the
    // number is left empty, and the meter reports the sample's own, 76543210.
    EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
    return config;
}

// Runs a Python script over `text`, written to a file first; returns what it printed.
std::string python(const char* script, const std::string& text) {
    // The script gets a file rather than a pipe, so it can open the text with the encoding and
    // newline handling its reader needs.
    const std::string path = scratchFolder("meaning_outputs") + "/output";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // After -c and the script, the next argument is sys.argv[1], which is where the scripts look
    // for the path.
    const ProgramResult result = runProgram("/usr/bin/python3", {"-c", script, path});
    // This is also the check that the output is well formed: if Python's reader raises an error,
    // the status is not 0 and the traceback is in err.
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

// One line per record: its id, the dialog's value and unit, then its meaning as the reader
// typed it (a number stays a number, a missing one is None).
constexpr const char* kJsonRecords =
    "import json, sys\n"
    "reading = json.load(open(sys.argv[1], encoding='utf-8'))\n"
    "for r in reading['records']:\n"
    "    m = r['meaning']\n"
    "    print(r['id'], r['value'], r['unit'], '|', m['quantity'], m['storage'], m['tariff'],\n"
    "          m['function'], repr(m['value']), m['unit'], m['modifiers'])\n";

// CSV fields are all text, so there is no repr here and nothing tells a number from a string. An
// empty modifiers field still gets print's separator, which is why expected lines end in a blank.
// The csv module asks for newline='' so that it can handle line ends itself.
constexpr const char* kCsvRecords =
    "import csv, sys\n"
    "rows = list(csv.DictReader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
    "for r in rows:\n"
    "    print(r['id'], r['value'], r['unit'], '|', r['meaning_quantity'], r['meaning_storage'],\n"
    "          r['meaning_tariff'], r['meaning_function'], r['meaning_value'], r['meaning_unit'],\n"
    "          r['meaning_modifiers'])\n";

// The heat meter's two energies differ by their storage number, and its temperatures come as
// degrees, not as tenths with a unit text.
constexpr const char* kHeatJson =
    "0 12345 kWh | energy 0 0 instantaneous 12345000 Wh []\n"
    "4 725 1e-1 deg C | flow_temperature 0 0 instantaneous 72.5 °C []\n"
    "6 3020 1e-2  deg C | temperature_difference 0 0 instantaneous 30.2 K []\n"
    "8 2026-12-22T14:30:00 time & date | datetime 0 0 instantaneous '2026-12-22T14:30:00' None "
    "[]\n"
    "9 11000 kWh | energy 1 0 instantaneous 11000000 Wh []\n";

// Keeps the lines whose first word is one of `ids`, in the order of the text and not of `ids`.
// Each line must end in a newline, as Python's print leaves it, because both the length and the
// step to the next line are counted from that position.
std::string selectedLines(const std::string& lines, const std::vector<std::string>& ids) {
    std::string selected;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end - at + 1);
        for (const std::string& id : ids) {
            // The blank after the id makes the match exact: "1 " does not pick up a line that
            // starts with "10 ". Searching backwards from position 0 tests only the start of the
            // line.
            if (line.rfind(id + " ", 0) == 0) selected += line;
        }
        at = end + 1;
    }
    return selected;
}

// Reads the same sample by meter number and by primary address, and holds both to one expected
// text. The number differs on the bus (12345678), but the script does not print it. Values are
// scaled to the base unit: 12345 kWh becomes 12345000 Wh, and 725 in tenths of a degree becomes
// 72.5 °C.
TEST(MeaningOutputs, ReadJsonGivesEachRecordItsMeaningBesideTheDialogsTexts) {
    SimulatedLine heat(sampleMeter("heat"));
    SimulatedLine onBus(bus({"heat:12345678:5"}));
    const struct {
        const char* what;
        std::string port;
        std::vector<std::string> selection;
    } cases[] = {
        {"the dialog's read", heat.device(), {"--id", "06479587"}},
        {"the bus master's read", onBus.device(), {"--address", "5", "--baud", "38400"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"read", "--port", c.port, "--format", "json"};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        const ProgramResult result = runProgram(cliPath(), args);
        // Stops here on failure, since without a reading the JSON script would only add a second,
        // less helpful error.
        ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
        EXPECT_EQ(selectedLines(python(kJsonRecords, result.out), {"0", "4", "6", "8", "9"}),
                  kHeatJson)
            << c.what;
    }
}

TEST(MeaningOutputs, MeaningsFollowTheRecordsAcrossTelegrams) {
    // Three telegrams: each but the last ends in "more records follow", which carries no value
    // and is no record of its own; the meanings after it stay with their records.
    SimulatedLine line(bus({"multi::7", "electricity::3"}));
    const ProgramResult multi = runProgram(
        cliPath(),
        {"read", "--port", line.device(), "--baud", "38400", "--address", "7", "--format", "json"});
    ASSERT_EQ(multi.status, 0) << multi.err;
    // The whole output is compared, not selected lines, so a marker that slipped in as a record
    // would show up. The ids run on from 0 to 5 across the telegrams. Record 0 is 10000
    // thousandths of a cubic metre, hence 10.0 m³; the date is quoted because repr prints a string
    // that way, and it has no unit.
    EXPECT_EQ(python(kJsonRecords, multi.out),
              "0 10000 m m^3 | volume 0 0 instantaneous 10.0 m³ []\n"
              "1 300 m m^3/h | volume_flow 0 0 instantaneous 0.3 m³/h []\n"
              "2 5000 m m^3 | volume 1 0 instantaneous 5.0 m³ []\n"
              "3 2026-12-01 date | date 1 0 instantaneous '2026-12-01' None []\n"
              "4 154 1e-1 deg C | flow_temperature 0 0 instantaneous 15.4 °C []\n"
              "5 0  | error_flags 0 0 instantaneous 0 None []\n");

    // The electricity meter's second energy is its tariff 1.
    const ProgramResult tariffs = runProgram(
        cliPath(),
        {"read", "--port", line.device(), "--baud", "38400", "--address", "3", "--format", "csv"});
    ASSERT_EQ(tariffs.status, 0) << tariffs.err;
    // Records 0 and 1 share quantity and storage, so only the tariff tells them apart. Record 3
    // has an empty unit text in the dialog's column; its scale and unit appear only in the
    // meaning, 2301 becoming 230.1 V.
    EXPECT_EQ(selectedLines(python(kCsvRecords, tariffs.out), {"0", "1", "3"}),
              "0 123456 100 Wh | energy 0 0 instantaneous 12345600 Wh \n"
              "1 65536 100 Wh | energy 0 1 instantaneous 6553600 Wh \n"
              "3 2301  | voltage 0 0 instantaneous 230.1 V \n");
}

TEST(MeaningOutputs, ReadCsvIsOneTableWithTheMeaningColumns) {
    SimulatedLine heat(sampleMeter("heat"));
    const ProgramResult result = runProgram(
        cliPath(), {"read", "--port", heat.device(), "--id", "06479587", "--format", "csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string lines = python(kCsvRecords, result.out);
    EXPECT_EQ(selectedLines(lines, {"0", "4", "9"}),
              "0 12345 kWh | energy 0 0 instantaneous 12345000 Wh \n"
              "4 725 1e-1 deg C | flow_temperature 0 0 instantaneous 72.5 °C \n"
              "9 11000 kWh | energy 1 0 instantaneous 11000000 Wh \n");
    // The script looks columns up by name and would not notice a changed order, so the header is
    // compared as text. The comparison also fails if a carriage return stands before the newline.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
              "address,manufacturer,version,medium,id,name,value,unit,function,meaning_function,"
              "meaning_storage,meaning_tariff,meaning_subunit,meaning_quantity,meaning_value,"
              "meaning_unit,meaning_modifiers");
}

// The meters are described as heat, multi, error but expected in ascending order of their
// sixteen-character identifier, which is neither that order nor the order of primary addresses.
TEST(MeaningOutputs, ReadBusListsEveryMetersOutcomeAndRecordsWithTheirMeaning) {
    SimulatedLine line(bus({"heat:12345678:5", "multi::7", "error:31415926:9"}));
    // A record may have a null meaning, so that is tested before its quantity is read. The multi
    // sample has six records but no energy, and the refusing meter has no records at all; both
    // give an empty list.
    const char* json =
        "import json, sys\n"
        "for meter in json.load(open(sys.argv[1], encoding='utf-8')):\n"
        "    energy = [r['meaning']['value'] for r in meter['records']\n"
        "              if r['meaning'] and r['meaning']['quantity'] == 'energy']\n"
        "    print(meter['meter'], meter['primary'], meter['outcome'], meter['address'],\n"
        "          len(meter['records']), energy)\n";
    // CSV has one row per record with the meter's columns repeated. A meter without records still
    // gets one row with empty record fields, and the filter lets the empty quantity through to
    // keep that row.
    const char* csv =
        "import csv, sys\n"
        "for r in csv.DictReader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
        "    if r['meaning_quantity'] in ('', 'energy', 'date'):\n"
        "        print(r['meter'], r['primary'], r['outcome'], r['id'], r['meaning_quantity'],\n"
        "              r['meaning_storage'], r['meaning_value'], r['meaning_unit'])\n";
    const struct {
        const char* format;
        const char* script;
        const char* lines;
    } cases[] = {
        {"json", json,
         "123456782D2C0804 5 ok 12345678 13 [12345000, 11000000]\n"
         "31415926FFFFFFFF 9 meter-error  0 []\n"
         "7654321093150207 7 ok 76543210 6 []\n"},
        {"csv", csv,
         "123456782D2C0804 5 ok 0 energy 0 12345000 Wh\n"
         "123456782D2C0804 5 ok 9 energy 1 11000000 Wh\n"
         "123456782D2C0804 5 ok 10 date 1 2026-12-01 \n"
         "31415926FFFFFFFF 9 meter-error     \n"
         "7654321093150207 7 ok 3 date 1 2026-12-01 \n"},
    };
    for (const auto& c : cases) {
        // The readings take the summary's place, and no workbook is asked for.
        const ProgramResult result = runProgram(
            cliPath(),
            {"read-bus", "--port", line.device(), "--baud", "38400", "--format", c.format});
        // One refusing meter sets the exit status for the whole run, yet the other meters'
        // readings are still printed, so the output is compared all the same.
        EXPECT_EQ(result.status, 3) << "one meter failed: " << result.err;
        EXPECT_EQ(python(c.script, result.out), c.lines) << c.format;
    }
}

TEST(MeaningOutputs, ReadExplainShowsTheReplyByteByByteEvenWhenItIsNotCorrect) {
    const std::vector<unsigned char>& reply = sim::findSample("heat")->reply;
    std::string hex;
    for (unsigned char byte : reply) {
        // Two hex digits, the blank and the terminating null fill the four characters exactly.
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        hex += pair;
    }
    // decode explains the sample's bytes without any port, and its output serves as the expected
    // text for the read over the line.
    const ProgramResult decoded = runProgram(cliPath(), {"decode", "--format", "explain", hex});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const std::string heading = "reply 1 (" + std::to_string(reply.size()) + " bytes)\n";

    SimulatedLine heat(sampleMeter("heat"));
    const ProgramResult sound =
        runProgram(cliPath(), {"read", "--port", heat.device(), "--id", "06479587", "--explain"});
    EXPECT_EQ(sound.status, 0) << sound.err;
    // read puts only the heading with the number of bytes above what decode prints; the rest must
    // match it exactly.
    EXPECT_EQ(sound.out, heading + decoded.out);

    SimulatedLine onBus(bus({"heat:12345678:5"}));
    const ProgramResult overBus = runProgram(cliPath(), {"read", "--port", onBus.device(), "--baud",
                                                         "38400", "--address", "5", "--explain"});
    EXPECT_EQ(overBus.status, 0) << overBus.err;
    // On the bus the meter has another number and address, so its bytes differ from the sample's
    // and decode's text cannot be compared whole. The length is the same, so the heading still
    // fits, and one record stands for the rest.
    EXPECT_EQ(overBus.out.rfind(heading, 0), 0u) << overBus.out;
    EXPECT_NE(overBus.out.find("record 9: energy 11000000 Wh; instantaneous, storage 1"),
              std::string::npos)
        << overBus.out;

    // The reply whose checksum is off is what an engineer most needs to see.
    SimulatedLine damaged(sampleMeter("heat", sim::FaultMode::BadChecksum));
    // The damaged reply is explained on standard output although the read fails with 3; the
    // dialog's error text goes to standard error as usual.
    const ProgramResult bad = runProgram(
        cliPath(), {"read", "--port", damaged.device(), "--id", "06479587", "--explain"});
    EXPECT_EQ(bad.status, 3) << bad.err;
    EXPECT_EQ(bad.out.rfind(heading, 0), 0u) << bad.out;
    EXPECT_NE(bad.out.find("checksum 0x14: wrong, the bytes give 0x13"), std::string::npos)
        << bad.out;
    EXPECT_EQ(bad.err.rfind("返回的报文不正确", 0), 0u) << bad.err;

    // The heat meter is still running and was read above, so the refusal can only come from the
    // pair of options.
    const ProgramResult both = runProgram(cliPath(), {"read", "--port", heat.device(), "--id",
                                                      "06479587", "--explain", "--format", "json"});
    EXPECT_EQ(both.status, 64);
    EXPECT_NE(both.err.find("--explain and --format exclude each other"), std::string::npos);
}

}  // namespace
}  // namespace cli_test
