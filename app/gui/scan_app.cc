/*
 * Runs the program from its command line to the closing of the dialog, optionally against a
 * built-in meter simulator standing in for COM1. `run` parses the options, starts the simulator if
 * wanted and hands over to `InitInstance`, which shows the dialog. The destructor undoes the COM1
 * override.
 */
#include "app/gui/scan_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "app/core/port_names.h"
#include "app/gui/chinese_ui.h"
#include "app/gui/scan_dialog.h"
#include "sim/pty_meter.h"

namespace app {

ScanApp::ScanApp() = default;

ScanApp::~ScanApp() {
    // The override goes first, so COM1 no longer points at the simulator's device when that stops.
    if (simulator_) {
        overridePortDevice("COM1", "");
        simulator_->stop();
    }
}

int ScanApp::run() {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads one wired M-Bus meter and exports its records to Excel."));
    parser.addHelpOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Start the built-in meter simulator and use it as COM1 for this run."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Read the simulated meter once, save the dialog as a PNG file and quit."),
        QStringLiteral("file"));
    parser.addOption(simulate);
    parser.addOption(screenshot);
    parser.process(*QCoreApplication::instance());
    // After the options: --help and --version end the program before any font is loaded.
    setUpChineseUi(*QCoreApplication::instance());
    screenshotPath_ = parser.value(screenshot);
    // A screenshot needs a meter that answers, so it turns the simulator on by itself.
    simulate_ = parser.isSet(simulate) || !screenshotPath_.isEmpty();

    if (simulate_ && !startSimulator()) return 1;
    // `InitInstance` returns false only for a screenshot that was not saved, so an ordinary
    // session ends with 0.
    return InitInstance() ? 0 : (screenshotPath_.isEmpty() ? 0 : 1);
}

bool ScanApp::startSimulator() {
    simulator_ = std::make_unique<sim::PtyMeter>();
    std::string error;
    if (!simulator_->start(sim::MeterConfig{}, error)) {
        std::fprintf(stderr, "duvaro: the meter simulator could not start: %s\n", error.c_str());
        // Without this the destructor would try to stop a simulator that never started.
        simulator_.reset();
        return false;
    }
    overridePortDevice("COM1", simulator_->devicePath());
    return true;
}

bool ScanApp::InitInstance() {
    ScanDialog dialog;
    // Captured by reference below; it outlives the handler's use because `exec` returns before
    // this method does.
    bool saved = false;
    if (!screenshotPath_.isEmpty()) {
        // The reading goes to COM1 with the meter's default number whatever the profile says,
        // and the dialog is captured once the result is on screen.
        dialog.dialogItem(1000)->setProperty("currentIndex", 0);
        dialog.dialogItem(1001)->setProperty("currentIndex", 3);
        dialog.dialogItem(1004)->setProperty("currentIndex", 2);
        dialog.dialogItem(1658)->setProperty("text", QStringLiteral("06479587"));
        // Messages go to standard error, since a modal box would wait for a user and hold up the
        // unattended run.
        dialog.setMessageBox(
            [](const QString&, const QString& message, const QString& informative) {
                std::fprintf(stderr, "duvaro: %s %s\n", message.toLocal8Bit().constData(),
                             informative.toLocal8Bit().constData());
            });
        QObject::connect(&dialog, &ScanDialog::scanDone, &dialog, [&](scan::ScanStatus status) {
            // The dialog is grabbed only after a successful reading; a failed one leaves `saved`
            // false and no file is written.
            saved =
                status == scan::ScanStatus::Success && dialog.grab().save(screenshotPath_, "PNG");
            if (!saved) std::fprintf(stderr, "duvaro: the screenshot could not be made\n");
            // Ends `exec` whether or not the picture was saved.
            dialog.reject();
        });
        // A zero timer fires once `exec` runs the event loop, so the reading starts with the
        // dialog open.
        QTimer::singleShot(0, &dialog, &ScanDialog::OnOK);
    }
    dialog.exec();
    // The program ends here either way; for a screenshot the result says whether it worked.
    return screenshotPath_.isEmpty() || saved;
}

}  // namespace app
