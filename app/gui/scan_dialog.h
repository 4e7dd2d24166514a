#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/bus_search.h"
#include "app/core/data_point.h"
#include "app/core/reply_analysis.h"
#include "app/gui/message_box.h"
#include "scan/scan_worker.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace app {

class CStaticLink;
class PointTableModel;
class PortList;
class ReplyAnalysisWindow;

/// The main window (template 102): communication settings, the meter identification fields and
/// the result list. Search hands a `ScanWorker` one request made from the control values; the
/// worker owns its line, and its results arrive by value as posted events, handled in posting
/// order on the UI thread. The dialog owns its worker and the points of the last reading.
class ScanDialog : public QDialog, public scan::ScanOwner {
    Q_OBJECT

  public:
    using MessageBox = app::MessageBox;
    /// Asks for the export file, starting in `startFolder` (empty: the default folder);
    /// an empty result means the user cancelled.
    using SavePathChooser = std::function<QString(const QString& startFolder)>;

    /// Reads the four "Duvaro" settings of the profile and shows them.
    explicit ScanDialog(QWidget* parent = nullptr);
    /// Stops a running scan at once (a worker blocked in a gateway's connect is let go), then
    /// drops the points; the worker's line closes with it.
    ~ScanDialog() override;

    /// The control with that template id (1 Search, 1005 export, 1000 port, ...), or null.
    QWidget* dialogItem(int id) const;
    const PointList& points() const { return points_; }
    /// The XML text of the last reading shown.
    const std::u16string& xmlText() const { return xmlText_; }
    /// The request the last Search handed its worker (the resolved line, the settings).
    const scan::ScanRequest& lastRequest() const { return lastRequest_; }
    /// The analysis window, once "报文分析..." has opened it; null before.
    ReplyAnalysisWindow* replyAnalysisWindow() const { return replyAnalysisWindow_; }

    /// Replace the message box and the export's file dialog, e.g. in tests.
    void setMessageBox(MessageBox messageBox) { messageBox_ = std::move(messageBox); }
    void setSavePathChooser(SavePathChooser chooser) { savePathChooser_ = std::move(chooser); }

    // Where the scan worker reports.
    void post(scan::ScanMessage message, scan::ScanResult result) override;

  public slots:
    /// Search: takes the control values, stops the previous scan, starts a new one and stores
    /// the settings. The dialog stays open; the previous results stay until new ones arrive.
    void OnOK();
    /// Writes the points of the last reading into an .xls file that the user picks.
    void OnExportExcel();
    /// Command 16 (the about item of the context menu, also F1) shows the about box.
    void OnSysCommand(int command);
    /// "总线搜索..." of the context menu: the bus search dialog on the port and line settings
    /// shown; a meter double-clicked there is read here.
    void OnBusSearch();
    /// Puts `number` into the meter number field and starts a reading of it.
    void OnBusMeterChosen(const QString& number);
    /// "报文分析..." of the context menu: the window with the last reply byte by byte and its
    /// records; it follows every reply that comes after.
    void OnReplyAnalysis();

  signals:
    /// Sent when a SCAN_DONE has been handled (after its message box, if any, was closed).
    void scanDone(scan::ScanStatus status);

  protected:
    void customEvent(QEvent* event) override;

  private:
    void createControls();
    void OnInitDialog();
    /// Transfers between members and controls: `saveAndValidate` true reads the controls.
    void DoDataExchange(bool saveAndValidate);
    /// Shows the reading `xml` that came with a SCAN_XML_READY (the worker's xmlText() as it
    /// stood when the message was posted).
    void OnScanXmlReady(const std::u16string& xml);
    void OnScanDone(const scan::ScanResult& result);
    /// Stops and deletes the running or ended worker, if any, noting whether a reply to it may
    /// still be on the line.
    void stopScan();
    void removeAllPoints();
    /// Keeps the reply that a scan received for the analysis and shows it there if open.
    void keepReply(const scan::ScanResult& result);
    /// Shows one of the fixed texts; `informative`, the cause, goes below it.
    void showMessage(const QString& text, const QString& informative = {});

    // Members in the order of the original dialog, so the exchange order reads the same.
    QTableView* resultList_ = nullptr;
    std::u16string meterAddress_;
    QString buildText_;
    int comIndex_ = 0;
    int baudIndex_ = 3;
    int parityIndex_ = 2;
    std::u16string deviceId_;
    std::u16string manufacturer_;
    std::u16string version_;
    std::u16string medium_;
    CStaticLink* companyLink_ = nullptr;
    QIcon icon_;
    /// The rate of the last Search; a baud index outside the list keeps it.
    int baudRate_ = 2400;
    scan::ScanRequest lastRequest_;
    std::u16string xmlText_;
    std::unique_ptr<scan::ScanWorker> worker_;
    /// A stopped worker's reply may still be arriving; the next Search lets it pass first.
    bool lineMayCarryReply_ = false;
    PointList points_;
    PointTableModel* pointModel_ = nullptr;
    /// The bus search's method and the meters it found on each port, for its next opening.
    BusSearchMemory busSearchMemory_;
    /// The last reply any scan received, refused ones included; none before the first.
    std::optional<ReceivedReply> lastReply_;
    QAction* replyAnalysisAction_ = nullptr;
    ReplyAnalysisWindow* replyAnalysisWindow_ = nullptr;

    QLineEdit* addressEdit_ = nullptr;
    QLabel* buildLabel_ = nullptr;
    PortList* portList_ = nullptr;
    QComboBox* baudList_ = nullptr;
    QComboBox* parityList_ = nullptr;
    QLineEdit* deviceIdEdit_ = nullptr;
    QLineEdit* manufacturerEdit_ = nullptr;
    QLineEdit* versionEdit_ = nullptr;
    QLineEdit* mediumEdit_ = nullptr;

    MessageBox messageBox_;
    SavePathChooser savePathChooser_;
};

}  // namespace app
