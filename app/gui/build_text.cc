#include "app/gui/build_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/core/string_table.h"

namespace app {

QString buildText() {
    // __DATE__ already has the wanted form, "Mmm dd yyyy" with the day padded by a blank.
    return QStringLiteral("Build: %1(Unicode)").arg(QLatin1String(__DATE__));
}

QString userGuidePath() { return userGuidePathFrom(QCoreApplication::applicationDirPath()); }

QString userGuidePathFrom(const QString& programDir) {
    const QString name = QString::fromStdU16String(loadString(126));
    const QString beside = QDir(programDir).filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = QDir::cleanPath(
        QDir(programDir).filePath(QStringLiteral(DUVARO_GUIDE_FROM_PROGRAM "/") + name));
    return QFileInfo::exists(installed) ? installed : beside;
}

QString companyName() { return QStringLiteral("Duvaro 计量软件"); }

}  // namespace app
