#pragma once

#include <QDialog>
#include <vector>

#include "app/core/reply_analysis.h"

class QLabel;
class QPlainTextEdit;
class QStandardItemModel;
class QTableView;

namespace app {

/// "报文分析": the last reply byte by byte and what its records mean, read-only. Both views can
/// be selected and copied with the mouse and the keys (Ctrl+A, Ctrl+C); copied records are lines
/// of tab-separated cells under their headings. The window only shows what `analyseReply` made;
/// each new reply replaces it.
class ReplyAnalysisWindow : public QDialog {
    Q_OBJECT

  public:
    explicit ReplyAnalysisWindow(QWidget* parent = nullptr);

    /// Shows `analysis` in place of what was shown.
    void showAnalysis(const ReplyAnalysis& analysis);

    QLabel* summaryLabel() const { return summary_; }
    QPlainTextEdit* explanationView() const { return explanation_; }
    QTableView* recordView() const { return recordView_; }

  public slots:
    /// Puts the selected records, in list order, on the clipboard under their headings.
    void copySelectedRecords();

  private:
    QLabel* summary_;
    QPlainTextEdit* explanation_;
    QTableView* recordView_;
    QStandardItemModel* recordModel_;
    std::vector<meaning::RecordCells> records_;
};

}  // namespace app
