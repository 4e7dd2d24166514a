/*
 * Prepares Qt for a Chinese interface at startup; a missing translation or font is only reported,
 * and the program carries on.
 */
#include "app/gui/chinese_ui.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

namespace app {

bool installQtChineseTranslations(QCoreApplication& application) {
    // Owned by the application, so it lives as long as the texts it translates.
    auto* translator = new QTranslator(&application);
    // The order of the tests matters: a translator that failed to load is never installed, and
    // after either failure it is deleted here instead of staying with the application.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

bool hasChineseFont() {
    // Asks by writing system, not by family name, so any suitable font counts.
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}

void setUpChineseUi(QCoreApplication& application) {
    if (!installQtChineseTranslations(application)) {
        std::fprintf(stderr,
                     "duvaro: Qt's Chinese translations are not installed (qt6-translations-l10n); "
                     "standard buttons stay in English\n");
    }
    if (!hasChineseFont()) {
        std::fprintf(stderr,
                     "duvaro: no Chinese font is installed (e.g. fonts-wqy-zenhei); "
                     "labels show as boxes\n");
    }
}

}  // namespace app
