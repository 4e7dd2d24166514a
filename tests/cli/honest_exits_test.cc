// Failure paths of the command line: each case gives its exit status, its message, and the
// files before and after (an existing output file stays byte for byte as it was).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "expected_reading.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"

namespace cli_test {
namespace {

// Not a real workbook: the tests compare only its bytes, so any rewrite of the file shows up.
const std::string kPrecious = "an older workbook, kept byte for byte";

// The stream is a temporary that closes with the statement, so a program started next sees the
// whole file.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Puts a byte order mark first and widens each character with a zero byte: 'A' becomes 00 41 in
// big-endian order and 41 00 in little-endian. This holds for ASCII input only.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        // The braces matter: they build a string of these two characters, whereas parentheses
        // would select the constructor taking a count and a character.
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return bytes;
}

// Records without content, numbered from 0: a count of 2 gives the ids 0 and 1.
std::string manyRecords(int count) {
    std::string xml = "<MBusData>";
    for (int i = 0; i < count; ++i) xml += "<DataRecord id=\"" + std::to_string(i) + "\"/>";
    return xml + "</MBusData>";
}

TEST(ExportExits, InputsThatAreNoReadingAreRefusedAndTheWorkbookKept) {
    const std::string folder = scratchFolder("export_refused");
    const std::string input = folder + "/in.xml";
    std::filesystem::create_directories(folder + "/dir");
    struct Case {
        const char* what;
        std::string bytes;  // written to in.xml unless `path` is set
        std::string path;
        // 66 means that the input cannot be used as a file, 65 that its content is no reading, and
        // 4 that it is a reading in which the meter reports an error.
        int status;
        std::string problem;
    };
    // /dev/zero never ends, so it has to be refused by its type and not by reading it. The binary
    // case passes its length, 6, because a plain literal would stop at the zero; the literal is
    // split because E would otherwise be read as another hex digit of \x7f. The zero sits at index
    // 4, the position the message names. A sheet has 65536 rows and the header takes one, so 65536
    // records are one too many.
    const Case cases[] = {
        {"a folder", "", folder + "/dir", 66, "it is a folder, not a file that can be read"},
        {"an endless device", "", "/dev/zero", 66,
         "it is a character device, not a file that can be read"},
        {"an empty file", "", "", 65, "the file is empty, not a meter reading"},
        {"binary data",
         std::string("\x7f"
                     "ELF\0\x01",
                     6),
         "", 65, "binary data (a zero character at character 4), not a meter reading"},
        {"plain text", "not xml at all", "", 65, "no XML element in it, not a meter reading"},
        {"another document", "<html><body>MBusData</body></html>", "", 65,
         "no MBusData element (its first element is <html>), not a meter reading"},
        {"a meter's error", expectedReading(sim::findSample("error")->reply).xml, "", 4,
         "the meter reported an error: Application busy"},
        {"more records than a sheet", manyRecords(65536), "", 65,
         "the reading holds 65536 records, more than the 65535 rows of a sheet"},
    };
    for (const Case& c : cases) {
        // Cases with a path of their own leave in.xml unused; it is then written empty. The
        // workbook is put back for each case, so one case cannot hide damage done by another.
        writeFile(input, c.bytes);
        writeFile(folder + "/out.xls", kPrecious);
        const std::string path = c.path.empty() ? input : c.path;
        const ProgramResult result =
            runProgram(cliPath(), {"export", "--xml", path, "--xls", folder + "/out.xls"});
        EXPECT_EQ(result.status, c.status) << c.what;
        // The whole of standard error is compared, so an additional line fails the case too.
        EXPECT_EQ(result.err, "duvaro-cli export: cannot use " + path + ": " + c.problem + "\n")
            << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(fileBytes(folder + "/out.xls"), kPrecious) << c.what;
    }
}

TEST(ExportExits, LargeInputIsRefusedWithItsSize) {
    const std::string folder = scratchFolder("export_large");
    // A valid, empty reading that is then extended with zero bytes to 257 * 1048576 = 269484032
    // bytes. Status 66 with the size, not 65 for binary data, shows that the size is checked
    // before the content.
    writeFile(folder + "/in.xml", "<MBusData/>");
    // Sparse: the size is there without the disk space.
    ASSERT_EQ(truncate((folder + "/in.xml").c_str(), 257ll << 20), 0);
    const ProgramResult result = runProgram(
        cliPath(), {"export", "--xml", folder + "/in.xml", "--xls", folder + "/out.xls"});
    EXPECT_EQ(result.status, 66);
    EXPECT_EQ(result.err, "duvaro-cli export: cannot use " + folder +
                              "/in.xml: it holds 257 MiB (269484032 bytes), more than the 256 "
                              "MiB (268435456 bytes) that an input may have\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/out.xls"));
}

