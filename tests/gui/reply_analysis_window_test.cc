// "报文分析...": the entry of the main dialog's context menu and the window it opens, against
// the simulated meter on a real pseudo-terminal.
#include "app/gui/reply_analysis_window.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include "mbus/telegram.h"
#include "meaning/frame_explanation.h"
#include "meaning/reply_meaning.h"
#include "meaning/reply_table.h"
#include "sim/samples.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

// Opens the analysis window from the main dialog after a search against a simulated meter and
// compares its texts with what the meaning functions make of the same sample bytes. A search must
// have brought a reply before openAnalysis is called, because the menu entry is disabled until
// then. Most expected texts are computed from the sample, so they follow changes in the wording,
// while a few fixed rows pin the actual values. The window belongs to one dialog and is reused, so
// a test can keep its pointer across several searches.
class ReplyAnalysisWindowTest : public GuiTest {};

// Finds the entry by position, not by text, so an action added after it would be taken instead;
// the first test pins the count and the text.
QAction* analysisEntry(ScanDialog& dialog) {
    const QList<QAction*> entries = dialog.actions();
    return entries.isEmpty() ? nullptr : entries.back();
}

// The name must be one of the simulator's samples, since the result of the lookup is used
// unchecked. The bytes are returned by value, so a test can alter them without touching the
// sample.
std::vector<unsigned char> sampleReply(const char* name) { return sim::findSample(name)->reply; }

QString explanationOf(const std::vector<unsigned char>& reply) {
    return QString::fromStdString(meaning::explainFrame(reply.data(), reply.size()));
}

// Reads the model's display texts rather than the painted cells, so neither column widths nor
// scrolling affects the result.
std::vector<QStringList> shownRecords(const ReplyAnalysisWindow& window) {
    const QAbstractItemModel* model = window.recordView()->model();
    std::vector<QStringList> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows.push_back(cells);
    }
    return rows;
}

// Gives null when the entry is disabled and no window was opened before, so callers assert on the
// pointer before using it.
ReplyAnalysisWindow* openAnalysis(ScanDialog& dialog) {
    analysisEntry(dialog)->trigger();
    return dialog.replyAnalysisWindow();
}

