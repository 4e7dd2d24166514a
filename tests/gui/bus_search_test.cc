// The bus search dialog on the offscreen platform, against simulated buses on a real
// pseudo-terminal: both kinds of search, Cancel, closing while it runs, and a double-clicked
// meter read by the main dialog.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "app/gui/bus_search_dialog.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

class BusSearchTest : public GuiTest {
  protected:
    sim::PtyMeter& startBus(const std::vector<std::string>& specs) {
        sim::MeterConfig config;
        std::string error;
        EXPECT_TRUE(sim::parseBusMeterSpecs(specs, config.busMeters, error)) << error;
        return startMeter(config);
    }
    // A short reply window; a pseudo-terminal keeps no rate.
    BusSearchSettings fast(const sim::PtyMeter& meter) {
        return BusSearchSettings{meter.devicePath(), 38400, 2};
    }
};

std::vector<QStringList> rows(const QTableWidget& list) {
    std::vector<QStringList> out;
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList texts;
        for (int column = 0; column < list.columnCount(); ++column)
            texts << list.item(row, column)->text();
        out.push_back(texts);
    }
    return out;
}

TEST_F(BusSearchTest, ListsTheMetersOfEitherSearch) {
    sim::PtyMeter& meter = startBus({"heat:12345678:5", "water:22222222:5", "heat:33333333:9"});
    BusSearchDialog dialog(fast(meter));
    dialog.show();
    QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
    dialog.startButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rows(*dialog.meterList()),
              (std::vector<QStringList>{
                  {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "5"},
                  {"2222222277041407", "22222222", "ACW", "20", "Water", "5"},
                  {"333333332D2C0804", "33333333", "KAM", "8", "Heat: Outlet", "9"}}));
    EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("搜索完成, 找到 3 个表"));
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());

    dialog.primaryChoice()->setChecked(true);
    dialog.startButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rows(*dialog.meterList()),
              (std::vector<QStringList>{
                  {"冲突: 多个表", "", "", "", "", "5"},
                  {"333333332D2C0804", "33333333", "KAM", "8", "Heat: Outlet", "9"}}));
    EXPECT_EQ(dialog.progressBar()->value(), 251);
}

TEST_F(BusSearchTest, CancelEndsTheSearchWithWhatWasFound) {
    std::vector<std::string> specs;
    for (int i = 1; i <= 9; ++i) specs.push_back("heat:" + std::to_string(i * 11111111));
    sim::PtyMeter& meter = startBus(specs);
    BusSearchDialog dialog(BusSearchSettings{meter.devicePath(), 2400, 2});
    dialog.show();
    QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
    dialog.startButton()->click();
    EXPECT_TRUE(dialog.searching());
    QTest::qWait(1500);
    const auto cancelled = std::chrono::steady_clock::now();
    dialog.cancelButton()->click();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
    EXPECT_FALSE(dialog.searching());
    EXPECT_TRUE(dialog.statusLabel()->text().startsWith(QStringLiteral("已取消")))
        << dialog.statusLabel()->text().toStdString();
    EXPECT_LT(dialog.meterList()->rowCount(), 9);
}

TEST_F(BusSearchTest, ClosingStopsARunningSearch) {
    std::vector<std::string> specs;
    for (int i = 1; i <= 9; ++i) specs.push_back("heat:" + std::to_string(i * 11111111));
    sim::PtyMeter& meter = startBus(specs);
    auto dialog = std::make_unique<BusSearchDialog>(BusSearchSettings{meter.devicePath(), 2400, 2});
    dialog->show();
    dialog->startButton()->click();
    QTest::qWait(300);
    const auto closing = std::chrono::steady_clock::now();
    dialog->reject();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
    dialog.reset();
    QApplication::processEvents();  // events the worker posted die with the dialog
}

TEST_F(BusSearchTest, ADoubleClickedMeterIsReadByTheMainDialog) {
    startBus({"heat:06479587:3", "water:12345678"});
    auto main = makeDialog();
    bool offered = false;
    for (QAction* action : main->actions())
        offered = offered || action->text() == QStringLiteral("总线搜索...");
    EXPECT_TRUE(offered) << "the context menu offers the bus search";

    // The search dialog is modal: drive it from a timer while its loop runs.
    bool listed = false;
    bool chosenByClick = false;
    QTimer driver;
    int looks = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* search = qobject_cast<BusSearchDialog*>(QApplication::activeModalWidget());
        if (search == nullptr) {
            EXPECT_LT(++looks, 100) << "no bus search dialog came up";
            if (looks >= 100) driver.stop();
            return;
        }
        driver.stop();
        QSignalSpy finished(search, &BusSearchDialog::searchFinished);
        search->startButton()->click();
        bool ended = finished.wait(120000);
        listed = ended && search->meterList()->rowCount() == 2;
        if (!listed) return search->reject();
        QTableWidget* list = search->meterList();
        list->doItemsLayout();  // rows posted by the worker are laid out only in a later pass
        QRect cell = list->visualItemRect(list->item(1, 1));  // 12345678
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        chosenByClick = !search->isVisible();
        if (search->isVisible()) search->reject();  // the double-click did not reach it
    });
    driver.start(50);
    QSignalSpy read(main.get(), &ScanDialog::scanDone);
    main->OnBusSearch();
    EXPECT_TRUE(listed);
    ASSERT_TRUE(chosenByClick);
    ASSERT_TRUE(read.wait(10000));
    EXPECT_EQ(read.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(static_cast<QLineEdit*>(main->dialogItem(1658))->text(), QStringLiteral("12345678"));
    EXPECT_EQ(identificationFields(*main).at(0), QStringLiteral("12345678"));
}

}  // namespace
}  // namespace app::testing
