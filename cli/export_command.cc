#include "cli/export_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/meter_reading.h"
#include "app/core/point_table.h"
#include "cli/exit_status.h"
#include "cli/option_reader.h"
#include "cli/output_files.h"
#include "cli/reading_file.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: duvaro-cli export --xml FILE --xls FILE\n"
    "  writes the point table of a reading saved with `duvaro-cli read --xml`\n"
    "  (UTF-8, or UTF-16 with a byte-order mark)\n";

int usageError(const std::string& problem) { return reportUsageError("export", problem, kUsage); }

int refuse(const std::string& path, int status, const std::string& problem) {
    std::fprintf(stderr, "duvaro-cli export: cannot use %s: %s\n", path.c_str(), problem.c_str());
    return status;
}

}  // namespace

int runExportCommand(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string xmlPath;
    std::string xlsPath;
    std::string problem;
    const OptionsRead read = readOptions(
        args, {{"--xml", true}, {"--xls", true}},
        [&](const std::string& name, const std::string& value) -> std::string {
            (name == "--xml" ? xmlPath : xlsPath) = value;
            return {};
        },
        problem);
    if (read == OptionsRead::Help) {
        std::fputs(kUsage, stdout);
        return kExitSuccess;
    }
    if (read == OptionsRead::Problem) return usageError(problem);
    if (xmlPath.empty() || xlsPath.empty()) return usageError("--xml and --xls are required");

    const ReadingFile reading = readReadingFile(xmlPath);
    if (reading.exitStatus != kExitSuccess) {
        return refuse(xmlPath, reading.exitStatus, reading.problem);
    }
    app::MeterIdentification identification;
    app::PointList points;
    app::readMeterDocument(reading.text, identification, points);
    if (const std::string tooMany = app::pointTableProblem(points); !tooMany.empty()) {
        return refuse(xmlPath, kExitDataError, tooMany);
    }
    if (!writeXlsFile(xlsPath, points)) return kExitCannotCreate;
    std::printf("%s: %zu records\n", xlsPath.c_str(), points.size());
    return kExitSuccess;
}

}  // namespace cli
