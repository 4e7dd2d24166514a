/*
 * Runs bus searches and single-meter writes on worker threads and shows their results in a table.
 * Workers never touch the widgets: they post queued calls that carry a search or write number, and
 * the dialog drops those whose number is no longer current. A search and a write exclude each
 * other because both need the port. Table rows, `rows_` and the remembered rows of the port share
 * one order, so a row index is valid in all of them. Closing or destroying the dialog ends both
 * threads first.
 */
#include "app/gui/bus_search_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/core/port_names.h"
#include "bus/link_frames.h"
#include "mbus/meter_time.h"
#include "mbus/write_codes.h"

namespace app {
namespace {

// Addresses start at 0, so there is one more of them than the highest address.
constexpr int kAddresses = bus::kMaxPrimaryAddress + 1;
constexpr int kNumberRole = Qt::UserRole;
// Holds the primary address on which meters collided, or -1 for an ordinary row; 0 could not mark
// "none", as it is an address itself.
constexpr int kCollisionRole = Qt::UserRole + 1;
constexpr int kRateColumn = 6;
const QString kCaption = QStringLiteral("总线搜索");

/// The menu's writes, in its order.
struct MenuWrite {
    const char* text;
    bus::WriteKind kind;
};
constexpr MenuWrite kMenuWrites[] = {
    {"设置主地址...", bus::WriteKind::PrimaryAddress},
    {"设置波特率...", bus::WriteKind::BaudRate},
    {"校时", bus::WriteKind::Clock},
    {"复位", bus::WriteKind::Reset},
};

/// What a write does, in the dialog's words: "设置主地址 9", "设置波特率 9600", "校时
/// 2027-01-01T08:00", "复位".
QString writeText(const bus::MeterWrite& write) {
    switch (write.kind) {
        case bus::WriteKind::PrimaryAddress:
            return QStringLiteral("设置主地址 %1").arg(write.primaryAddress);
        case bus::WriteKind::BaudRate:
            return QStringLiteral("设置波特率 %1").arg(write.baudRate);
        case bus::WriteKind::Clock:
            return QStringLiteral("校时 %1").arg(
                QString::fromStdString(mbus::meterTimeText(write.clock)));
        case bus::WriteKind::Reset:
            return QStringLiteral("复位");
        case bus::WriteKind::Identification:
        case bus::WriteKind::Raw:
            break;
    }
    // Kinds that the menu does not offer are described in the bus code's own words.
    return QString::fromStdString(bus::describeWrite(write));
}

/// The meter of a row as the dialog names it: its number, else its primary address.
QString meterName(const FoundMeterRow& row) {
    if (!row.number.empty()) return QString::fromStdString(row.number);
    return QStringLiteral("(一次地址 %1)").arg(row.primary);
}

QString text(const std::string& value) { return QString::fromStdString(value); }

bool askYesNo(QWidget* parent, const QString& caption, const QString& question,
              const QString& informative) {
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setInformativeText(informative);
    box.setDefaultButton(QMessageBox::Yes);
    widenForCaption(box);
    // Closing the box without an answer counts as No, since Yes alone gives true.
    return box.exec() == QMessageBox::Yes;
}

/// Runs `call` on the thread of `dialog` as a queued call, unless `counter` (a member of the
/// dialog) has moved on from `number` by then: the search or write that posted it was stopped.
/// A call that arrives after the dialog has gone is dropped by Qt.
template <typename Call>
void postWhileCurrent(QObject* dialog, const int& counter, int number, Call call) {
    // The counter is compared when the call runs, not when it is posted, and on the dialog's
    // thread, where it is also changed, so it needs no lock. If search 4 posts a row and
    // stopWorker then moves the counter to 5, the row is dropped.
    QMetaObject::invokeMethod(
        dialog,
        [&counter, number, call] {
            if (counter == number) call();
        },
        Qt::QueuedConnection);
}

}  // namespace

/// Hands the worker's news to the dialog's thread as queued calls; those of an earlier search
/// are dropped by its number.
class BusSearchDialog::Listener final : public BusSearchListener {
  public:
    Listener(BusSearchDialog* dialog, int search) : dialog_(dialog), search_(search) {}

