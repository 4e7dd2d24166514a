#pragma once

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

/// Reads section "Duvaro" of the profile. A missing key, a missing profile, or a number that
/// does not read as one ("5x", binary bytes) gives that setting's default above.
ScanSettings readScanSettings();

/// Writes the four keys of section "Duvaro" and nothing else: every other line of the file
/// stays byte for byte as it was. False, with `reason`, when the file cannot be written.
bool writeScanSettings(const ScanSettings& settings, std::string& reason);

/// The export's starting folder, key "Open File" of section "Paths" (UTF-8); empty when
/// absent. The program never writes this key.
std::string exportStartFolder();

}  // namespace app
