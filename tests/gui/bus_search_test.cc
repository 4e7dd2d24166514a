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

// Bus descriptions such as "heat:12345678:5" give the kind of meter, its identification number and
// its primary address. Without the last part the address is 0, as the expected rows show.
class BusSearchTest : public GuiTest {
  protected:
    /// With `paced`, the meters answer at the pace of 2400 baud, as on a real bus.
    sim::PtyMeter& startBus(const std::vector<std::string>& descriptions, bool paced = false) {
        sim::MeterConfig config;
        config.paced = paced;
        std::string error;
        // Only EXPECT works here, as ASSERT cannot be used in a function that returns a value. A
        // description that fails to parse is reported with the parser's text, and the bus is
        // started all the same.
        EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
        return startMeter(config);
    }
    // A short reply window; a pseudo-terminal keeps no rate.
    BusSearchSettings fast(const sim::PtyMeter& meter) {
        return BusSearchSettings{meter.devicePath(), 38400, 2};
    }
};

// Needs an item in every cell, even an empty one, because item() returns null for a cell that was
// never set.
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
    // Two meters share address 5. The secondary search tells them apart by number and lists three
    // rows, while the primary scan gets both answers at once and lists one conflict row plus the
    // meter at 9.
    sim::PtyMeter& meter = startBus({"heat:12345678:5", "water:22222222:5", "heat:33333333:9"});
    BusSearchDialog dialog(fast(meter));
    dialog.show();
    // Created before the click, so that even a search that ends quickly is recorded.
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

    // The second search reuses the dialog. Its two expected rows also show that the three from the
    // first search were cleared.
    dialog.primaryChoice()->setChecked(true);
    dialog.startButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rows(*dialog.meterList()),
              (std::vector<QStringList>{
                  {"冲突: 多个表", "", "", "", "", "5"},
                  {"333333332D2C0804", "33333333", "KAM", "8", "Heat: Outlet", "9"}}));
    EXPECT_EQ(dialog.progressBar()->value(), 251);
}

TEST_F(BusSearchTest, MetersAppearAsFoundAndCancelKeepsThem) {
    // Each bus keeps its search busy for seconds after its first meter answers.
    struct Case {
        const char* what;
        bool primary;
        std::vector<std::string> descriptions;
        QStringList firstRow;
    } cases[] = {
        {"secondary search",
         false,
         {"heat:10000000", "water:90000000", "heat:99999999"},
         {"100000002D2C0804", "10000000", "KAM", "8", "Heat: Outlet", "0"}},
        {"primary scan",
         true,
         {"heat:10000000:1", "water:90000000:250"},
         {"100000002D2C0804", "10000000", "KAM", "8", "Heat: Outlet", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::PtyMeter& meter = startBus(c.descriptions, true);
        // The rate matches the pace of the simulated meters, which keeps the search running long
        // enough to be cancelled.
        BusSearchDialog dialog(BusSearchSettings{meter.devicePath(), 2400, 2});
        dialog.show();
        dialog.primaryChoice()->setChecked(c.primary);
        QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
        dialog.startButton()->click();
        // Runs the event loop while waiting, so rows can arrive and be seen before the search
        // ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.meterList()->rowCount() > 0; }, 60000));
        EXPECT_TRUE(dialog.searching()) << "the row came while the search ran";
        EXPECT_TRUE(finished.isEmpty());
        // The first meter sits at address 1, so the bar has already moved on when its row appears;
        // staying below 251, its final value, shows that addresses remain.
        if (c.primary) {
            EXPECT_GE(dialog.progressBar()->value(), 2);
            EXPECT_LT(dialog.progressBar()->value(), 251);
        }
        // Taken before Cancel, for comparison with the rows kept afterwards.
        const std::vector<QStringList> listed = rows(*dialog.meterList());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0], c.firstRow);

        const auto cancelled = std::chrono::steady_clock::now();
        dialog.cancelButton()->click();
        ASSERT_TRUE(finished.wait(10000));
        // The wait above allows 10 seconds, so a slow cancel is reported here as too slow, and
        // only one that never ends aborts the test.
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
        EXPECT_FALSE(dialog.searching());
        // The rows stay, in their order; a meter confirmed just as Cancel came may follow.
        const std::vector<QStringList> kept = rows(*dialog.meterList());
        // Also guards the access to kept[0] below.
        ASSERT_GE(kept.size(), listed.size());
        // Proves that Cancel cut the search short: one or two of the three meters may be listed in
        // the secondary search, and exactly one of the two in the primary scan.
        EXPECT_LT(kept.size(), c.descriptions.size());
        EXPECT_EQ(kept[0], listed[0]);
        // The count comes from the kept rows, so a meter confirmed at the last moment is included.
        EXPECT_EQ(dialog.statusLabel()->text(),
                  QStringLiteral("已取消, 找到 %1 个表").arg(kept.size()));
    }
}

TEST_F(BusSearchTest, ClosingStopsARunningSearch) {
    std::vector<std::string> descriptions;
    // Multiples of 11111111 give nine numbers from 11111111 to 99999999, each with a different
    // first digit.
    for (int i = 1; i <= 9; ++i) descriptions.push_back("heat:" + std::to_string(i * 11111111));
    sim::PtyMeter& meter = startBus(descriptions);
    // Held by pointer so that the test can destroy the dialog at a chosen point and still process
    // events afterwards.
    auto dialog = std::make_unique<BusSearchDialog>(BusSearchSettings{meter.devicePath(), 2400, 2});
    dialog->show();
    dialog->startButton()->click();
    // Lets events run for a moment, so that the search is under way when the dialog is closed.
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
        // The dialog may not be up yet, so the timer looks again every 50 ms and gives up after
        // 100 looks, about 5 seconds.
        if (search == nullptr) {
            EXPECT_LT(++looks, 100) << "no bus search dialog came up";
            if (looks >= 100) driver.stop();
            return;
        }
        // Must come before the wait below, which runs an event loop of its own: a timer still
        // ticking would enter this function again.
        driver.stop();
        QSignalSpy finished(search, &BusSearchDialog::searchFinished);
        search->startButton()->click();
        bool ended = finished.wait(120000);
        listed = ended && search->meterList()->rowCount() == 2;
        // The dialog has to be closed on failure too, or OnBusSearch() would never return and the
        // test would hang.
        if (!listed) return search->reject();
        QTableWidget* list = search->meterList();
        list->doItemsLayout();  // rows posted by the worker are laid out only in a later pass
        QRect cell = list->visualItemRect(list->item(1, 1));  // 12345678
        // visualItemRect() gives viewport coordinates, so the clicks go to the viewport and not to
        // the table widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        chosenByClick = !search->isVisible();
        if (search->isVisible()) search->reject();  // the double-click did not reach it
    });
    // Started first, because OnBusSearch() returns only when the modal dialog has closed.
    driver.start(50);
    QSignalSpy read(main.get(), &ScanDialog::scanDone);
    main->OnBusSearch();
    EXPECT_TRUE(listed);
    // Without a chosen meter no reading would follow, so the test stops here instead of waiting
    // for one.
    ASSERT_TRUE(chosenByClick);
    ASSERT_TRUE(read.wait(10000));
    EXPECT_EQ(read.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(static_cast<QLineEdit*>(main->dialogItem(1658))->text(), QStringLiteral("12345678"));
    // The line above checks the number filled in as the search text; this one checks the number
    // shown from the reading, so the right meter answered.
    EXPECT_EQ(identificationFields(*main).at(0), QStringLiteral("12345678"));
}

}  // namespace
}  // namespace app::testing
