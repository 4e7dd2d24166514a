#include "cli/export_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/meter_reading.h"
#include "app/core/point_table.h"
#include "app/core/string_table.h"
#include "cli/option_reader.h"
#include "scan/ansi_text.h"

namespace cli {
namespace {

constexpr int kExitUsage = 64;
constexpr int kExitNoInput = 66;
constexpr int kExitCannotCreate = 73;

constexpr const char* kUsage =
    "usage: duvaro-cli export --xml FILE --xls FILE\n"
    "  writes the point table of a reading saved with `duvaro-cli read --xml` (UTF-8)\n";

int usageError(const std::string& problem) {
    std::fprintf(stderr, "duvaro-cli export: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

bool readFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

int runExportCommand(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string xmlPath;
    std::string xlsPath;
    std::string problem;
    const OptionsRead read = readOptions(
        args,
        [&](const std::string& name, const std::string& value) -> std::string {
            if (name == "--xml") {
                xmlPath = value;
            } else if (name == "--xls") {
                xlsPath = value;
            } else {
                return "unknown option " + name;
            }
            return {};
        },
        problem);
    if (read == OptionsRead::Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (read == OptionsRead::Problem) return usageError(problem);
    if (xmlPath.empty() || xlsPath.empty()) return usageError("--xml and --xls are required");

    std::string bytes;
    if (!readFile(xmlPath, bytes)) {
        std::fprintf(stderr, "duvaro-cli export: cannot read %s: %s\n", xmlPath.c_str(),
                     std::strerror(errno));
        return kExitNoInput;
    }
    // Editors may have added a byte order mark; the reader expects the bare text.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);

    app::MeterIdentification identification;
    app::PointList points;
    app::readMeterDocument(scan::ansiToUtf16(bytes), identification, points);
    if (!app::savePointTable(points, xlsPath)) {
        std::fprintf(
            stderr, "%s (could not write the workbook %s)\n",
            scan::utf16ToAnsi(app::exportFailedMessage(scan::ansiToUtf16(xlsPath))).c_str(),
            xlsPath.c_str());
        return kExitCannotCreate;
    }
    std::printf("%s: %zu records\n", xlsPath.c_str(), points.size());
    return 0;
}

}  // namespace cli
