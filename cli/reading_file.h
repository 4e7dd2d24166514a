#pragma once

#include <string>

namespace cli {

/// A saved reading as a command takes it in.
struct ReadingFile {
    int exitStatus = 0;   ///< 0, or kExitNoInput / kExitDataError / kExitMeterError
    std::string problem;  ///< why it cannot be used, for "cannot use PATH: ..."; empty on 0
    std::u16string text;  ///< the document, decoded
};

/// Reads the XML document at `path`: UTF-8 (with or without a byte-order mark), or UTF-16
/// with a byte-order mark in either byte order. Refuses, saying what it found, a file that
/// cannot be read (kExitNoInput), one that is empty, holds binary data, holds no XML element or
/// no top-level "MBusData" element (kExitDataError), and the reading of a meter that reported
/// an error instead of its data (kExitMeterError).
ReadingFile readReadingFile(const std::string& path);

/// "the meter reported an error: Application busy"
std::string meterErrorText(const std::u16string& meterError);

}  // namespace cli
