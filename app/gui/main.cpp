#include <QApplication>

#include "app/gui/scan_app.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Duvaro"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
    app::ScanApp scanApp;
    return scanApp.run();
}
