#pragma once

namespace cli {

/// `duvaro-cli export --xml FILE --xls FILE`: the point table of a saved XML reading.
/// `argv[0]` is the sub-command's name. Returns the exit status: 0 success, 4 the reading is a
/// meter's error, 64 bad usage, 65 the file is not a meter reading or holds more records than a
/// sheet, 66 the XML file cannot be read, 73 the workbook cannot be written.
int runExportCommand(int argc, char** argv);

}  // namespace cli
