/*
 * Turns a saved XML reading into a workbook: both paths come from the command line, the text is
 * loaded, parsed into a list of points, checked against what a sheet can hold and only then
 * written. Each step that fails ends the command with its own exit status, so no workbook is
 * written for a reading that was refused.
 */
#include "cli/export_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/meter_reading.h"
#include "app/core/point_table.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "cli/output_files.h"
#include "cli/reading_file.h"

namespace cli {
namespace {

constexpr const char* kSummary =
    "Writes the point table of a reading saved with `duvaro-cli read --xml` (UTF-8, or UTF-16\n"
    "with a byte-order mark).\n";

int refuse(const std::string& path, int status, const std::string& problem) {
    std::fprintf(stderr, "duvaro-cli export: cannot use %s: %s\n", path.c_str(), problem.c_str());
    return status;
}

}  // namespace

int runExportCommand(int argc, char** argv) {
    std::string xmlPath;
    std::string xlsPath;
    OptionRow xml = textOption("--xml", "FILE", xmlPath, "the saved reading");
    OptionRow xls = textOption("--xls", "FILE", xlsPath, "the workbook to write");
    xml.required = xls.required = true;
    OptionTable table("export", kSummary);
    table.add({xml, xls});
    if (int status = 0; !readCommandLine(table, argc, argv, status)) return status;

    const ReadingFile reading = readReadingFile(xmlPath);
    if (reading.exitStatus != kExitSuccess) {
        return refuse(xmlPath, reading.exitStatus, reading.problem);
    }
    app::MeterIdentification identification;
    app::PointList points;
    // Only the points go into the workbook; the identification is received because the parser
    // fills both.
    app::readMeterDocument(reading.text, identification, points);
    if (const std::string tooMany = app::pointTableProblem(points); !tooMany.empty()) {
        return refuse(xmlPath, kExitDataError, tooMany);
    }
    if (!writeXlsFile(xlsPath, points)) return kExitCannotCreate;
    // main flushes standard output afterwards, so losing this line fails the command although the
    // workbook is already written.
    std::printf("%s: %zu records\n", xlsPath.c_str(), points.size());
    return kExitSuccess;
}

}  // namespace cli
