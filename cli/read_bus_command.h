#pragma once

namespace cli {

/// `duvaro-cli read-bus --port PORT [--primary | --secondary] --xls FILE [--xml-dir DIR]`
/// (with scan's search options and --max-telegrams): finds the meters, reads each one and
/// writes one workbook with a sheet per meter read, in the order found. A meter that fails to
/// read is reported and the rest go on. Exit 0 when every meter was read, 3 when one failed
/// or the search stopped on a line that broke or gave nothing but garbage, 1 for a port that
/// cannot be opened, 73 for a file, 130 when stopped by Ctrl-C (the meters read so far are
/// written), 64 on bad usage.
int runReadBusCommand(int argc, char** argv);

}  // namespace cli
