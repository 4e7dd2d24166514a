#include "app/gui/scan_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/core/export_problem.h"
#include "app/core/line_choices.h"
#include "app/core/meter_number.h"
#include "app/core/meter_reading.h"
#include "app/core/point_table.h"
#include "app/core/port_problem.h"
#include "app/core/reading_check.h"
#include "app/core/scan_request_builder.h"
#include "app/core/scan_settings.h"
#include "app/core/string_table.h"
#include "app/gui/about_dialog.h"
#include "app/gui/build_text.h"
#include "app/gui/bus_search_dialog.h"
#include "app/gui/cut_text_tooltip.h"
#include "app/gui/dialog_units.h"
#include "app/gui/drawn_resources.h"
#include "app/gui/message_box.h"
#include "app/gui/point_table_model.h"
#include "app/gui/port_list.h"
#include "app/gui/reply_analysis_window.h"
#include "app/gui/scan_event.h"
#include "app/gui/static_link.h"

// The XML text of every reading, for whoever debugs a meter; enable with
// QT_LOGGING_RULES="duvaro.scan.xml.debug=true".
Q_LOGGING_CATEGORY(scanXmlLog, "duvaro.scan.xml", QtInfoMsg)

namespace app {
namespace {

// Has to be a multiple of 16, because OnSysCommand() clears the low four bits of a command before
// comparing.
constexpr int kAboutCommand = 16;
// How long the pointer rests on a row of the result list before the row is selected.
constexpr int kHotTrackDelayMs = 400;
const QString kProductName = QStringLiteral("Duvaro");

QString text(const std::u16string& value) { return QString::fromStdU16String(value); }

// MFC-style filters read "description|pattern|"; Qt wants just the description with its pattern.
QString qtFileFilter(const QString& filter) { return filter.section(QLatin1Char('|'), 0, 0); }

// Returns an empty string when the user cancels, which OnExportExcel() takes as the signal to do
// nothing.
QString chooseSavePath(QWidget* parent, const QString& startFolder) {
    QFileDialog dialog(parent, text(loadString(138)), startFolder,
                       qtFileFilter(text(loadString(137))));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added to a name without an extension, so accepting the preset MBus gives MBus.xls.
    dialog.setDefaultSuffix(QStringLiteral("xls"));
    dialog.selectFile(QStringLiteral("MBus"));
    // Qt asks before overwriting an existing file unless told not to.
    if (dialog.exec() != QDialog::Accepted) return {};
    // value(0) gives an empty string for an empty list, where indexing would be out of bounds.
    return dialog.selectedFiles().value(0);
}

// Keeps the wait cursor up for one scope, so that every way out restores the normal one.
class WaitCursor {
  public:
    // Override cursors form a stack, so each set needs exactly one restore. Copying is deleted
    // because a copy would restore a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The order matters: OnInitDialog() writes the members into the controls, so the settings must be
// in the members and the controls must exist by then. The two callbacks capture the dialog, and
// tests or other callers can replace them later.
ScanDialog::ScanDialog(QWidget* parent)
    : QDialog(parent),
      icon_(applicationIcon()),
      messageBox_(
          [this](const QString& caption, const QString& message, const QString& informative) {
              showMessageBox(this, caption, message, informative);
          }),
      savePathChooser_(
          [this](const QString& startFolder) { return chooseSavePath(this, startFolder); }) {
    const ScanSettings settings = readScanSettings();
    comIndex_ = settings.comIndex;
    baudIndex_ = settings.baudIndex;
    parityIndex_ = settings.parityIndex;
    deviceId_ = settings.deviceId;
    createControls();
    OnInitDialog();
}

ScanDialog::~ScanDialog() {
    // The dialog's end is the program's: a worker that cannot stop at once (a gateway's
    // connect) is let go rather than waited for.
    if (worker_) {
        worker_->stopForExit();
        worker_.reset();
    }
    removeAllPoints();
}

void ScanDialog::createControls() {
    setFont(dialogFont());
    setWindowTitle(QStringLiteral("Duvaro(欧洲规范)  销售联系: sales@duvaro.example"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    const DialogUnits units(font());
    setFixedSize(units.toPixelsX(543), units.toPixelsY(269));

    auto place = [&](QWidget* widget, int id, int x, int y, int width, int height) {
        widget->setGeometry(units.toPixels(x, y, width, height));
        if (id != 0) widget->setProperty("controlId", id);
    };
    auto label = [&](const QString& caption, int x, int y, int width, int height,
                     Qt::Alignment alignment) {
        auto* widget = new QLabel(caption, this);
        widget->setAlignment(alignment | Qt::AlignVCenter);
        place(widget, 0, x, y, width, height);
    };
    auto list = [&](const QStringList& items, int id, int x, int y, int width) {
        auto* combo = new QComboBox(this);
        combo->addItems(items);
        // The template's height includes the dropped-down list; the closed box is one line.
        place(combo, id, x, y, width, 13);
        return combo;
    };
    auto edit = [&](int id, int x, int y, int width, bool readOnly) {
        auto* widget = new QLineEdit(this);
        widget->setReadOnly(readOnly);
        place(widget, id, x, y, width, 14);
        return widget;
    };

    // Group boxes first, so that the controls inside are drawn over them.
    place(new QGroupBox(QStringLiteral("通信参数"), this), 0, 6, 7, 168, 132);
    place(new QGroupBox(this), 0, 6, 142, 168, 91);

    auto* search = new QPushButton(QStringLiteral("搜索"), this);
    search->setDefault(true);
    place(search, 1, 29, 112, 50, 14);
    auto* exportButton = new QPushButton(QStringLiteral("导出Excel"), this);
    place(exportButton, 1005, 97, 112, 50, 14);

    QStringList ports;
    for (int number = 1; number <= 99; ++number) ports << QStringLiteral("COM%1").arg(number);
    label(QStringLiteral("串口:"), 23, 27, 37, 9, Qt::AlignRight);
    portList_ = new PortList(this);
    portList_->addItems(ports);
    place(portList_, 1000, 64, 26, 65, 13);
    label(QStringLiteral("波特率:"), 23, 48, 37, 9, Qt::AlignRight);
    // The rates are the ones the command line accepts, from the one list of them.
    QStringList rates;
    for (int rate : baudRates()) rates << QString::number(rate);
    baudList_ = list(rates, 1001, 64, 45, 65);
    label(QStringLiteral("校验位:"), 23, 68, 37, 9, Qt::AlignRight);
    parityList_ =
        list({QStringLiteral("无(None)"), QStringLiteral("奇(Odd)"), QStringLiteral("偶(Even)")},
             1004, 64, 65, 65);
    label(QStringLiteral("进口表地址:"), 15, 89, 45, 8, Qt::AlignLeft);
    deviceIdEdit_ = edit(1658, 64, 87, 65, false);
    deviceIdEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));

    label(QStringLiteral("表地址:"), 18, 156, 42, 8, Qt::AlignLeft);
    addressEdit_ = edit(1659, 64, 154, 101, true);
    label(QStringLiteral("厂商:"), 18, 175, 42, 8, Qt::AlignLeft);
    manufacturerEdit_ = edit(1660, 64, 173, 101, true);
    label(QStringLiteral("软件版本:"), 18, 195, 42, 8, Qt::AlignLeft);
    versionEdit_ = edit(1661, 64, 193, 101, true);
    label(QStringLiteral("介质:"), 18, 214, 42, 8, Qt::AlignLeft);
    mediumEdit_ = edit(1662, 64, 212, 101, true);

    buildLabel_ = new QLabel(QStringLiteral("Build:"), this);
    place(buildLabel_, 1002, 24, 237, 133, 9);
    companyLink_ = new CStaticLink(this);
    companyLink_->setText(companyName());
    place(companyLink_, 1003, 24, 252, 133, 9);

    resultList_ = new QTableView(this);
    place(resultList_, 1075, 177, 7, 359, 255);

    connect(search, &QPushButton::clicked, this, &ScanDialog::OnOK);
    connect(exportButton, &QPushButton::clicked, this, &ScanDialog::OnExportExcel);
}

void ScanDialog::OnInitDialog() {
    DoDataExchange(false);

    // Linux windows have no system menu to extend; the about item lives in the context menu.
    const QString aboutText = text(loadString(101));
    if (!aboutText.isEmpty()) {
        auto* about = new QAction(aboutText, this);
        about->setShortcut(QKeySequence::HelpContents);
        about->setShortcutContext(Qt::WindowShortcut);
        connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
        addAction(about);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    auto* busSearch = new QAction(QStringLiteral("总线搜索..."), this);
    connect(busSearch, &QAction::triggered, this, &ScanDialog::OnBusSearch);
    addAction(busSearch);
    replyAnalysisAction_ = new QAction(QStringLiteral("报文分析..."), this);
    replyAnalysisAction_->setEnabled(false);  // until a reply has come
    connect(replyAnalysisAction_, &QAction::triggered, this, &ScanDialog::OnReplyAnalysis);
    addAction(replyAnalysisAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    setWindowIcon(icon_);
    buildText_ = buildText();
    companyLink_->setTarget(userGuidePath());
    companyLink_->setLinkCursor(linkCursor());
    // Without a program to open it the click would only beep; the user is told where it is.
    connect(companyLink_, &CStaticLink::openFinished, this, [this](bool opened) {
        if (!opened)
            showMessage(QStringLiteral("无法打开用户指南"),
                        guideNotOpenedText(companyLink_->target()));
    });

    const std::vector<QPixmap> images = resultListImages();
    pointModel_ = new PointTableModel(points_, images[3], this);
    resultList_->setModel(pointModel_);
    resultList_->setIconSize(images[3].size());
    resultList_->setItemDelegateForColumn(PointTableModel::ValueColumn,
                                          new CutTextToolTipDelegate(resultList_));
    for (int column = 0; column < PointTableModel::ColumnCount; ++column) {
        resultList_->setColumnWidth(column, PointTableModel::columnWidth(column));
    }
    resultList_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resultList_->horizontalHeader()->setHighlightSections(false);
    resultList_->verticalHeader()->hide();
    resultList_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    resultList_->setShowGrid(true);
    resultList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultList_->setSelectionMode(QAbstractItemView::SingleSelection);
    resultList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultList_->setWordWrap(false);
    // Tab moves on to the next control, as from the template's list view; the arrow keys move
    // within the list.
    resultList_->setTabKeyNavigation(false);
    // Hot-track selection: the row that the pointer rests on for a moment becomes the
    // selected one.
    resultList_->setMouseTracking(true);
    auto* hoverDelay = new QTimer(this);
    hoverDelay->setSingleShot(true);
    hoverDelay->setInterval(kHotTrackDelayMs);
    auto restedRow = std::make_shared<QPersistentModelIndex>();
    connect(resultList_, &QAbstractItemView::entered, hoverDelay,
            [hoverDelay, restedRow](const QModelIndex& index) {
                *restedRow = index;
                hoverDelay->start();
            });
    connect(resultList_, &QAbstractItemView::viewportEntered, hoverDelay, &QTimer::stop);
    connect(hoverDelay, &QTimer::timeout, this, [this, restedRow] {
        if (restedRow->isValid() && resultList_->viewport()->underMouse()) {
            resultList_->selectRow(restedRow->row());
        }
    });

    DoDataExchange(false);
    // Gateways are tried only when the list is opened, not at every start.
    portList_->updateHints(false);
}

// Moves the whole set of values in one direction. Writing replaces whatever the controls show, so
// code that needs the current input must read it before a call with false.
void ScanDialog::DoDataExchange(bool saveAndValidate) {
    if (saveAndValidate) {
        meterAddress_ = addressEdit_->text().toStdU16String();
        buildText_ = buildLabel_->text();
        // A list without a selection reads back as -1. A stored index of 120 for the 99 ports thus
        // becomes -1 after one trip to the controls and back.
        comIndex_ = portList_->currentIndex();
        baudIndex_ = baudList_->currentIndex();
        parityIndex_ = parityList_->currentIndex();
        deviceId_ = deviceIdEdit_->text().toStdU16String();
        manufacturer_ = manufacturerEdit_->text().toStdU16String();
        version_ = versionEdit_->text().toStdU16String();
        medium_ = mediumEdit_->text().toStdU16String();
        return;
    }
    addressEdit_->setText(text(meterAddress_));
    buildLabel_->setText(buildText_);
    // An index outside a list leaves it without a selection.
    portList_->setCurrentIndex(comIndex_);
    baudList_->setCurrentIndex(baudIndex_);
    parityList_->setCurrentIndex(parityIndex_);
    deviceIdEdit_->setText(text(deviceId_));
    manufacturerEdit_->setText(text(manufacturer_));
    versionEdit_->setText(text(version_));
    mediumEdit_->setText(text(medium_));
}

// Searches direct children only, so each numbered control must have the dialog itself as its
// parent. A child without the property counts as id 0.
QWidget* ScanDialog::dialogItem(int id) const {
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->property("controlId").toInt() == id) return child;
    }
    return nullptr;
}

// postEvent() may be called from any thread and takes ownership of the heap-allocated event. The
// handlers thus run later, on the dialog's own thread, and may touch the controls.
void ScanDialog::post(scan::ScanMessage message, scan::ScanResult result) {
    // The result travels with its message: a message of a stopped worker may still be handled
    // after the next worker has started, and it brings its own reading.
    QCoreApplication::postEvent(this, new ScanEvent(message, std::move(result)));
}

// The type number is the sole sign that an event is a ScanEvent, so it is compared before the
// cast. Other custom events go to the base class.
void ScanDialog::customEvent(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(scan::SCAN_XML_READY)) {
        OnScanXmlReady(static_cast<ScanEvent*>(event)->result().xmlText);
    } else if (event->type() == static_cast<QEvent::Type>(scan::SCAN_DONE)) {
        OnScanDone(static_cast<ScanEvent*>(event)->result());
    } else {
        QDialog::customEvent(event);
    }
}

void ScanDialog::OnOK() {
    // A number that does not give the four address bytes would select no meter at all. It is
    // refused before the exchange, so that the members keep the values of a scan still running.
    if (!isMeterNumber(deviceIdEdit_->text().toStdU16String())) {
        showMessage(text(meterNumberMessage()));
        return;
    }
    DoDataExchange(true);
    stopScan();
    if (const int rate = baudRateForIndex(baudIndex_); rate != 0) baudRate_ = rate;
    ReadingChoice choice;
    choice.portName = portNameForIndex(comIndex_);
    choice.settings.baudRate = baudRate_;
    choice.settings.parity = static_cast<line::Parity>(parityIndex_ & 0xFFFF);
    choice.meterId = selectionNumber(deviceId_);
    lastRequest_ = scanRequestFor(choice);
    lastRequest_.lineMayCarryReply = lineMayCarryReply_;
    lineMayCarryReply_ = false;
    worker_ = std::make_unique<scan::ScanWorker>(this, lastRequest_);
    worker_->start();
    // The profile only remembers the settings for the next start; a failed write changes
    // nothing about this scan, so it is not reported.
    std::string ignored;
    writeScanSettings(ScanSettings{comIndex_, baudIndex_, parityIndex_, deviceId_}, ignored);
}

// Replaces the shown reading. The old rows go first, since readMeterDocument() fills the same
// points_ that the model was built on.
void ScanDialog::OnScanXmlReady(const std::u16string& xml) {
    xmlText_ = xml;
    removeAllPoints();
    qCDebug(scanXmlLog).noquote() << text(xml);

    // Handed over with the present values and copied back afterwards, so a field that the parser
    // leaves untouched keeps its earlier text.
    MeterIdentification identification{meterAddress_, manufacturer_, version_, medium_};
    readMeterDocument(xml, identification, points_);
    meterAddress_ = identification.address;
    manufacturer_ = identification.manufacturer;
    version_ = identification.version;
    medium_ = identification.medium;

    pointModel_->appendPointRow();
    if (!points_.empty()) {
        // The scroll range follows new rows only after a layout pass, which Qt would delay.
        resultList_->doItemsLayout();
        // Shows the newest row: 12 points scroll to row 11. The test for an empty list avoids
        // asking for row -1.
        resultList_->scrollTo(pointModel_->index(static_cast<int>(points_.size()) - 1, 0));
    }
    DoDataExchange(false);
}

void ScanDialog::OnScanDone(const scan::ScanResult& result) {
    // Before any message box, so that the window already shows the reply the message is about.
    keepReply(result);
    for (const std::string& warning : result.warnings) qWarning("%s", warning.c_str());
    const QString message = text(scanResultMessage(result.status, comIndex_));
    QString cause;
    if (result.status == scan::ScanStatus::PortFailed) {
        cause =
            QString::fromStdString(portFailureCause(portNameForIndex(comIndex_), result.lineError));
    } else if (result.lineError.fault != line::LineFault::None) {
        // e.g. a gateway that hung up
        cause =
            QString::fromStdString(lineFailureCause(portNameForIndex(comIndex_), result.lineError));
    }
    if (!message.isEmpty()) showMessage(message, cause);
    // A meter that refuses with an application error sends a sound reply without records; the
    // list goes empty as for any reading, and this says why.
    if (result.status == scan::ScanStatus::Success) {
        const ReadingCheck check = checkReading(result.xmlText);
        if (check.kind == ReadingKind::MeterError)
            showMessage(text(meterErrorMessage(check.detail)));
    }
    emit scanDone(result.status);
}

void ScanDialog::OnExportExcel() {
    const QString path = savePathChooser_
                             ? savePathChooser_(QString::fromStdString(exportStartFolder()))
                             : QString();
    if (path.isEmpty()) return;
    bool saved = false;
    std::string reason;
    int errorNumber = 0;
    {
        WaitCursor waiting;
        saved = savePointTable(points_, path.toStdString(), reason, errorNumber);
    }
    if (!saved) {
        showMessage(
            text(exportFailedMessage(path.toStdU16String())),
            QString::fromStdString(exportFailureCause(path.toStdString(), errorNumber, reason)));
    }
}

void ScanDialog::OnSysCommand(int command) {
    if ((command & ~0xF) != kAboutCommand) return;
    AboutDialog about(this);
    about.setMessageBox(messageBox_);
    about.exec();
}

void ScanDialog::OnBusSearch() {
    // A reading in progress holds the port (its worker owns the line); the search needs it.
    stopScan();
    BusSearchSettings settings;
    settings.portName = portNameForIndex(portList_->currentIndex());
    if (const int rate = baudRateForIndex(baudList_->currentIndex()); rate != 0)
        settings.baudRate = rate;
    settings.parity = parityList_->currentIndex();
    BusSearchDialog search(settings, &busSearchMemory_, this);
    search.setMessageBox(messageBox_);
    // A search stopped while it ran may leave a reply on the line for the next reading.
    bool chosen = false;
    connect(&search, &BusSearchDialog::meterChosen, this,
            [this, &search, &chosen](const QString& number) {
                chosen = true;
                if (search.stoppedARunningSearch()) lineMayCarryReply_ = true;
                OnBusMeterChosen(number);
            });
    search.exec();
    if (!chosen && search.stoppedARunningSearch()) lineMayCarryReply_ = true;
}

void ScanDialog::OnBusMeterChosen(const QString& number) {
    // The number goes through the field because OnOK() reads it from there, so it gets the same
    // check as a typed one.
    deviceIdEdit_->setText(number);
    OnOK();
}

void ScanDialog::OnReplyAnalysis() {
    if (!lastReply_) return;
    if (replyAnalysisWindow_ == nullptr) {
        replyAnalysisWindow_ = new ReplyAnalysisWindow(this);
        replyAnalysisWindow_->showAnalysis(analyseReply(*lastReply_));
    }
    replyAnalysisWindow_->show();
    replyAnalysisWindow_->raise();
    replyAnalysisWindow_->activateWindow();
}

void ScanDialog::keepReply(const scan::ScanResult& result) {
    // A scan that heard nothing leaves the last reply in place; the window says when it came.
    if (result.replyBytes.empty()) return;
    lastReply_ = ReceivedReply{result.replyBytes, result.status, std::chrono::system_clock::now()};
    replyAnalysisAction_->setEnabled(true);
    if (replyAnalysisWindow_ != nullptr)
        replyAnalysisWindow_->showAnalysis(analyseReply(*lastReply_));
}

void ScanDialog::stopScan() {
    if (!worker_) return;
    worker_->shutDown();
    // The rest of a reply that was still coming must pass before the next scan selects; a
    // worker stopped before it listened leaves an earlier one's rest to pass as well.
    lineMayCarryReply_ = lineMayCarryReply_ || worker_->stoppedDuringReply();
    worker_.reset();
}

// A Qt model must announce a removal before the data goes and confirm it afterwards, or views keep
// indexes to missing rows. The null tests cover the time before OnInitDialog() has made the model.
void ScanDialog::removeAllPoints() {
    if (pointModel_ != nullptr) pointModel_->beginRemoveAllRows();
    points_.clear();
    if (pointModel_ != nullptr) pointModel_->endRemoveAllRows();
}

void ScanDialog::showMessage(const QString& message, const QString& informative) {
    if (messageBox_) messageBox_(kProductName, message, informative);
}

}  // namespace app