TEST_F(ReplyAnalysisWindowTest, EntryComesLastAndIsDisabledUntilAReplyHasCome) {
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    ASSERT_EQ(dialog->actions().size(), 3);
    EXPECT_EQ(dialog->actions()[1]->text(), QStringLiteral("总线搜索..."));
    QAction* entry = analysisEntry(*dialog);
    EXPECT_EQ(entry->text(), QStringLiteral("报文分析..."));
    EXPECT_FALSE(entry->isEnabled());
    entry->trigger();  // a disabled action does nothing
    EXPECT_EQ(dialog->replyAnalysisWindow(), nullptr);

    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    EXPECT_TRUE(entry->isEnabled());
    ReplyAnalysisWindow* window = openAnalysis(*dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("报文分析"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReplyAnalysisWindowTest, ShowsTheReplyAsMeaningExplainsItWithTheListsNames) {
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    ReplyAnalysisWindow* window = openAnalysis(*dialog);
    ASSERT_NE(window, nullptr);

    // A meter started with the default configuration answers with this sample.
    const std::vector<unsigned char> reply = sampleReply("heat");
    EXPECT_EQ(window->explanationView()->toPlainText(), explanationOf(reply));
    // The bytes line up in columns: every character as wide as the next.
    const QFontMetrics fixed(window->explanationView()->font());
    // These two letters differ strongly in width in a proportional font, so equal widths show a
    // fixed-pitch one.
    EXPECT_EQ(fixed.horizontalAdvance(QLatin1Char('i')), fixed.horizontalAdvance(QLatin1Char('W')));
    EXPECT_TRUE(window->summaryLabel()->text().contains(QStringLiteral("已读入结果列表")));

    mbus::Telegram telegram{};
    ASSERT_EQ(mbus::parseTelegram(&telegram, reply.data(), reply.size()), 0);
    const meaning::Reply meaning = meaning::describeReply(telegram);
    const std::vector<QStringList> list = shownRows(*dialog);
    const std::vector<QStringList> records = shownRecords(*window);
    // Both sizes are asserted before the loop, which uses one index for the window's records, the
    // described records and the list's rows.
    ASSERT_EQ(records.size(), meaning.records.size());
    ASSERT_EQ(records.size(), list.size());
    // Column 1 of the list holds the point names. They are all handed to recordCells, so the
    // window must name a record just as the list does.
    std::vector<std::string> listNames;
    for (const QStringList& row : list) listNames.push_back(row[1].toStdString());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        QStringList expected;
        for (const std::string& cell : meaning::recordCells(meaning.records[i], listNames))
            expected << QString::fromStdString(cell);
        EXPECT_EQ(records[i], expected);
        EXPECT_EQ(records[i][0], list[i][0]);  // the list's record number
    }
    // The two energies that only their index told apart in the list: this reading and the
    // value at the last due date, in Wh rather than the list's scaled text.
    EXPECT_EQ(records[0].mid(2),
              (QStringList{"instantaneous", "0", "0", "0", "energy", "12345000", "Wh", ""}));
    // mid(2) leaves out the record number and the name. Of the eight cells left, the two rows
    // differ only in the storage number, 0 against 1, and in the value.
    EXPECT_EQ(records[9].mid(2),
              (QStringList{"instantaneous", "1", "0", "0", "energy", "11000000", "Wh", ""}));
}

TEST_F(ReplyAnalysisWindowTest, TextsAreReadOnlyAndCanBeSelectedAndCopied) {
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    ReplyAnalysisWindow* window = openAnalysis(*dialog);
    ASSERT_NE(window, nullptr);
    // Key events and Ctrl+C depend on keyboard focus, which a widget gets only in the active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QClipboard* clipboard = QGuiApplication::clipboard();

    QPlainTextEdit* explanation = window->explanationView();
    const QString shown = explanation->toPlainText();
    EXPECT_TRUE(explanation->isReadOnly());
    explanation->setFocus();
    // A typed character, Backspace and Delete would each change an editable text, so the text must
    // equal the copy taken before.
    QTest::keyClicks(explanation, QStringLiteral("x"));
    QTest::keyClick(explanation, Qt::Key_Backspace);
    QTest::keyClick(explanation, Qt::Key_Delete);
    EXPECT_EQ(explanation->toPlainText(), shown);
    // Emptied before each copy, so that text left from an earlier one cannot make the comparison
    // pass.
    clipboard->clear();
    QTest::keyClick(explanation, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(explanation, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), shown);

    QTableView* records = window->recordView();
    EXPECT_EQ(records->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Column 7 is the value, the cell a user would be most tempted to edit.
    EXPECT_FALSE(records->model()->flags(records->model()->index(0, 7)) & Qt::ItemIsEditable);
    records->setFocus();
    clipboard->clear();
    QTest::keyClick(records, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(records, Qt::Key_C, Qt::ControlModifier);
    // The copy starts with the column headers, then has one line per record with tabs between the
    // cells. The join puts line breaks between lines only, so the last one is added separately.
    QStringList lines = {
        QStringLiteral("ID\t点名\t功能\t存储号\t费率\t子单元\t物理量\t值\t单位\t修饰")};
    for (const QStringList& row : shownRecords(*window)) lines << row.join(QLatin1Char('\t'));
    EXPECT_EQ(clipboard->text(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The explanation's Ctrl+C is its own: it copies text, not the records.
    clipboard->clear();
    // The text is still selected from the Ctrl+A above, so Ctrl+C alone has to bring the whole
    // explanation again.
    explanation->setFocus();
    QTest::keyClick(explanation, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), shown);
}

TEST_F(ReplyAnalysisWindowTest, FollowsEachNewReplyAndKeepsTheLastWhenNoneCame) {
    // The dialog is made before any meter runs and stays while COM1 is mapped to one meter after
    // another, so each search has to look the port up anew.
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    startMeter();
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    ReplyAnalysisWindow* window = openAnalysis(*dialog);
    ASSERT_NE(window, nullptr);

    sim::MeterConfig water;
    water.sample = "water";
    startMeter(water);
    static_cast<QLineEdit*>(dialog->dialogItem(1658))->setText(QStringLiteral("12345678"));
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    // The new reply goes into the window that is already open; the entry is not triggered again.
    EXPECT_EQ(dialog->replyAnalysisWindow(), window);
    EXPECT_EQ(window->explanationView()->toPlainText(), explanationOf(sampleReply("water")));
    EXPECT_EQ(shownRecords(*window).size(), dialog->points().size());

    // A refused reply is shown all the same: it is the one a commissioning engineer asks about.
    sim::MeterConfig badChecksum = water;
    badChecksum.fault = sim::FaultMode::BadChecksum;
    startMeter(badChecksum);
    ASSERT_EQ(search(*dialog), scan::ScanStatus::BadReply);
    std::vector<unsigned char> refused = sampleReply("water");
    // A long M-Bus frame ends with its checksum and the stop byte, so the checksum is the second
    // byte from the end. The simulated fault raises it by one: an ending of 45 16 would become 46
    // 16.
    ++refused[refused.size() - 2];
    EXPECT_EQ(window->explanationView()->toPlainText(), explanationOf(refused));
    EXPECT_TRUE(window->summaryLabel()->text().contains(QStringLiteral("返回的报文不正确")));
    EXPECT_TRUE(window->explanationView()->toPlainText().contains(QStringLiteral("wrong")));

    // A meter that stays silent brings no reply, so the last one stays.
    sim::MeterConfig silent;
    silent.fault = sim::FaultMode::Silence;
    startMeter(silent);
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Timeout);
    // Compared with the refused reply, not the earlier good one: the timeout must neither clear
    // the window nor bring back an older reply.
    EXPECT_EQ(window->explanationView()->toPlainText(), explanationOf(refused));
}

}  // namespace
}  // namespace app::testing
