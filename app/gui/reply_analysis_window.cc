/*
 * Shows one analysed reply in two stacked views, a read-only text and a table of records, below a
 * summary line. The constructor builds the widgets once and fills in only the table headings.
 * `showAnalysis` then replaces the summary, text and rows each time it is called. The table's
 * cells live in a Qt item model, while the same records are also held in `records_`, which the
 * copy action reads by row number. Rows and `records_` must therefore stay in the same order.
 */
#include "app/gui/reply_analysis_window.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/gui/dialog_units.h"

namespace app {
namespace {

// Wide enough for the explanation lines of common replies (offset, eight bytes, their meaning,
// a record's heading) without scrolling.
constexpr int kExplanationColumns = 128;
// These two heights set both the splitter's division and the window's first size, so the two
// calculations agree.
constexpr int kExplanationLines = 24;
constexpr int kRecordLines = 10;

QString text(const std::u16string& value) { return QString::fromStdU16String(value); }

// The action serves twice: as a shortcut on `widget` and, where the widget's context menu policy
// is `ActionsContextMenu`, as a menu entry. `widget` is its parent and deletes it.
QAction* addShortcutAction(QWidget* widget, const QString& caption, QKeySequence::StandardKey key) {
    auto* action = new QAction(caption, widget);
    action->setShortcut(key);
    // Only while the view has the focus, so that the explanation keeps its own Ctrl+C.
    action->setShortcutContext(Qt::WidgetShortcut);
    widget->addAction(action);
    return action;
}

}  // namespace

ReplyAnalysisWindow::ReplyAnalysisWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("报文分析"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Set before any `fontMetrics()` call below, since the row height and the window height are
    // measured from this font.
    setFont(dialogFont());

    summary_ = new QLabel(this);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_->setWordWrap(true);

    // The bytes line up in columns only in a fixed-pitch font.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    explanation_ = new QPlainTextEdit(this);
    explanation_->setReadOnly(true);
    explanation_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    explanation_->setLineWrapMode(QPlainTextEdit::NoWrap);
    explanation_->setFont(fixed);
    const QFontMetrics fixedMetrics(fixed);

    recordModel_ = new QStandardItemModel(this);
    QStringList headings;
    for (const std::u16string& heading : recordHeadings()) headings << text(heading);
    recordModel_->setHorizontalHeaderLabels(headings);
    recordView_ = new QTableView(this);
    recordView_->setModel(recordModel_);
    recordView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    recordView_->setWordWrap(false);
    recordView_->verticalHeader()->hide();
    // Rows as close as the result list's.
    recordView_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    recordView_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    recordView_->horizontalHeader()->setStretchLastSection(true);
    // The menu is made from the view's own actions, so the two added next appear in it in that
    // order.
    recordView_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(addShortcutAction(recordView_, QStringLiteral("复制(&C)"), QKeySequence::Copy),
            &QAction::triggered, this, &ReplyAnalysisWindow::copySelectedRecords);
    connect(addShortcutAction(recordView_, QStringLiteral("全选(&A)"), QKeySequence::SelectAll),
            &QAction::triggered, recordView_, &QTableView::selectAll);

    auto* explanationPart = new QWidget(this);
    auto* explanationLayout = new QVBoxLayout(explanationPart);
    explanationLayout->setContentsMargins(0, 0, 0, 0);
    explanationLayout->addWidget(new QLabel(QStringLiteral("逐字节注释:"), explanationPart));
    explanationLayout->addWidget(explanation_);
    auto* recordPart = new QWidget(this);
    auto* recordLayout = new QVBoxLayout(recordPart);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    recordLayout->addWidget(new QLabel(QStringLiteral("数据记录:"), recordPart));
    recordLayout->addWidget(recordView_);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(explanationPart);
    splitter->addWidget(recordPart);
    splitter->setChildrenCollapsible(false);

    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes a click emit `rejected`, which ends in `QDialog::reject`. That hides
    // the window without deleting it, so its contents are still there when it is shown again.
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    // Otherwise the dialog could take this button as its default, and Enter pressed in a view
    // would close the window.
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    const int rowHeight = recordView_->verticalHeader()->defaultSectionSize();
    splitter->setSizes({fixedMetrics.lineSpacing() * kExplanationLines, rowHeight * kRecordLines});
    // Width is 128 digits of the fixed font. Height is 24 text lines plus 10 table rows, with 8
    // lines of the dialog font added for the summary, captions and button.
    resize(fixedMetrics.horizontalAdvance(QLatin1Char('0')) * kExplanationColumns,
           fixedMetrics.lineSpacing() * kExplanationLines + rowHeight * kRecordLines +
               fontMetrics().lineSpacing() * 8);
    explanation_->setFocus();
}

void ReplyAnalysisWindow::showAnalysis(const ReplyAnalysis& analysis) {
    summary_->setText(text(analysis.summary));
    explanation_->setPlainText(QString::fromStdString(analysis.explanation));
    // Kept for `copySelectedRecords`; the loop below appends one row per record, so row n shows
    // `records_[n]`.
    records_ = analysis.records;
    // Removes the rows but leaves the heading labels, which `clear()` would drop as well.
    recordModel_->setRowCount(0);
    for (const meaning::RecordCells& cells : records_) {
        QList<QStandardItem*> row;
        for (const std::string& cell : cells) {
            auto* item = new QStandardItem(QString::fromStdString(cell));
            item->setEditable(false);
            row << item;
        }
        // The model takes ownership of the items here and deletes them when their row is removed.
        recordModel_->appendRow(row);
    }
    // The last column keeps stretching to the view's edge.
    for (int column = 0; column + 1 < recordModel_->columnCount(); ++column)
        recordView_->resizeColumnToContents(column);
}

void ReplyAnalysisWindow::copySelectedRecords() {
    std::vector<std::size_t> rows;
    // Selected rows come in no guaranteed order, so picking row 4 and then row 1 may give 4, 1.
    // The sort below turns that into 1, 4, the order of the list.
    for (const QModelIndex& index : recordView_->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    // With nothing selected the clipboard keeps what it held.
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    QGuiApplication::clipboard()->setText(text(recordRowsText(records_, rows)));
}

}  // namespace app
