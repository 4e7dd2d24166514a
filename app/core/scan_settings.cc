/*
 * Loads and saves the last search's settings through the profile, one key per setting. Each load
 * or save reads the profile afresh, as nothing is cached here.
 */
#include "app/core/scan_settings.h"

#include "app/core/profile.h"
#include "text/ansi_text.h"

namespace app {
namespace {

constexpr std::string_view kSection = "Duvaro";

}  // namespace

ScanSettings readScanSettings() {
    const ProfileText profile = readProfile();
    const ScanSettings defaults;
    ScanSettings settings;
    settings.comIndex = profileInteger(profile.value(kSection, "ComPort"), defaults.comIndex);
    settings.baudIndex = profileInteger(profile.value(kSection, "Baud"), defaults.baudIndex);
    settings.parityIndex = profileInteger(profile.value(kSection, "Parity"), defaults.parityIndex);
    // `settings` already holds the default id, so a missing key needs no other branch.
    if (const auto deviceId = profile.value(kSection, "DeviceID")) {
        settings.deviceId = text::ansiToUtf16(*deviceId);
    }
    return settings;
}

bool writeScanSettings(const ScanSettings& settings, std::string& reason) {
    // Starts from the profile as it stands, because writeProfile gets the whole of it: an empty
    // ProfileText would lose the other sections and keys.
    ProfileText profile = readProfile();
    profile.setValue(kSection, "ComPort", std::to_string(settings.comIndex));
    profile.setValue(kSection, "Baud", std::to_string(settings.baudIndex));
    profile.setValue(kSection, "Parity", std::to_string(settings.parityIndex));
    profile.setValue(kSection, "DeviceID", text::utf16ToAnsi(settings.deviceId));
    return writeProfile(profile, reason);
}

std::string exportStartFolder() { return readProfileString("Paths", "Open File", ""); }

}  // namespace app
