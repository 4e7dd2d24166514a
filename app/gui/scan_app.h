#pragma once

#include <QString>
#include <memory>

namespace sim {
class PtyMeter;
}

namespace app {

/// The desktop program: parses the command line, shows the main dialog modally and ends when
/// it closes. With --simulate, a built-in meter simulator on a pseudo-terminal stands in for
/// COM1 for this run; --screenshot FILE also reads it once and saves the dialog as a PNG.
class ScanApp {
  public:
    ScanApp();
    ~ScanApp();
    ScanApp(const ScanApp&) = delete;
    ScanApp& operator=(const ScanApp&) = delete;

    /// Runs the program after the QApplication has been made; returns the exit code.
    int run();

  private:
    /// Makes the dialog, runs it modally and destroys it (which stops a running scan).
    bool InitInstance();
    bool startSimulator();

    bool simulate_ = false;
    QString screenshotPath_;
    std::unique_ptr<sim::PtyMeter> simulator_;
};

}  // namespace app
