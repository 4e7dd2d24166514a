// What a first run shows: the user guide found in a build tree and in an installed layout, Qt's
// own texts in Chinese, Chinese glyphs instead of boxes, captions that fit, values that are cut
// readable as tooltips.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>

#include "app/gui/build_text.h"
#include "app/gui/chinese_ui.h"
#include "app/gui/point_table_model.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

class FirstRunTest : public GuiTest {};

void writeEmptyFile(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST_F(FirstRunTest, UserGuideIsFoundBesideTheProgramOrInTheInstalledDocumentation) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    struct Case {
        QStringList files;
        QLocale locale;
        QString expected;
    };
    const QString beside = "bin/duvaro-guide.html";
    const QString besideChinese = "bin/duvaro-guide.zh_CN.html";
    const QString installed = "share/doc/duvaro/duvaro-guide.html";
    const QString installedChinese = "share/doc/duvaro/duvaro-guide.zh_CN.html";
    const Case cases[] = {
        {{beside}, english, beside},
        {{installed}, english, installed},
        // A build tree's copy wins over an older installed one.
        {{beside, installed}, english, beside},
        // Neither: the link names the file beside the program, so the failure names a path.
        {{}, english, beside},
        // The guide in the language of the locale; English where the Chinese one is missing.
        {{beside, besideChinese}, chinese, besideChinese},
        {{beside, besideChinese}, english, beside},
        {{installed, installedChinese}, chinese, installedChinese},
        {{beside, installed}, chinese, beside},
        {{}, chinese, beside},
    };
    for (const Case& c : cases) {
        const QTemporaryDir prefix;
        for (const QString& file : c.files) writeEmptyFile(prefix.filePath(file));
        EXPECT_EQ(userGuidePathFrom(prefix.filePath("bin"), c.locale), prefix.filePath(c.expected))
            << c.files.join(", ").toStdString() << " " << c.locale.name().toStdString();
    }
}

// Installs Qt's Chinese translations for one test and takes them away again afterwards.
class ChineseTranslations {
  public:
    ChineseTranslations() {
        installed = installQtChineseTranslations(*QCoreApplication::instance());
    }
    ~ChineseTranslations() {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    bool installed = false;
};

struct ShownBox {
    QString title;
    QString text;
    QString okText;
    int width = 0;
};

// Clicks Search on a dialog whose COM1 cannot be opened, so the dialog's own message box comes
// up with one of its shortest texts, and reads that box while it is shown.
ShownBox showPortFailure() {
    ScanDialog dialog;
    dialog.dialogItem(1000)->setProperty("currentIndex", 0);
    static_cast<QLineEdit*>(dialog.dialogItem(1658))->setText(QStringLiteral("06479587"));
    ShownBox shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown = {box->windowTitle(), box->text(), box->button(QMessageBox::Ok)->text(),
                 box->width()};
        box->accept();
    });
    poll.start(10);
    dialog.OnOK();
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.title.isEmpty(); }, 8000));
    return shown;
}

class MessageBoxTest : public FirstRunTest {
  protected:
    void SetUp() override {
        FirstRunTest::SetUp();
        writeProfile("[Ports]\nCOM1=" + directory.filePath("no-such-device").toStdString() + "\n");
    }
};

TEST_F(MessageBoxTest, StandardButtonsSpeakChinese) {
    ChineseTranslations chinese;
    ASSERT_TRUE(chinese.installed);
    EXPECT_EQ(showPortFailure().okText, QStringLiteral("确定"));
}

TEST_F(MessageBoxTest, BoxIsWideEnoughForItsCaption) {
    const ShownBox shown = showPortFailure();
    ASSERT_EQ(shown.title, QStringLiteral("Duvaro"));
    ASSERT_EQ(shown.text, QStringLiteral("打开串口1失败!"));
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The caption beside a window icon and three title-bar buttons of about 32 px each.
    EXPECT_GE(shown.width, QFontMetrics(bold).horizontalAdvance(shown.title) + 4 * 32)
        << shown.width;
}

TEST_F(FirstRunTest, DialogDrawsChineseWithARealGlyph) {
    ASSERT_TRUE(hasChineseFont());
    ScanDialog dialog;
    QTextLayout layout(QStringLiteral("值"), dialog.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs[0].glyphIndexes().size(), 1);
    // Glyph 0 is a font's "missing" box.
    EXPECT_NE(runs[0].glyphIndexes()[0], 0u) << runs[0].rawFont().familyName().toStdString();
}

TEST_F(FirstRunTest, CutValueShowsItsWholeTextAsTooltip) {
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    auto* list = static_cast<QTableView*>(dialog->dialogItem(1075));
    dialog->show();
    const QFontMetrics metrics(list->font());
    int cutRow = -1;
    int shortRow = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QString value =
            list->model()->index(row, PointTableModel::ValueColumn).data().toString();
        const int room = list->columnWidth(PointTableModel::ValueColumn);
        if (metrics.horizontalAdvance(value) > room && cutRow < 0) cutRow = row;
        if (metrics.horizontalAdvance(value) < room / 2 && shortRow < 0) shortRow = row;
    }
    ASSERT_GE(cutRow, 0) << "the simulated meter has no value wider than the column";
    ASSERT_GE(shortRow, 0);

    const auto toolTipAt = [list](int row) {
        const QModelIndex index = list->model()->index(row, PointTableModel::ValueColumn);
        const QPoint position = list->visualRect(index).center();
        QHelpEvent event(QEvent::ToolTip, position, list->viewport()->mapToGlobal(position));
        QApplication::sendEvent(list->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(toolTipAt(shortRow), QString());
    EXPECT_EQ(toolTipAt(cutRow),
              list->model()->index(cutRow, PointTableModel::ValueColumn).data().toString());
    // Moving on to a value that fits takes the tooltip away (Qt hides it after a short delay).
    toolTipAt(shortRow);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

}  // namespace
}  // namespace app::testing