TEST(ExportExits, Utf16WithByteOrderMarkIsReadAsUtf16) {
    const std::string reading =
        "<MBusData><DataRecord id=\"0\"><Unit>Energy (Wh)</Unit></DataRecord>"
        "<DataRecord id=\"1\"/></MBusData>";
    // Both byte orders have to give the same result; only the mark at the start tells them apart.
    for (const bool bigEndian : {false, true}) {
        const std::string folder = scratchFolder("export_utf16");
        writeFile(folder + "/in.xml", utf16(reading, bigEndian));
        const ProgramResult result = runProgram(
            cliPath(), {"export", "--xml", folder + "/in.xml", "--xls", folder + "/out.xls"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, folder + "/out.xls: 2 records\n");
        const std::string cells = readWorkbook(folder + "/out.xls");
        // Row 1, column 1, type 1: the name is the Unit text without its parenthesis, so "Energy
        // (Wh)" gives "Energy".
        EXPECT_NE(cells.find("1\t1\t1\tEnergy\n"), std::string::npos) << cells;
    }
}

TEST(ExportExits, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string folder = scratchFolder("export_surrogates");
    // DC00 is a low surrogate with no high one before it, and D800 a high one followed by a plain
    // B, so neither forms a character. 1F600 lies beyond 16 bits and becomes a valid pair in
    // UTF-16, which must survive as one character.
    writeFile(folder + "/in.xml",
              "<MBusData><DataRecord id=\"&#xDC00;7\"><Unit>A&#xD800;B (x)</Unit></DataRecord>"
              "<DataRecord id=\"&#x1F600;\"/></MBusData>");
    const ProgramResult result = runProgram(
        cliPath(), {"export", "--xml", folder + "/in.xml", "--xls", folder + "/out.xls"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The independent reader takes the file, and a real pair stays a pair.
    const std::string cells = readWorkbook(folder + "/out.xls");
    EXPECT_NE(cells.find("1\t1\t1\tA\uFFFDB\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("1\t3\t1\t\uFFFD7\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("2\t3\t1\t\U0001F600\n"), std::string::npos) << cells;
}

TEST(ExportExits, WorkbookThatCannotBeWrittenSaysWhy) {
    const std::string folder = scratchFolder("export_unwritable");
    writeFile(folder + "/in.xml", "<MBusData/>");
    // A folder under the output's name makes the save fail, whatever rights the test runs with.
    std::filesystem::create_directories(folder + "/out.xls");
    const ProgramResult result = runProgram(
        cliPath(), {"export", "--xml", folder + "/in.xml", "--xls", folder + "/out.xls"});
    EXPECT_EQ(result.status, 73);
    EXPECT_EQ(result.err, "导出'" + folder + "/out.xls'文件失败，该文件被占用! (could not write " +
                              "the workbook " + folder +
                              "/out.xls: it is a folder, which a save does not replace)\n");
    // The folder must still be there: a failed save may not remove or replace what is in its way.
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/out.xls"));
}

TEST(OutputExits, FullStandardOutputExits74) {
    const std::string folder = scratchFolder("stdout_full");
    writeFile(folder + "/in.xml", "<MBusData/>");
    // Each command would print something and succeed with a working output. The telegram is
    // well-formed: its length bytes are 03, and its checksum is 08 + 01 + 70 = 79 in hexadecimal.
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"export", "--help"},
        {"decode", "--help"},
        {"decode", "68 03 03 68 08 01 70 79 16"},
        {"export", "--xml", folder + "/in.xml", "--xls", folder + "/out.xls"},
    };
    for (const auto& args : commands) {
        // Every write to /dev/full fails with "No space left on device", so the output is lost
        // although the command's own work went well.
        const ProgramResult result = runProgram(cliPath(), args, "/dev/full");
        EXPECT_EQ(result.status, 74) << args.back();
        EXPECT_EQ(result.err,
                  "duvaro-cli: cannot write the standard output: No space left on device\n");
    }
    // The workbook was written before the report that could not be.
    EXPECT_EQ(readWorkbook(folder + "/out.xls"), expectedWorkbook({}));
}

TEST(OutputExits, HelpListsEveryExitStatus) {
    const ProgramResult result = runProgram(cliPath(), {"--help"});
    EXPECT_EQ(result.status, 0);
    // The numbers are right-aligned in four columns with two spaces after them. Together with the
    // newline put in front, a match has to be an entry at the start of a line and not a number
    // inside a sentence.
    for (const char* status :
         {"   0  ", "   1  ", "   2  ", "   3  ", "   4  ", "   5  ", "   6  ", "   7  ", "  64  ",
          "  65  ", "  66  ", "  73  ", "  74  ", "  75  ", " 130  "}) {
        EXPECT_NE(result.out.find(std::string("\n") + status), std::string::npos) << status;
    }
}

// A simulated meter on its own pseudo-terminal that answers with a named sample and stops when the
// object goes out of scope. The name must be one that findSample knows, since its result is used
// unchecked.
class MeterOnPty {
  public:
    explicit MeterOnPty(const std::string& sample) {
        sim::MeterConfig config;
        config.sample = sample;
        // The meter takes over the sample's id so that a read addressed to that id reaches it. A
        // sample without an id leaves the configured default.
        if (const sim::Sample* found = sim::findSample(sample); !found->id.empty()) {
            config.id = found->id;
        }
        std::string error;
        // ASSERT_TRUE cannot be used in a constructor, as it returns from the function. After a
        // failed start the test is marked as failed but runs on.
        EXPECT_TRUE(meter_.start(config, error)) << error;
    }
    const std::string& device() const { return meter_.devicePath(); }

  private:
    sim::PtyMeter meter_;
};

TEST(ReadExits, MeterErrorWritesTheReadingButNoWorkbook) {
    const sim::Sample& sample = *sim::findSample("error");
    const std::string folder = scratchFolder("read_meter_error");
    writeFile(folder + "/MBus.xls", kPrecious);
    MeterOnPty meter("error");
    const ProgramResult result =
        runProgram(cliPath(), {"read", "--port", meter.device(), "--id", sample.id, "--xml",
                               folder + "/MBus.xml", "--xls", folder + "/MBus.xls"});
    // A meter error is still a reading worth keeping: the XML file is written, while the workbook,
    // which would have no points to show, stays as it was.
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.err, "duvaro-cli read: the meter reported an error: Application busy\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(fileBytes(folder + "/MBus.xml"), expectedReading(sample.reply).xml);
    EXPECT_EQ(fileBytes(folder + "/MBus.xls"), kPrecious);
}

// Exit 4 tells a script that the XML file holds the meter's error; one that could not be
// written is a lost file, as it is for a read over the bus master.
TEST(ReadExits, AMeterErrorWhoseXmlCannotBeWrittenExits73) {
    const sim::Sample& sample = *sim::findSample("error");
    const std::string folder = scratchFolder("read_meter_error_unwritten");
    MeterOnPty meter("error");
    // The folder "missing" is never created, so the write has to fail at both rates.
    const std::string xml = folder + "/missing/MBus.xml";
    // The scan reads at a given rate, the bus master at the first that answers.
    for (const char* baud : {"2400", "auto"}) {
        const ProgramResult result = runProgram(
            cliPath(),
            {"read", "--port", meter.device(), "--id", sample.id, "--baud", baud, "--xml", xml});
        EXPECT_EQ(result.status, 73) << baud << ": " << result.err;
        // Both facts must reach the user: the file that was lost, and the error that the meter
        // reported.
        EXPECT_NE(result.err.find("cannot write " + xml), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("an error: Application busy"), std::string::npos) << result.err;
    }
}

TEST(ReadExits, FilesAreWrittenBeforeTheReport) {
    const std::string folder = scratchFolder("read_stdout_full");
    MeterOnPty meter("heat");
    const ProgramResult result =
        runProgram(cliPath(),
                   {"read", "--port", meter.device(), "--id", "06479587", "--xml",
                    folder + "/MBus.xml", "--xls", folder + "/MBus.xls"},
                   "/dev/full");
    // Only the report is lost. Status 74 comes with both files complete, so a script can still use
    // them.
    EXPECT_EQ(result.status, 74);
    const ExpectedReading expected = expectedReading(sim::findSample("heat")->reply);
    EXPECT_EQ(fileBytes(folder + "/MBus.xml"), expected.xml);
    EXPECT_EQ(readWorkbook(folder + "/MBus.xls"), expectedWorkbook(expected.points));
}

// A file-size limit stands in for a full disk: writing beyond it fails as a full disk does.
TEST(ReadExits, XmlOnAFullDiskKeepsTheOldFile) {
    const std::string folder = scratchFolder("read_xml_full");
    writeFile(folder + "/MBus.xml", kPrecious);
    MeterOnPty meter("heat");
    // The limit and the ignored SIGXFSZ pass on to the program; this process writes nothing
    // meanwhile.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit drops to 512 bytes. The hard limit keeps its value, because a process
    // without privileges could not raise it again afterwards.
    const rlimit limit{512, before.rlim_max};
    // By default SIGXFSZ ends the process that exceeds the limit. Ignored, it lets the write fail
    // with "File too large" instead, and unlike a handler this setting survives the start of
    // another program.
    auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    const ProgramResult result = runProgram(
        cliPath(),
        {"read", "--port", meter.device(), "--id", "06479587", "--xml", folder + "/MBus.xml"},
        "/dev/null");
    // Limit and signal are restored before the checks, so nothing this process writes later is cut
    // short.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result.status, 73);
    EXPECT_EQ(result.err, "duvaro-cli read: cannot write " + folder +
                              "/MBus.xml: the file is larger than this process may write (File "
                              "too large)\n");
    EXPECT_EQ(fileBytes(folder + "/MBus.xml"), kPrecious);
    // Exactly one entry in the folder, the old file: the failed save has left no partial or
    // temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ReadExits, XmlThatCannotBeWrittenSaysWhyAndKeepsTheOldFile) {
    const std::string folder = scratchFolder("read_xml_unwritable");
    MeterOnPty meter("heat");
    struct Case {
        std::string path;
        std::string reason;
    };
    std::filesystem::create_directories(folder + "/dir.xml");
    // One case each for a parent folder that does not exist, a folder in the file's place, and a
    // device that a save must not replace with a regular file.
    const Case cases[] = {
        {folder + "/missing/MBus.xml",
         "the folder " + folder + "/missing does not exist (No such file or directory)"},
        {folder + "/dir.xml", "it is a folder, which a save does not replace"},
        {"/dev/null", "it is a character device, which a save does not replace"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runProgram(
            cliPath(), {"read", "--port", meter.device(), "--id", "06479587", "--xml", c.path});
        EXPECT_EQ(result.status, 73) << c.path;
        EXPECT_EQ(result.err, "duvaro-cli read: cannot write " + c.path + ": " + c.reason + "\n");
        // The reading itself succeeded, so its table is still printed although the status reports
        // the lost file.
        EXPECT_NE(result.out.find("Address"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/dir.xml"));
}

}  // namespace
}  // namespace cli_test