    void addressProbed(int primary) override {
        post([primary](BusSearchDialog& d) { d.showProgress(primary); });
    }
    void selectionsMade(int probes, int found) override {
        post([probes, found](BusSearchDialog& d) { d.showSelections(probes, found); });
    }
    void rowFound(const FoundMeterRow& row) override {
        // The row is copied into the call, which runs after this function has returned and the
        // worker's reference may have ended.
        post([row](BusSearchDialog& d) { d.addRow(row); });
    }
    void searchEnded(const BusSearchEnd& end) override {
        post([end](BusSearchDialog& d) { d.finishSearch(end); });
    }

  private:
    template <typename Call>
    void post(Call call) {
        // The queued call holds the dialog's pointer and not `this`, so it does not depend on how
        // long the listener lives.
        BusSearchDialog* dialog = dialog_;
        postWhileCurrent(dialog, dialog->searchNumber_, search_, [dialog, call] { call(*dialog); });
    }

    BusSearchDialog* dialog_;
    int search_;
};

BusSearchDialog::BusSearchDialog(const BusSearchSettings& settings, BusSearchMemory* memory,
                                 QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      memory_(memory),
      messageBox_(
          [this](const QString& caption, const QString& message, const QString& informative) {
              showMessageBox(this, caption, message, informative);
          }),
      question_(
          [this](const QString& caption, const QString& question, const QString& informative) {
              return askYesNo(this, caption, question, informative);
          }),
      writeValueQuestion_(
          [this](bus::WriteKind kind, const FoundMeterRow& row, bus::MeterWrite& write) {
              return askWriteValue(kind, row, write);
          }) {
    setWindowTitle(kCaption);
    primaryChoice_ = new QRadioButton(QStringLiteral("一次地址扫描"), this);
    secondaryChoice_ = new QRadioButton(QStringLiteral("二次地址搜索"), this);
    // Without a memory, or with any other remembered method, the secondary search is preselected.
    const bool primary = memory_ != nullptr && memory_->method == BusSearchMethod::Primary;
    (primary ? primaryChoice_ : secondaryChoice_)->setChecked(true);
    startButton_ = new QPushButton(QStringLiteral("开始"), this);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setEnabled(false);
    progress_ = new QProgressBar(this);
    // A range of 0 to 1 shows an idle, empty bar; 0 to 0 would show it as busy.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(text(knownPortName(settings.portName)), this);
    list_ = new QTableWidget(0, 7, this);
    list_->setHorizontalHeaderLabels({QStringLiteral("二次地址"), QStringLiteral("编号"),
                                      QStringLiteral("制造商"), QStringLiteral("版本"),
                                      QStringLiteral("介质"), QStringLiteral("一次地址"),
                                      QStringLiteral("波特率")});
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // Every column as wide as its widest text, so no address is cut; room left over goes to
    // the last.
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->horizontalHeader()->setStretchLastSection(true);

    auto* choices = new QHBoxLayout;
    choices->addWidget(primaryChoice_);
    choices->addWidget(secondaryChoice_);
    choices->addStretch();
    choices->addWidget(startButton_);
    choices->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addWidget(list_);
    resize(640, 360);

    // The port's last search, until the next search of that port.
    if (BusSearchMemory::PortSearch* kept = portMemory()) {
        // No search is running here, so addRow does not store the row in the memory again; doing
        // so would grow the very list that this loop walks.
        for (const FoundMeterRow& row : kept->rows) addRow(row);
        if (!kept->summary.empty()) status_->setText(text(kept->summary));
    }

    connect(startButton_, &QPushButton::clicked, this, &BusSearchDialog::startSearch);
    connect(cancelButton_, &QPushButton::clicked, this, &BusSearchDialog::cancelSearch);
    connect(list_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { chooseRow(row); });
    connect(list_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Below the last row rowAt gives -1, for which meterMenu returns null and nothing opens.
        // The menu is deleted once exec has returned.
        if (std::unique_ptr<QMenu> menu = meterMenu(list_->rowAt(at.y())))
            menu->exec(list_->viewport()->mapToGlobal(at));
    });
    // The two buttons exclude each other, so watching one of them catches both changes. It is
    // connected after the initial choice is set, so opening the dialog leaves the memory as it
    // was.
    connect(primaryChoice_, &QRadioButton::toggled, this, [this](bool checked) {
        if (memory_ != nullptr)
            memory_->method = checked ? BusSearchMethod::Primary : BusSearchMethod::Secondary;
    });
}

BusSearchDialog::~BusSearchDialog() {
    // The threads have to end before the members are destroyed: the search reports through
    // `listener_`, and both threads post calls that refer to the dialog's counters.
    stopWorker();
    writeWorker_.reset();  // stops a running write and waits for its thread
}

// Accepting, Escape and the window's close button all come through here, so the port is released
// however the dialog closes. Since finishWrite will not run for a write ended here, its flag and
// the buttons are reset on the spot.
void BusSearchDialog::done(int result) {
    stopWorker();
    if (writeWorker_) {
        writeWorker_.reset();
        ++writeNumber_;  // its end, still queued, is dropped
        writing_ = false;
        updateButtons();
    }
    QDialog::done(result);
}

// Ends the search without finishSearch: its queued end is dropped, so the buttons are restored
// here and no summary is remembered. With no search running it merely clears away an ended worker
// and moves the number on.
void BusSearchDialog::stopWorker() {
    if (searching_) stoppedARunningSearch_ = true;
    if (worker_) worker_->join();
    worker_.reset();
    // The news the search posted on its way out is dropped with its number.
    ++searchNumber_;
    if (searching_) setSearching(false);
}

BusSearchMemory::PortSearch* BusSearchDialog::portMemory() {
    if (memory_ == nullptr) return nullptr;
    // The lookup creates an empty entry for a port that has not been searched yet, so null means
    // only that the dialog was given no memory.
    return &memory_->ports[knownPortName(settings_.portName)];
}

void BusSearchDialog::setSearching(bool searching) {
    searching_ = searching;
    updateButtons();
}

void BusSearchDialog::updateButtons() {
    // What a search runs with cannot change while it runs; a write holds the port as well.
    const bool busy = searching_ || writing_;
    primaryChoice_->setEnabled(!busy);
    secondaryChoice_->setEnabled(!busy);
    startButton_->setEnabled(!busy);
    // Stays off during a write, because cancelSearch acts on a search alone.
    cancelButton_->setEnabled(searching_);
}

void BusSearchDialog::startSearch() {
    if (searching_ || writing_) return;
    stopWorker();  // an ended search's thread
    stoppedARunningSearch_ = false;
    list_->setRowCount(0);
    rows_.clear();
    // The port's old results go as soon as a new search starts, so one that is stopped early
    // leaves its partial rows and no old summary beside them.
    if (BusSearchMemory::PortSearch* kept = portMemory()) *kept = {};
    const bool primary = primaryChoice_->isChecked();
    progress_->setRange(0, primary ? kAddresses : 0);  // a secondary search has no known end
    progress_->setValue(0);
    status_->setText(QStringLiteral("正在搜索..."));
    setSearching(true);
    // Takes the number that stopWorker has just moved on, so news of the earlier search cannot
    // pass for this one's. The listener is made before the worker, which reports to it, and the
    // old worker is already gone when the old listener is replaced.
    listener_ = std::make_unique<Listener>(this, searchNumber_);
    worker_ = std::make_unique<BusSearchWorker>(
        *listener_, settings_, primary ? BusSearchMethod::Primary : BusSearchMethod::Secondary);
    worker_->start();
}

void BusSearchDialog::cancelSearch() {
    if (!searching_) return;
    // The search number stays, and so does `searching_`: rows already on their way are still added
    // and remembered, and the buttons change back when the search's end arrives in finishSearch.
    stoppedARunningSearch_ = true;
    worker_->stop();
}

// The bar counts addresses done: address 0 shows 1, and the highest address fills it.
void BusSearchDialog::showProgress(int primary) { progress_->setValue(primary + 1); }

void BusSearchDialog::showSelections(int probes, int found) {
    status_->setText(QStringLiteral("已试 %1 次选择, 找到 %2 个表").arg(probes).arg(found));
}

// Appends to the table and to `rows_` together. Writes find their meter by this shared index, so
// sorting or removing rows in one of them alone would send a write to the wrong meter.
void BusSearchDialog::addRow(const FoundMeterRow& found) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    rows_.push_back(found);
    showRow(row, found);
    if (searching_) {
        if (BusSearchMemory::PortSearch* kept = portMemory()) kept->rows.push_back(found);
    }
}

