#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "app/core/bus_search.h"
#include "app/gui/message_box.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace app {

/// "总线搜索": finds the meters of a bus by primary scan or secondary search on a worker thread,
/// with a progress bar, Cancel and a list of the meters found (the columns of `duvaro-cli
/// scan`, each as wide as its texts). Double-clicking a meter hands its number on through
/// `meterChosen`; double-clicking a collision explains it and offers the secondary search.
/// The rows of a port's last search and the method chosen are kept in a `BusSearchMemory`
/// for the next opening. Closing the dialog stops a running search before it goes.
class BusSearchDialog : public QDialog {
    Q_OBJECT

  public:
    /// Asks `text` (with `informative` below it) with Yes and No; true for Yes.
    using Question = std::function<bool(const QString& caption, const QString& text,
                                        const QString& informative)>;

    /// `memory` (may be null) brings back this port's last search and the method chosen, and
    /// keeps what this dialog finds; it must outlive the dialog.
    BusSearchDialog(const BusSearchSettings& settings, BusSearchMemory* memory,
                    QWidget* parent = nullptr);
    explicit BusSearchDialog(const BusSearchSettings& settings, QWidget* parent = nullptr)
        : BusSearchDialog(settings, nullptr, parent) {}
    /// Stops a running search and waits for its thread.
    ~BusSearchDialog() override;

    QRadioButton* primaryChoice() const { return primaryChoice_; }
    QRadioButton* secondaryChoice() const { return secondaryChoice_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QProgressBar* progressBar() const { return progress_; }
    QTableWidget* meterList() const { return list_; }
    QLabel* statusLabel() const { return status_; }
    bool searching() const { return searching_; }
    /// True when the last search was stopped while it ran (Cancel, a meter chosen, the dialog
    /// closed): a reply to it may still be on its way, and the next reading lets it pass.
    bool stoppedARunningSearch() const { return stoppedARunningSearch_; }

    /// Replace the message box (a failed search) and the question (a collision's offer), e.g.
    /// in tests.
    void setMessageBox(MessageBox messageBox) { messageBox_ = std::move(messageBox); }
    void setQuestion(Question question) { question_ = std::move(question); }

  public slots:
    /// Starts a search of the kind chosen; nothing while one runs.
    void startSearch();
    /// Asks a running search to stop; it ends with what was found.
    void cancelSearch();
    /// What a double-click on `row` does: reads its meter, or explains its collision.
    void chooseRow(int row);

  signals:
    /// A meter's eight-digit number, double-clicked in the list.
    void meterChosen(const QString& number);
    /// A search ended (complete, cancelled or failed); the list holds its meters.
    void searchFinished();

  protected:
    void done(int result) override;

  private:
    class Listener;

    void addRow(const FoundMeterRow& row);
    void showProgress(int primary);
    void showSelections(int probes, int found);
    void finishSearch(const BusSearchEnd& end);
    void offerSecondarySearch(int primary);
    void setSearching(bool searching);
    void stopWorker();
    /// The memory of this dialog's port, or null without a memory.
    BusSearchMemory::PortSearch* portMemory();

    BusSearchSettings settings_;
    BusSearchMemory* memory_;
    QRadioButton* primaryChoice_ = nullptr;
    QRadioButton* secondaryChoice_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTableWidget* list_ = nullptr;
    QLabel* status_ = nullptr;
    MessageBox messageBox_;
    Question question_;
    bool searching_ = false;
    bool stoppedARunningSearch_ = false;
    /// A collision's offer was taken while a search ran: the secondary search follows its end.
    bool secondaryAfterThis_ = false;
    /// Counts the searches, so that news of an earlier one that is still queued is dropped.
    int searchNumber_ = 0;
    // The listener outlives the worker that calls it.
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<BusSearchWorker> worker_;
};

}  // namespace app
