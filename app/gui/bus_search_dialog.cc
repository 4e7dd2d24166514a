#include "app/gui/bus_search_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/core/port_names.h"
#include "bus/link_frames.h"

namespace app {
namespace {

constexpr int kAddresses = bus::kMaxPrimaryAddress + 1;
constexpr int kNumberRole = Qt::UserRole;
constexpr int kCollisionRole = Qt::UserRole + 1;
const QString kCaption = QStringLiteral("总线搜索");

QString text(const std::string& value) { return QString::fromStdString(value); }

bool askYesNo(QWidget* parent, const QString& caption, const QString& question,
              const QString& informative) {
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setInformativeText(informative);
    box.setDefaultButton(QMessageBox::Yes);
    widenForCaption(box);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

/// Hands the worker's news to the dialog's thread as queued calls. A call that arrives after
/// the dialog has gone is dropped by Qt; one of an earlier search is dropped by its number.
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
        post([row](BusSearchDialog& d) { d.addRow(row); });
    }
    void searchEnded(const BusSearchEnd& end) override {
        post([end](BusSearchDialog& d) { d.finishSearch(end); });
    }

  private:
    template <typename Call>
    void post(Call call) {
        BusSearchDialog* dialog = dialog_;
        const int search = search_;
        QMetaObject::invokeMethod(
            dialog,
            [dialog, search, call] {
                if (dialog->searchNumber_ == search) call(*dialog);
            },
            Qt::QueuedConnection);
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
          }) {
    setWindowTitle(kCaption);
    primaryChoice_ = new QRadioButton(QStringLiteral("一次地址扫描"), this);
    secondaryChoice_ = new QRadioButton(QStringLiteral("二次地址搜索"), this);
    const bool primary = memory_ != nullptr && memory_->method == BusSearchMethod::Primary;
    (primary ? primaryChoice_ : secondaryChoice_)->setChecked(true);
    startButton_ = new QPushButton(QStringLiteral("开始"), this);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setEnabled(false);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1);
    progress_->setValue(0);
    status_ = new QLabel(text(knownPortName(settings.portName)), this);
    list_ = new QTableWidget(0, 6, this);
    list_->setHorizontalHeaderLabels({QStringLiteral("二次地址"), QStringLiteral("编号"),
                                      QStringLiteral("制造商"), QStringLiteral("版本"),
                                      QStringLiteral("介质"), QStringLiteral("一次地址")});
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
        for (const FoundMeterRow& row : kept->rows) addRow(row);
        if (!kept->summary.empty()) status_->setText(text(kept->summary));
    }

    connect(startButton_, &QPushButton::clicked, this, &BusSearchDialog::startSearch);
    connect(cancelButton_, &QPushButton::clicked, this, &BusSearchDialog::cancelSearch);
    connect(list_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { chooseRow(row); });
    connect(primaryChoice_, &QRadioButton::toggled, this, [this](bool checked) {
        if (memory_ != nullptr)
            memory_->method = checked ? BusSearchMethod::Primary : BusSearchMethod::Secondary;
    });
}

BusSearchDialog::~BusSearchDialog() { stopWorker(); }

void BusSearchDialog::done(int result) {
    stopWorker();
    QDialog::done(result);
}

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
    return &memory_->ports[knownPortName(settings_.portName)];
}

void BusSearchDialog::setSearching(bool searching) {
    searching_ = searching;
    // What the search runs with cannot change while it runs.
    primaryChoice_->setEnabled(!searching);
    secondaryChoice_->setEnabled(!searching);
    startButton_->setEnabled(!searching);
    cancelButton_->setEnabled(searching);
}

void BusSearchDialog::startSearch() {
    if (searching_) return;
    stopWorker();  // an ended search's thread
    stoppedARunningSearch_ = false;
    list_->setRowCount(0);
    if (BusSearchMemory::PortSearch* kept = portMemory()) *kept = {};
    const bool primary = primaryChoice_->isChecked();
    progress_->setRange(0, primary ? kAddresses : 0);  // a secondary search has no known end
    progress_->setValue(0);
    status_->setText(QStringLiteral("正在搜索..."));
    setSearching(true);
    listener_ = std::make_unique<Listener>(this, searchNumber_);
    worker_ = std::make_unique<BusSearchWorker>(
        *listener_, settings_, primary ? BusSearchMethod::Primary : BusSearchMethod::Secondary);
    worker_->start();
}

void BusSearchDialog::cancelSearch() {
    if (!searching_) return;
    stoppedARunningSearch_ = true;
    worker_->stop();
}

void BusSearchDialog::showProgress(int primary) { progress_->setValue(primary + 1); }

void BusSearchDialog::showSelections(int probes, int found) {
    status_->setText(QStringLiteral("已试 %1 次选择, 找到 %2 个表").arg(probes).arg(found));
}

void BusSearchDialog::addRow(const FoundMeterRow& found) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    for (int column = 0; column < static_cast<int>(found.columns.size()); ++column) {
        auto* item = new QTableWidgetItem(text(found.columns[column]));
        item->setData(kNumberRole, text(found.number));
        item->setData(kCollisionRole, found.collision ? found.primary : -1);
        list_->setItem(row, column, item);
    }
    if (searching_) {
        if (BusSearchMemory::PortSearch* kept = portMemory()) kept->rows.push_back(found);
    }
}

void BusSearchDialog::finishSearch(const BusSearchEnd& end) {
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
    emit searchFinished();
    if (end.kind == BusSearchEnd::Kind::Failed && messageBox_)
        messageBox_(kCaption, QStringLiteral("总线搜索失败"), text(end.cause));
    if (secondaryAfterThis_) {
        secondaryAfterThis_ = false;
        secondaryChoice_->setChecked(true);
        startSearch();
    }
}

void BusSearchDialog::chooseRow(int row) {
    QTableWidgetItem* item = list_->item(row, 0);
    if (item == nullptr) return;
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
    if (searching_) {
        secondaryAfterThis_ = true;  // once the running search has ended
        cancelSearch();
        return;
    }
    secondaryChoice_->setChecked(true);
    startSearch();
}

}  // namespace app