void BusSearchDialog::showRow(int row, const FoundMeterRow& found) {
    std::vector<std::string> columns = found.columns;
    // The rate follows the row's own columns, so these must number six for it to stand under the
    // seventh heading. A rate of 0 or less leaves the cell empty.
    columns.push_back(found.baudRate > 0 ? std::to_string(found.baudRate) : std::string());
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        auto* item = new QTableWidgetItem(text(columns[column]));
        item->setData(kNumberRole, text(found.number));
        item->setData(kCollisionRole, found.collision ? found.primary : -1);
        // The table deletes the item that was there before, so finishWrite can call this again to
        // refresh a row.
        list_->setItem(row, column, item);
    }
}

void BusSearchDialog::finishSearch(const BusSearchEnd& end) {
    // Comes first because startSearch, called at the end of this method, does nothing while a
    // search is marked as running.
    setSearching(false);
    const std::string summary = busSearchSummary(end);
    status_->setText(text(summary));
    if (BusSearchMemory::PortSearch* kept = portMemory()) kept->summary = summary;
    // The bar stays where the search stopped; a secondary search, which has no known end,
    // shows full only when it is complete.
    if (progress_->maximum() == 0) {
        progress_->setRange(0, 1);
        progress_->setValue(end.kind == BusSearchEnd::Kind::Complete ? 1 : 0);
    }
    // Emitted before the failure message, so receivers do not wait for the user to close it.
    emit searchFinished();
    if (end.kind == BusSearchEnd::Kind::Failed && messageBox_)
        messageBox_(kCaption, QStringLiteral("总线搜索失败"), text(end.cause));
    if (secondaryAfterThis_) {
        // Cleared before the start, or the secondary search would start yet another one when it
        // ends. How the first search ended does not matter: one that completed before the cancel
        // reached it is followed up too.
        secondaryAfterThis_ = false;
        secondaryChoice_->setChecked(true);
        startSearch();
    }
}

