/*
 * Runs a bus search on a worker thread and fills a table with the meters as they turn up. The
 * worker turns each result into plain texts and queues closures through `post`; the dialog's
 * thread runs them in order, so widgets and `finished_` are touched on that thread alone.
 * `finishSearch` is the last closure of a run and puts the buttons back. Whatever closes the
 * dialog or takes a meter from it first joins the worker, which ends the run's hold on the port.
 */
#include "app/gui/bus_search_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/core/bus_line.h"
#include "bus/bus_master.h"
#include "mbus/identification.h"

namespace app {
namespace {

// Address 0 counts too, hence the + 1; progress at address a sets the bar to a + 1, so the highest
// address fills it.
constexpr int kAddresses = bus::kMaxPrimaryAddress + 1;
constexpr int kNumberRole = Qt::UserRole;

// The order must match the header labels set in the constructor. Fields that are unknown or
// wildcards stay blank, as does a negative `primary`.
QStringList meterColumns(const bus::SecondaryAddress& address, bool known, int primary) {
    auto part = [](bool has, const std::string& text) {
        return has ? QString::fromStdString(text) : QString();
    };
    // The texts are built before `part` looks at `has`, so the formatters also run on an address
    // that is not known.
    return {
        part(known, bus::formatSecondaryAddress(address)),
        part(known, bus::identificationText(address)),
        part(known && address.manufacturer != bus::kAnyManufacturer,
             bus::manufacturerLetters(address.manufacturer)),
        part(known && address.version != bus::kAnyVersion, std::to_string(address.version)),
        part(known && address.medium != bus::kAnyMedium, mbus::mediumText(address.medium)),
        primary >= 0 ? QString::number(primary) : QString(),
    };
}

// The number the main dialog takes: eight decimal digits.
QString meterNumber(const bus::SecondaryAddress& address) {
    QString number = QString::fromStdString(bus::identificationText(address));
    // One character that is no digit makes the whole number empty, and `chooseRow` ignores a row
    // with an empty number.
    for (QChar c : number)
        if (!c.isDigit()) return {};
    return number;
}

}  // namespace

BusSearchDialog::BusSearchDialog(const BusSearchSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("总线搜索"));
    primaryChoice_ = new QRadioButton(QStringLiteral("一次地址扫描"), this);
    secondaryChoice_ = new QRadioButton(QStringLiteral("二次地址搜索"), this);
    secondaryChoice_->setChecked(true);
    startButton_ = new QPushButton(QStringLiteral("开始"), this);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setEnabled(false);
    progress_ = new QProgressBar(this);
    // A range of 0 to 1 at value 0 draws an empty bar; 0 to 0 would draw the moving busy bar
    // before any search has begun.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(QString::fromStdString(settings.portName), this);
    list_ = new QTableWidget(0, 6, this);
    list_->setHorizontalHeaderLabels({QStringLiteral("二次地址"), QStringLiteral("编号"),
                                      QStringLiteral("制造商"), QStringLiteral("版本"),
                                      QStringLiteral("介质"), QStringLiteral("一次地址")});
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->verticalHeader()->hide();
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

    connect(startButton_, &QPushButton::clicked, this, &BusSearchDialog::startSearch);
    connect(cancelButton_, &QPushButton::clicked, this, &BusSearchDialog::cancelSearch);
    connect(list_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { chooseRow(row); });
}

// Covers a dialog destroyed without passing through `done`. The thread uses `settings_` and posts
// to this object, so it has to end while both still exist.
BusSearchDialog::~BusSearchDialog() { stopWorker(); }

// `accept` and `reject` both arrive here, so either way of closing waits for the worker first.
void BusSearchDialog::done(int result) {
    stopWorker();
    QDialog::done(result);
}

// Blocks the dialog's thread until the search notices the request. After the join `worker_` is no
// longer joinable, so a second call, as when `chooseRow` goes on to `accept`, does nothing.
void BusSearchDialog::stopWorker() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    worker_.join();
}

void BusSearchDialog::post(std::function<void()> call) {
    // Queued, not blocking: `stopWorker` holds up the dialog's thread in join, and a worker
    // waiting there for its call to run would deadlock with it.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void BusSearchDialog::startSearch() {
    if (searching()) return;
    stopWorker();  // an ended search's thread
    list_->setRowCount(0);
    // The choice is read here and captured by value because the worker must not ask a widget.
    const bool primary = primaryChoice_->isChecked();
    progress_->setRange(0, primary ? kAddresses : 0);  // a secondary search has no known end
    progress_->setValue(0);
    status_->setText(QStringLiteral("正在搜索..."));
    startButton_->setEnabled(false);
    cancelButton_->setEnabled(true);
    // Set before the thread starts. Even a search that fails at once cannot overtake this, as its
    // `finishSearch` waits in the queue until this method has returned.
    finished_ = false;
    worker_ = std::jthread([this, primary](std::stop_token stop) { runSearch(primary, stop); });
}

// Only asks and returns at once; the buttons change back when the worker's closing `finishSearch`
// arrives.
void BusSearchDialog::cancelSearch() {
    if (worker_.joinable()) worker_.request_stop();
}

