#pragma once

#include <string>

#include "app/core/data_point.h"

namespace cli {

/// Writes the XML document of a reading (UTF-8) to `path` through the safe replace. On failure
/// prints "duvaro-cli COMMAND: cannot write PATH: REASON" on standard error; false then.
bool writeXmlFile(const char* command, const std::string& path, const std::u16string& xmlText);

/// Writes the point table to `path`. On failure prints the dialog's export text with the
/// reason on standard error; false then.
bool writeXlsFile(const std::string& path, const app::PointList& points);

}  // namespace cli
