/*
 * Loads and stores the settings of the last Search in an INI profile through QSettings. Each
 * public function opens the profile for itself, so nothing is cached here between calls.
 */
#include "app/gui/scan_settings.h"

#include <QSettings>
#include <memory>

#include "scan/profile.h"

namespace app {
namespace {

// The caller owns the result. An empty profile path selects the fallback, so the result is never
// null.
std::unique_ptr<QSettings> openProfile() {
    const std::string path = scan::profilePath();
    if (path.empty()) {
        // Without any home the profile cannot be placed; Qt's own user location still serves.
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("Duvaro"), QStringLiteral("Duvaro"));
    }
    return std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
}

// A hand-written value with commas comes back from the INI reader as a list; join it again.
QString profileText(QSettings& profile, const QString& key, const QString& fallback = {}) {
    const QVariant value = profile.value(key, fallback);
    // For example, /data/a,b arrives as the items /data/a and b, and the join restores it.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u',');
    return value.toString();
}

}  // namespace

// A default replaces a missing key only; text that is no number becomes 0 through toInt(). Ranges
// are not checked here.
ScanSettings readScanSettings() {
    const std::unique_ptr<QSettings> profile = openProfile();
    ScanSettings defaults;
    ScanSettings settings;
    settings.comIndex = profile->value(QStringLiteral("Duvaro/ComPort"), defaults.comIndex).toInt();
    settings.baudIndex = profile->value(QStringLiteral("Duvaro/Baud"), defaults.baudIndex).toInt();
    settings.parityIndex =
        profile->value(QStringLiteral("Duvaro/Parity"), defaults.parityIndex).toInt();
    // Read as text because a number would lose the leading zero of 06479587.
    settings.deviceId = profileText(*profile, QStringLiteral("Duvaro/DeviceID"),
                                    QString::fromStdU16String(defaults.deviceId))
                            .toStdU16String();
    return settings;
}

void writeScanSettings(const ScanSettings& settings) {
    const std::unique_ptr<QSettings> profile = openProfile();
    profile->setValue(QStringLiteral("Duvaro/ComPort"), settings.comIndex);
    profile->setValue(QStringLiteral("Duvaro/Baud"), settings.baudIndex);
    profile->setValue(QStringLiteral("Duvaro/Parity"), settings.parityIndex);
    profile->setValue(QStringLiteral("Duvaro/DeviceID"),
                      QString::fromStdU16String(settings.deviceId));
    // setValue() changes the copy in memory; sync() writes it to the file at once.
    profile->sync();
}

QString exportStartFolder() {
    // The temporary profile lives until the end of this statement, and the returned string does
    // not depend on it.
    return profileText(*openProfile(), QStringLiteral("Paths/Open File"));
}

}  // namespace app
