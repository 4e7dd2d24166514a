/*
 * Gives the huge-page advice before anything else, then creates the QApplication that
 * `ScanApp::run` needs for its options and dialog.
 */
#include <QApplication>

#include "app/core/huge_pages.h"
#include "app/gui/scan_app.h"

int main(int argc, char* argv[]) {
    app::adviseHugePagesForWorkbooks();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Duvaro"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.1"));
    app::ScanApp scanApp;
    return scanApp.run();
}