// A row leads one of three ways: a collision offers the secondary search, a row with a number is
// chosen for reading and closes the dialog, and a row with neither does nothing. During a write no
// row can be chosen.
void BusSearchDialog::chooseRow(int row) {
    QTableWidgetItem* item = list_->item(row, 0);
    if (item == nullptr || writing_) return;
    const int collision = item->data(kCollisionRole).toInt();
    if (collision >= 0) {
        offerSecondarySearch(collision);
        return;
    }
    const QString number = item->data(kNumberRole).toString();
    if (number.isEmpty()) return;
    // The search lets go of the port before the reading takes it.
    stopWorker();
    emit meterChosen(number);
    accept();
}

void BusSearchDialog::offerSecondarySearch(int primary) {
    const QString explanation =
        QStringLiteral(
            "一次地址 %1 上有两个或更多的表同时应答, 它们的报文在线路上互相干扰, "
            "所以无法按这个地址读取。")
            .arg(primary);
    const QString offer =
        QStringLiteral("二次地址搜索按表号逐一选中表计, 能分别找到这些表。现在进行二次地址搜索吗?");
    if (!question_ || !question_(kCaption, explanation, offer)) return;
    // Looked at after the answer, not before: queued news is still handled while the question is
    // open, so the search may have ended in the meantime.
    if (searching_) {
        secondaryAfterThis_ = true;  // once the running search has ended
        cancelSearch();
        return;
    }
    // startSearch takes its method from the buttons, so the choice must be switched first; this
    // also updates the remembered method.
    secondaryChoice_->setChecked(true);
    startSearch();
}

std::unique_ptr<QMenu> BusSearchDialog::meterMenu(int row) {
    MeterWriteRequest request;
    // A reset needs no value from the user, so it serves as a trial: a row for which no reset
    // request can be built gets no menu. Nothing is sent here.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || searching_ || writing_ ||
        !writeRequestFor(rows_[row], settings_, bus::MeterWrite::reset(), request))
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuWrite& entry : kMenuWrites) {
        const bus::WriteKind kind = entry.kind;
        connect(menu->addAction(QString::fromUtf8(entry.text)), &QAction::triggered, this,
                [this, row, kind] { startWrite(row, kind); });
    }
    return menu;
}

