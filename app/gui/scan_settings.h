#pragma once

#include <QString>
#include <string>

namespace app {

/// The settings of the last Search as the profile keeps them: list indexes, not the values
/// themselves, so a stored index outside a list simply selects nothing.
struct ScanSettings {
    int comIndex = 0;                       ///< "ComPort": 0 is COM1
    int baudIndex = 3;                      ///< "Baud": 3 is 2400
    int parityIndex = 2;                    ///< "Parity": 2 is even
    std::u16string deviceId = u"06479587";  ///< "DeviceID"
};

/// Reads section "Duvaro" of the profile (the Duvaro.ini that the command line reads too);
/// missing keys, or a missing profile, give the defaults above.
ScanSettings readScanSettings();

/// Writes the four keys of section "Duvaro" and flushes the file. A failed write goes unnoticed.
void writeScanSettings(const ScanSettings& settings);

/// The export's starting folder, key "Open File" of section "Paths"; empty when absent.
/// The program never writes this key.
QString exportStartFolder();

}  // namespace app
