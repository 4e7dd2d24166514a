/*
 * Lets tests drive the scan dialog with neither a screen nor a real meter. SetUp publishes a
 * profile path inside a temporary directory through DUVARO_PROFILE, so it must run before a dialog
 * is made; startMeter then points COM1 at a simulated meter. A search is awaited through the
 * scanDone signal, after which the row and field readers take their texts from the widgets
 * themselves. TearDown drops the port override and the variable, which would otherwise outlive the
 * test.
 */
#include "tests/gui/gui_test_support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <cstdlib>

#include "app/core/port_names.h"

// Fontconfig keeps a cache it never frees; LeakSanitizer asks this hook what to overlook, so
// sanitizer builds report our leaks only. Unused in other builds.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace app::testing {

void ensureApplication() {
    if (QApplication::instance() != nullptr) return;
    // Qt chooses its platform plugin while QApplication is constructed, so the variable has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: Qt wants exactly one application object per process.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

void GuiTest::SetUp() {
    ensureApplication();
    ASSERT_TRUE(directory.isValid());
    setenv("DUVARO_PROFILE", profilePath().toLocal8Bit().constData(), 1);
}

void GuiTest::TearDown() {
    overridePortDevice("COM1", "");
    if (meter_) meter_->stop();
    unsetenv("DUVARO_PROFILE");
}

QString GuiTest::profilePath() const { return directory.filePath(QStringLiteral("Duvaro.ini")); }

void GuiTest::writeProfile(const std::string& iniText) const {
    QFile file(profilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(iniText.data(), static_cast<qint64>(iniText.size()));
}

QString GuiTest::profileValue(const QString& key) const {
    return QSettings(profilePath(), QSettings::IniFormat).value(key).toString();
}

sim::PtyMeter& GuiTest::startMeter(const sim::MeterConfig& config) {
    // A second call within a test replaces the meter; COM1 is mapped again below because the new
    // one brings its own device path.
    if (meter_) meter_->stop();
    meter_ = std::make_unique<sim::PtyMeter>();
    std::string error;
    EXPECT_TRUE(meter_->start(config, error)) << error;
    overridePortDevice("COM1", meter_->devicePath());
    return *meter_;
}

std::unique_ptr<ScanDialog> GuiTest::makeDialog() {
    auto dialog = std::make_unique<ScanDialog>();
    dialog->setMessageBox(
        [this](const QString& caption, const QString& text, const QString& informative) {
            messages.emplace_back(caption, text);
            lastInformativeText = informative;
        });
    return dialog;
}

std::optional<scan::ScanStatus> GuiTest::search(ScanDialog& dialog, int timeoutMs) {
    // The spy has to listen before the click, and wait() counts just the signals that arrive while
    // it runs. A search refused without a scan therefore costs the full timeout and gives nullopt.
    QSignalSpy done(&dialog, &ScanDialog::scanDone);
    static_cast<QPushButton*>(dialog.dialogItem(1))->click();
    if (!done.wait(timeoutMs)) return std::nullopt;
    return done.front().front().value<scan::ScanStatus>();
}

std::vector<QStringList> GuiTest::shownRows(ScanDialog& dialog) {
    const QAbstractItemModel* model = static_cast<QTableView*>(dialog.dialogItem(1075))->model();
    std::vector<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < model->columnCount(); ++column) {
            texts << model->index(row, column).data().toString();
        }
        rows.push_back(texts);
    }
    return rows;
}

QStringList GuiTest::identificationFields(ScanDialog& dialog) {
    QStringList texts;
    for (int id : {1659, 1660, 1661, 1662}) {
        texts << static_cast<QLineEdit*>(dialog.dialogItem(id))->text();
    }
    return texts;
}

}  // namespace app::testing