void BusSearchDialog::runSearch(bool primary, std::stop_token stop) {
    std::string error;
    // The line and the master are locals of this method, so both are gone by the time a join on
    // the worker returns.
    std::unique_ptr<line::ByteLine> line = openBusLine(settings_.portName, error);
    if (!line) {
        post([this, error] { finishSearch(QString::fromStdString("无法打开端口: " + error)); });
        return;
    }
    bus::BusSettings settings;
    settings.timing.baudRate = settings_.baudRate;
    // The cast relies on `line::Parity` numbering its values as `BusSearchSettings` does: 0 none,
    // 1 odd, 2 even.
    settings.timing.parity = static_cast<line::Parity>(settings_.parity);
    bus::BusMaster master(*line, settings);
    if (!master.configureLine()) {
        post([this, why = master.failure()] { finishSearch(QString::fromStdString(why)); });
        return;
    }
    // Each meter is listed the moment the search finds it, so a long search shows its way and
    // a cancelled one keeps what it found; the rows come in the order of the result.
    int found = 0;
    bool stopped = false;
    if (primary) {
        // The callback runs during the scan and returns true every time; cancelling goes through
        // the stop token instead.
        bus::PrimaryScanResult result = master.scanPrimary(
            [this](const bus::PrimaryProgress& progress) {
                // The address is copied into the closure, which may run after `progress` has gone.
                post([this, address = progress.primary] { progress_->setValue(address + 1); });
                if (progress.entry) postEntry(*progress.entry);
                return true;
            },
            stop);
        stopped = result.stopped;
        found = static_cast<int>(result.entries.size());
    } else {
        bus::SearchResult result = master.searchSecondary(
            {},
            [this](const bus::SearchProgress& progress) {
                // A report that carries a meter becomes a row and leaves the status text alone;
                // the others update the counts.
                if (progress.meter) {
                    postMeter(*progress.meter);
                    return true;
                }
                post([this, probes = progress.probes, meters = progress.found] {
                    status_->setText(
                        QStringLiteral("已试 %1 次选择, 找到 %2 个表").arg(probes).arg(meters));
                });
                return true;
            },
            stop);
        stopped = result.stopped;
        found = static_cast<int>(result.meters.size());
    }
    // A line failure is named only if nobody asked for a stop. Otherwise `stopped` decides: a
    // search cancelled after three meters reads "已取消, 找到 3 个表".
    QString text = !master.failure().empty() && !stop.stop_requested()
                       ? QString::fromStdString("线路故障: " + master.failure())
                   : stopped ? QStringLiteral("已取消, 找到 %1 个表").arg(found)
                             : QStringLiteral("搜索完成, 找到 %1 个表").arg(found);
    post([this, text] { finishSearch(text); });
}

// An entry without a secondary address shows its primary address alone: five blank cells, then for
// example "5". A collision gets its notice in the first cell and no number, so double-clicking it
// chooses nothing.
void BusSearchDialog::postEntry(const bus::PrimaryEntry& entry) {
    QStringList columns = meterColumns(entry.secondary, entry.hasSecondary, entry.primary);
    if (entry.collision) columns[0] = QStringLiteral("冲突: 多个表");
    QString number =
        entry.hasSecondary && !entry.collision ? meterNumber(entry.secondary) : QString();
    post([this, columns, number] { addMeter(columns, number); });
}

void BusSearchDialog::postMeter(const bus::FoundMeter& meter) {
    QStringList columns = meterColumns(meter.secondary, true, meter.primary);
    QString number = meterNumber(meter.secondary);
    post([this, columns, number] { addMeter(columns, number); });
}

void BusSearchDialog::addMeter(const QStringList& columns, const QString& number) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    for (int column = 0; column < columns.size(); ++column) {
        auto* item = new QTableWidgetItem(columns[column]);
        // Each cell of the row carries the number, though `chooseRow` reads it from column 0. The
        // table takes ownership of the items.
        item->setData(kNumberRole, number);
        list_->setItem(row, column, item);
    }
}

void BusSearchDialog::finishSearch(const QString& text) {
    finished_ = true;
    status_->setText(text);
    // The busy bar of a secondary search has maximum 0 and cannot look full, so it becomes 0 to 1
    // and then 1. Cancelled and failed searches fill the bar as well.
    if (progress_->maximum() == 0) progress_->setRange(0, 1);
    progress_->setValue(progress_->maximum());
    startButton_->setEnabled(true);
    cancelButton_->setEnabled(false);
    // Emitted last, so a receiver already finds `searching()` false and the buttons reset.
    emit searchFinished();
}

// Works while a search is still running. A row without a usable number leaves both the dialog and
// the search as they are.
void BusSearchDialog::chooseRow(int row) {
    QTableWidgetItem* item = list_->item(row, 0);
    if (item == nullptr) return;
    const QString number = item->data(kNumberRole).toString();
    if (number.isEmpty()) return;
    // The search lets go of the port before the reading takes it.
    stopWorker();
    emit meterChosen(number);
    accept();
}

}  // namespace app
