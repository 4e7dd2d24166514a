#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "app/core/bus_search.h"
#include "app/core/meter_write_job.h"
#include "app/gui/message_box.h"

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace app {

/// "总线搜索": finds the meters of a bus by primary scan or secondary search on a worker thread,
/// with a progress bar, Cancel and a list of the meters found (the columns of `duvaro-cli
/// scan`, each as wide as its texts). Double-clicking a meter hands its number on through
/// `meterChosen`; double-clicking a collision explains it and offers the secondary search.
/// A found meter's right-click menu writes to it ("设置主地址...", "设置波特率...", "校时",
/// "复位"): each asks for the value, shows the frames it will send, runs the write with its
/// check on a worker thread and reports the verified result; the row shows the meter's new
/// primary address and rate at once. The rows of a port's last search and the method chosen
/// are kept in a `BusSearchMemory` for the next opening. Closing the dialog stops a running
/// search or write before it goes.
class BusSearchDialog : public QDialog {
    Q_OBJECT

  public:
    /// Asks `text` (with `informative` below it) with Yes and No; true for Yes.
    using Question = std::function<bool(const QString& caption, const QString& text,
                                        const QString& informative)>;
    /// Asks the value of a write of `kind` to the meter of `row` into `write`; false when
    /// the user gives none (cancels).
    using WriteValueQuestion =
        std::function<bool(bus::WriteKind kind, const FoundMeterRow& row, bus::MeterWrite& write)>;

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
    bool writing() const { return writing_; }
    /// True when the last search was stopped while it ran (Cancel, a meter chosen, the dialog
    /// closed): a reply to it may still be on its way, and the next reading lets it pass.
    bool stoppedARunningSearch() const { return stoppedARunningSearch_; }

    /// Replace the message box (a failed search) and the question (a collision's offer), e.g.
    /// in tests.
    void setMessageBox(MessageBox messageBox) { messageBox_ = std::move(messageBox); }
    void setQuestion(Question question) { question_ = std::move(question); }
    /// Replace the questions for a write's value (input dialogs), e.g. in tests.
    void setWriteValueQuestion(WriteValueQuestion question) {
        writeValueQuestion_ = std::move(question);
    }

    /// The right-click menu of `row`: the four writes, when it is a meter and neither a search
    /// nor a write runs; null otherwise.
    std::unique_ptr<QMenu> meterMenu(int row);

  public slots:
    /// Starts a search of the kind chosen; nothing while one runs.
    void startSearch();
    /// Asks a running search to stop; it ends with what was found.
    void cancelSearch();
    /// What a double-click on `row` does: reads its meter, or explains its collision.
    void chooseRow(int row);
    /// Asks the value of a write of `kind` to the meter of `row`, shows what will be sent and,
    /// when the user agrees, runs it; nothing while a search or a write runs.
    void startWrite(int row, bus::WriteKind kind);

  signals:
    /// A meter's eight-digit number, double-clicked in the list.
    void meterChosen(const QString& number);
    /// A search ended (complete, cancelled or failed); the list holds its meters.
    void searchFinished();
    /// A write ended and its result was shown; the list shows the meter as it is now.
    void writeFinished();

  protected:
    void done(int result) override;

  private:
    class Listener;

    void addRow(const FoundMeterRow& row);
    /// Shows `found` in the list's row `row`.
    void showRow(int row, const FoundMeterRow& found);
    void finishWrite(int row, const bus::WriteOutcome& outcome);
    /// The default value question: an input dialog for each kind.
    bool askWriteValue(bus::WriteKind kind, const FoundMeterRow& row, bus::MeterWrite& write);
    /// Enables what a search or a write leaves usable.
    void updateButtons();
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
    WriteValueQuestion writeValueQuestion_;
    /// The rows of the list, in its order.
    std::vector<FoundMeterRow> rows_;
    bool searching_ = false;
    bool writing_ = false;
    bool stoppedARunningSearch_ = false;
    /// A collision's offer was taken while a search ran: the secondary search follows its end.
    bool secondaryAfterThis_ = false;
    /// Counts the searches, so that news of an earlier one that is still queued is dropped.
    int searchNumber_ = 0;
    // The listener outlives the worker that calls it.
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<BusSearchWorker> worker_;
    /// Counts the writes, so that the end of one whose dialog stopped it is dropped.
    int writeNumber_ = 0;
    std::unique_ptr<MeterWriteWorker> writeWorker_;
};

}  // namespace app