// Fills `write` and returns true when the user gives a usable value. After false `write` may still
// have been changed, as a cancelled address or rate box assigns it too, so the caller must not use
// it.
bool BusSearchDialog::askWriteValue(bus::WriteKind kind, const FoundMeterRow& row,
                                    bus::MeterWrite& write) {
    bool ok = false;
    switch (kind) {
        case bus::WriteKind::PrimaryAddress: {
            const int address = QInputDialog::getInt(
                this, QStringLiteral("设置主地址"), QStringLiteral("新的一次地址 (0-250):"),
                std::max(row.primary, 0), 0, bus::kMaxPrimaryAddress, 1, &ok);
            write = bus::MeterWrite::primaryAddressOf(address);
            return ok;
        }
        case bus::WriteKind::BaudRate: {
            QStringList rates;
            int current = 0;
            for (int rate : mbus::write::switchableBaudRates()) {
                // Compared before the rate is appended, when the list's size equals the index the
                // rate will get: at the third rate the size is 2. If no rate matches, the first
                // stays selected.
                if (rate == row.baudRate) current = rates.size();
                rates << QString::number(rate);
            }
            const QString rate =
                QInputDialog::getItem(this, QStringLiteral("设置波特率"),
                                      QStringLiteral("新的波特率:"), rates, current, false, &ok);
            write = bus::MeterWrite::baudRateOf(rate.toInt());
            return ok;
        }
        case bus::WriteKind::Clock: {
            const std::string now =
                mbus::meterTimeText(mbus::localMeterTime(std::chrono::system_clock::now()));
            const QString value = QInputDialog::getText(
                this, QStringLiteral("校时"), QStringLiteral("表的日期和时间 (YYYY-MM-DDTHH:MM):"),
                QLineEdit::Normal, text(now), &ok);
            // Checked before the text is parsed, so cancelling never brings up the message about a
            // wrong format.
            if (!ok) return false;
            mbus::MeterTime time{};
            if (!mbus::parseMeterTime(value.trimmed().toStdString(), time)) {
                if (messageBox_)
                    messageBox_(
                        kCaption, QStringLiteral("时间格式不正确"),
                        QStringLiteral("请按 YYYY-MM-DDTHH:MM 输入 2000 至 2099 年间的时间"));
                return false;
            }
            write = bus::MeterWrite::clockOf(time);
            return true;
        }
        case bus::WriteKind::Reset:
            write = bus::MeterWrite::reset();
            return true;
        case bus::WriteKind::Identification:
        case bus::WriteKind::Raw:
            break;
    }
    return false;
}

void BusSearchDialog::startWrite(int row, bus::WriteKind kind) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || searching_ || writing_) return;
    // A copy, so nothing that happens while the questions are open can change the meter being
    // written to.
    const FoundMeterRow found = rows_[row];
    bus::MeterWrite write;
    if (!writeValueQuestion_ || !writeValueQuestion_(kind, found, write)) return;
    MeterWriteRequest request;
    if (!writeRequestFor(found, settings_, write, request)) return;
    std::string problem;
    // The frames are worked out before the user is asked, so the question can show what will be
    // sent. An empty text means there is nothing to send, and `problem` then says why.
    const std::string frames = plannedFramesText(request, problem);
    if (frames.empty()) {
        if (messageBox_) messageBox_(kCaption, QStringLiteral("无法写入"), text(problem));
        return;
    }
    const QString question =
        QStringLiteral("向表 %1 %2? 将发送以下报文:").arg(meterName(found), writeText(write));
    if (!question_ || !question_(kCaption, question, text(frames))) return;
    writing_ = true;
    updateButtons();
    status_->setText(QStringLiteral("正在写入..."));
    // The callback keeps this number by value; once done() has moved `writeNumber_` on, the
    // outcome no longer matches and is dropped.
    const int number = ++writeNumber_;
    writeWorker_ = std::make_unique<MeterWriteWorker>(
        request, [this, number, row](const bus::WriteOutcome& outcome) {
            // The outcome is handed to the dialog's thread instead of being handled in the
            // callback, because finishWrite destroys the worker that is making this call.
            postWhileCurrent(this, writeNumber_, number,
                             [this, row, outcome] { finishWrite(row, outcome); });
        });
    writeWorker_->start();
}

void BusSearchDialog::finishWrite(int row, const bus::WriteOutcome& outcome) {
    writeWorker_.reset();  // its thread has handed the outcome over and ends
    writing_ = false;
    updateButtons();
    // The index still fits because no new search can start during a write. The changed row goes to
    // the table and to the port's memory, so reopening the dialog shows the meter as it is after
    // the write.
    if (row < static_cast<int>(rows_.size())) {
        applyWriteOutcome(outcome, rows_[row]);
        showRow(row, rows_[row]);
        BusSearchMemory::PortSearch* kept = portMemory();
        if (kept != nullptr && row < static_cast<int>(kept->rows.size()))
            kept->rows[row] = rows_[row];
    }
    const QString title = text(writeOutcomeTitle(outcome.status));
    status_->setText(title);
    if (messageBox_) messageBox_(kCaption, title, text(outcome.message));
    // Follows the message box, unlike searchFinished, so with the standard box receivers hear of
    // the write once the user has closed it.
    emit writeFinished();
}

}  // namespace app
