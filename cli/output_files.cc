/*
 * Writes a command's result files and reports a failure on standard error, leaving the caller only
 * a bool to check. Texts that arrive in UTF-16 are converted on the way out, for the file as for
 * the message.
 */
#include "cli/output_files.h"

#include <cstdio>

#include "app/core/point_table.h"
#include "app/core/string_table.h"
#include "files/replace_file.h"
#include "text/ansi_text.h"

namespace cli {

bool writeXmlFile(const char* command, const std::string& path, const std::u16string& xmlText) {
    std::string reason;
    if (files::replaceFile(path, text::utf16ToAnsi(xmlText), reason)) return true;
    std::fprintf(stderr, "duvaro-cli %s: cannot write %s: %s\n", command, path.c_str(),
                 reason.c_str());
    return false;
}

bool writeXlsFile(const std::string& path, const app::PointList& points) {
    std::string reason;
    if (app::savePointTable(points, path, reason)) return true;
    std::fprintf(stderr, "%s (could not write the workbook %s: %s)\n",
                 text::utf16ToAnsi(app::exportFailedMessage(text::ansiToUtf16(path))).c_str(),
                 path.c_str(), reason.c_str());
    return false;
}

}  // namespace cli
