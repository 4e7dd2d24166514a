#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/gui/scan_dialog.h"
#include "sim/pty_meter.h"

// Readable failure output for Qt texts (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{' << texts.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace scan {
// The status's number, as the dialog's messages are keyed on it.
inline void PrintTo(ScanStatus status, std::ostream* out) { *out << static_cast<int>(status); }
}  // namespace scan

namespace app::testing {

/// A successful worker result that carries `xml`, as SCAN_XML_READY brings it.
inline scan::ScanResult readingResult(std::u16string xml) {
    scan::ScanResult result;
    result.status = scan::ScanStatus::Success;
    result.xmlText = std::move(xml);
    return result;
}

/// Makes the one QApplication of the test program on Qt's offscreen platform.
void ensureApplication();

/// A fresh profile file per test (DUVARO_PROFILE), COM1 free of overrides afterwards.
class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Path of this test's profile file (may not exist yet).
    QString profilePath() const;
    /// Writes `iniText` as the profile.
    void writeProfile(const std::string& iniText) const;
    /// A value of the profile as QSettings reads it, empty when absent.
    QString profileValue(const QString& key) const;

    /// Starts a simulated meter and maps COM1 to it; fails the test when it cannot start.
    sim::PtyMeter& startMeter(const sim::MeterConfig& config = {});

    /// A dialog whose message boxes are recorded in `messages` instead of shown.
    std::unique_ptr<ScanDialog> makeDialog();

    /// Clicks Search and waits for the scan's SCAN_DONE; returns its status, none on no result.
    std::optional<scan::ScanStatus> search(ScanDialog& dialog, int timeoutMs = 8000);

    /// The texts the list shows, row by row, in column order.
    static std::vector<QStringList> shownRows(ScanDialog& dialog);
    /// The texts of the four identification fields (1659 to 1662).
    static QStringList identificationFields(ScanDialog& dialog);

    QTemporaryDir directory;
    std::vector<std::pair<QString, QString>> messages;  ///< (caption, text) of each message box
    QString lastInformativeText;  ///< the cause shown below the text of the latest message box

  private:
    std::unique_ptr<sim::PtyMeter> meter_;
};

}  // namespace app::testing
