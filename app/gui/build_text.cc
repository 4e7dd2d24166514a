#include "app/gui/build_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/core/string_table.h"

namespace app {
namespace {

/// The Chinese guide's name beside the English one's (string 126): "duvaro-guide.zh_CN.html".
QString chineseName(const QString& englishName) {
    return QFileInfo(englishName).completeBaseName() + QStringLiteral(".zh_CN.") +
           QFileInfo(englishName).suffix();
}

/// `name` beside the program or in the installed documentation folder; empty when in neither.
QString foundGuide(const QString& programDir, const QString& name) {
    const QString beside = QDir(programDir).filePath(name);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = QDir::cleanPath(
        QDir(programDir).filePath(QStringLiteral(DUVARO_GUIDE_FROM_PROGRAM "/") + name));
    return QFileInfo::exists(installed) ? installed : QString();
}

}  // namespace

QString buildText() {
    // __DATE__ already has the wanted form, "Mmm dd yyyy" with the day padded by a blank.
    return QStringLiteral("Build: %1(Unicode)").arg(QLatin1String(__DATE__));
}

QString userGuidePath() {
    return userGuidePathFrom(QCoreApplication::applicationDirPath(), QLocale::system());
}

QString userGuidePathFrom(const QString& programDir, const QLocale& locale) {
    const QString english = QString::fromStdU16String(loadString(126));
    if (locale.language() == QLocale::Chinese) {
        const QString chinese = foundGuide(programDir, chineseName(english));
        if (!chinese.isEmpty()) return chinese;
    }
    const QString found = foundGuide(programDir, english);
    return found.isEmpty() ? QDir(programDir).filePath(english) : found;
}

QString guideNotOpenedText(const QString& target) {
    const QString where = QStringLiteral("\n用户指南在: %1").arg(target);
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        return QStringLiteral("没有安装打开它的程序 (xdg-open, 在软件包 xdg-utils 中)。") + where;
    }
    return QStringLiteral("打开它的程序 (xdg-open) 报告了失败。") + where;
}

QString companyName() { return QStringLiteral("Duvaro 计量软件"); }

}  // namespace app
