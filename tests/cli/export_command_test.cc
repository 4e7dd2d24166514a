/*
 * Runs the export command as a separate process on XML files written to a scratch folder, then
 * reads the resulting workbook back as text and compares it cell by cell. The expected cells come
 * from the shared helpers for the simulator's samples and are written out literally for the
 * hand-made document. Failing runs are judged by exit status and by how standard error begins.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_runner.h"
#include "expected_reading.h"
#include "sim/samples.h"

namespace cli_test {
namespace {

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// program starts. Binary mode keeps them unchanged.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ExportCommand, WritesThePointTableOfASavedReading) {
    for (const sim::Sample& sample : sim::samples()) {
        const ExpectedReading expected = expectedReading(sample.reply);
        const std::string folder = scratchFolder("export");
        writeFile(folder + "/MBus.xml", expected.xml);
        const ProgramResult result = runProgram(
            cliPath(), {"export", "--xml", folder + "/MBus.xml", "--xls", folder + "/MBus.xls"});
        // Samples whose name starts with "error" hold no table to export: status 4, and no
        // workbook may appear.
        if (sample.name.starts_with("error")) {
            EXPECT_EQ(result.status, 4) << sample.name;
            EXPECT_FALSE(std::filesystem::exists(folder + "/MBus.xls"));
            continue;
        }
        ASSERT_EQ(result.status, 0) << sample.name << ": " << result.err;
        EXPECT_EQ(readWorkbook(folder + "/MBus.xls"), expectedWorkbook(expected.points))
            << sample.name;
    }
}

TEST(ExportCommand, ReadsATextWithByteOrderMarkAndNonAsciiNames) {
    const std::string folder = scratchFolder("export_bom");
    // The first record's Unit gives the name up to the parenthesis, 温度; the second has no Unit, so
    // its name cell is empty (type 0). The record ids 0 and 1 land in RegAddress, while column 0
    // counts from 1.
    writeFile(folder + "/in.xml",
              "\xEF\xBB\xBF<MBusData><DataRecord id=\"0\"><Unit>温度 (°C)</Unit></DataRecord>"
              "<DataRecord id=\"1\"/></MBusData>");
    // Uses the --xml=PATH spelling, where the other tests pass the value as a separate argument.
    const ProgramResult result = runProgram(
        cliPath(), {"export", "--xml=" + folder + "/in.xml", "--xls=" + folder + "/out.xls"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, folder + "/out.xls: 2 records\n");
    EXPECT_EQ(
        readWorkbook(folder + "/out.xls"),
        "sheets\t1\tSheet1\t3\t6\n"
        "0\t0\t1\tid\n0\t1\t1\tName\n0\t2\t1\tRegType\n0\t3\t1\tRegAddress\n"
        "0\t4\t1\tDataType\n0\t5\t1\tDescription\n"
        "1\t0\t2\t1\n1\t1\t1\t温度\n1\t2\t1\t计量数据\n1\t3\t1\t0\n1\t4\t1\tFloat\n1\t5\t0\t\n"
        "2\t0\t2\t2\n2\t1\t0\t\n2\t2\t1\t计量数据\n2\t3\t1\t1\n2\t4\t1\tFloat\n2\t5\t0\t\n");
}

TEST(ExportCommand, ReadingWithoutRecordsGivesTheHeaderOnly) {
    const std::string folder = scratchFolder("export_empty");
    writeFile(folder + "/in.xml",
              "<MBusData><SlaveInformation><Id>1</Id></SlaveInformation></MBusData>");
    const ProgramResult result = runProgram(
        cliPath(), {"export", "--xml", folder + "/in.xml", "--xls", folder + "/out.xls"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readWorkbook(folder + "/out.xls"), expectedWorkbook({}));
}

TEST(ExportCommand, FailuresExitWithTheirStatus) {
    const std::string folder = scratchFolder("export_failures");
    writeFile(folder + "/in.xml", "<MBusData/>");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;
    };
    // The last case also lacks --xml, so it pins that an unknown option is reported ahead of a
    // missing one.
    const Case cases[] = {
        {{"export", "--xml", folder + "/missing.xml", "--xls", folder + "/out.xls"},
         66,
         "duvaro-cli export: cannot use " + folder + "/missing.xml: No such file or directory"},
        {{"export", "--xml", folder + "/in.xml", "--xls", folder + "/no/out.xls"},
         73,
         "导出'" + folder + "/no/out.xls'文件失败，该文件被占用! (could not write the workbook " +
             folder + "/no/out.xls: the folder " + folder + "/no does not exist"},
        {{"export", "--xml", folder + "/in.xml"}, 64, "duvaro-cli export: --xls is required\n"},
        {{"export", "--xls", folder + "/out.xls", "--sheet", "2"},
         64,
         "duvaro-cli export: unknown option --sheet"},
    };
    for (const Case& c : cases) {
        const ProgramResult result = runProgram(cliPath(), c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the rest of the message is left open.
        EXPECT_EQ(result.err.rfind(c.text, 0), 0u) << result.err;
    }
}

}  // namespace
}  // namespace cli_test
