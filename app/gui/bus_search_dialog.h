#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace bus {
struct FoundMeter;
struct PrimaryEntry;
}  // namespace bus

namespace app {

/// What a bus search runs on: the main dialog's port and line settings.
struct BusSearchSettings {
    std::string portName;
    int baudRate = 2400;
    int parity = 2;  ///< 0 none, 1 odd, 2 even
};

/// "总线搜索": finds the meters of a bus by primary scan or secondary search on a worker thread,
/// with a progress bar, Cancel and a list of the meters found (the columns of `duvaro-cli
/// scan`). Double-clicking a meter hands its number on through `meterChosen`. Closing the
/// dialog stops a running search before it goes.
class BusSearchDialog : public QDialog {
    Q_OBJECT

  public:
    explicit BusSearchDialog(const BusSearchSettings& settings, QWidget* parent = nullptr);
    /// Stops a running search and waits for its thread.
    ~BusSearchDialog() override;

    QRadioButton* primaryChoice() const { return primaryChoice_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QProgressBar* progressBar() const { return progress_; }
    QTableWidget* meterList() const { return list_; }
    QLabel* statusLabel() const { return status_; }
    bool searching() const { return worker_.joinable() && !finished_; }

  public slots:
    /// Starts a search of the kind chosen; nothing while one runs.
    void startSearch();
    /// Asks a running search to stop; it ends with what was found.
    void cancelSearch();

  signals:
    /// A meter's eight-digit number, double-clicked in the list.
    void meterChosen(const QString& number);
    /// A search ended (complete, cancelled or failed); the list holds its meters.
    void searchFinished();

  protected:
    void done(int result) override;

  private:
    /// Runs on the worker thread; talks to the dialog only through `post`.
    void runSearch(bool primary, std::stop_token stop);
    /// Queues `call` for the dialog's thread; dropped when the dialog is gone.
    void post(std::function<void()> call);
    /// Worker thread: hands a row for a meter just found to the dialog's thread, as texts.
    void postEntry(const bus::PrimaryEntry& entry);
    void postMeter(const bus::FoundMeter& meter);
    void addMeter(const QStringList& columns, const QString& number);
    void finishSearch(const QString& text);
    void stopWorker();
    void chooseRow(int row);

    BusSearchSettings settings_;
    QRadioButton* primaryChoice_ = nullptr;
    QRadioButton* secondaryChoice_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    bool finished_ = true;
    std::jthread worker_;
};

}  // namespace app
