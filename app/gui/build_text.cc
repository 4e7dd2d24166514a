#include "app/gui/build_text.h"

#include <QCoreApplication>
#include <QDir>

#include "app/core/string_table.h"

namespace app {

QString buildText() {
    // __DATE__ already has the wanted form, "Mmm dd yyyy" with the day padded by a blank.
    return QStringLiteral("Build: %1(Unicode)").arg(QLatin1String(__DATE__));
}

QString userGuidePath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QString::fromStdU16String(loadString(126)));
}

QString companyName() { return QStringLiteral("Duvaro 计量软件"); }

}  // namespace app
