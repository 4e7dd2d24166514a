// The bus search dialog on the offscreen platform, against simulated buses on a real
// pseudo-terminal: both kinds of search, Cancel, closing while it runs, and a double-clicked
// meter read by the main dialog.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/gui/bus_search_dialog.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

// Drives the search dialog as a user would and compares its list, bar, buttons and status line
// with what the simulated bus should give. A test describes its meters as texts, startBus turns
// them into a running bus, and the dialog gets either that bus's device path or a port name such
// as COM1. Results arrive through the event loop, so the tests click, then wait on a QSignalSpy
// for searchFinished before they read anything final. The helpers below turn the table into texts
// and the drawn widgets into measurements, so that a test can compare both the values and the
// picture.
class BusSearchTest : public GuiTest {
  protected:
    /// The meters talk at `baudRate`; with `paced`, at its pace, as on a real bus.
    sim::PtyMeter& startBus(const std::vector<std::string>& descriptions, int baudRate = kFast,
                            bool paced = false) {
        sim::MeterConfig config;
        config.baudRate = baudRate;
        config.paced = paced;
        std::string error;
        // A description that does not parse fails the test with the parser's own message, but
        // startMeter still runs, because EXPECT does not leave the function and a reference has to
        // be returned.
        EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
        return startMeter(config);
    }
    // A short reply window.
    static constexpr int kFast = 38400;
    BusSearchSettings fast(const sim::PtyMeter& meter) {
        return BusSearchSettings{meter.devicePath(), kFast, 2};
    }
};

// Gives the list's cells row by row in display order, so one comparison covers texts, row order
// and column order. Each cell must hold an item, because item() returns null for a cell that was
// never set; the blank columns of a collision row therefore need items with empty texts.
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

// Screenshot checks: what the widgets look like on screen, read from their pictures.

// The part of the bar's groove that is filled, from its picture: the pixels of the highlight's
// hue along its middle line.
double filledFraction(QProgressBar& bar) {
    // grab() renders the widget into a pixmap, so the fraction comes from what the style paints
    // and not from value(). It can thus disagree with the number, which is the point of measuring
    // it.
    const QImage picture = bar.grab().toImage();
    const QColor highlight = bar.palette().color(QPalette::Highlight);
    int filled = 0;
    const int y = picture.height() / 2;
    for (int x = 0; x < picture.width(); ++x) {
        const QColor pixel = picture.pixelColor(x, y);
        // Both conditions are needed: greys have no real hue (Qt reports -1), so the saturation
        // limit keeps a grey groove from matching a highlight whose hue is near 0. With a
        // highlight hue of 210, saturated pixels of hue 196 to 224 count as filled.
        if (std::abs(pixel.hue() - highlight.hue()) < 15 && pixel.saturation() > 80) ++filled;
    }
    // The divisor is the width of the whole picture, including any border the style draws, so
    // callers compare with a tolerance. The cast avoids an integer division that would give 0 for
    // any partly filled bar.
    return static_cast<double>(filled) / picture.width();
}

// The width of the dark pixels (text) within `area` of `picture`; 0 when there are none.
int inkWidth(const QImage& picture, const QRect& area) {
    // The bounds start crossed over, so the first dark pixel sets both and an area without ink
    // stays recognisable. For x from 10 to 19 they start at left 20 and right 9; dark pixels at 12
    // and 17 make them 12 and 17, a width of 6. Without ink, right stays below left and the result
    // is 0.
    int left = area.right() + 1, right = area.left() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right >= left ? right - left + 1 : 0;
}

// The ink width of `text` drawn whole in `font`, as a cell would draw it uncut.
int inkWidthOf(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    // The text starts at x 10 and its baseline lies 2 below the ascent, which leaves 10 pixels at
    // either side and 2 above and below. Glyphs that reach a little beyond their advance width are
    // then still measured whole.
    QImage picture(metrics.horizontalAdvance(text) + 20, metrics.height() + 4,
                   QImage::Format_RGB32);
    // A new QImage has undefined contents; without the fill, leftover dark pixels could count as
    // ink.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, metrics.ascent() + 2, text);
    // The painter must be finished before the picture is read, so that all drawing has reached it.
    painter.end();
    return inkWidth(picture, picture.rect());
}

// The same bus is searched twice in one dialog. The secondary search lists the two meters that
// share primary address 5 separately, while the primary scan can only report that address as a
// collision. The second comparison also shows that the first search's rows are gone.
TEST_F(BusSearchTest, ListsTheMetersOfEitherSearch) {
    sim::PtyMeter& meter = startBus({"heat:12345678:5", "water:22222222:5", "heat:33333333:9"});
    BusSearchDialog dialog(fast(meter));
    dialog.show();
    // The spy has to exist before the click. wait() counts only signals that arrive while it runs
    // the event loop, so the same spy serves the second search too.
    QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
    dialog.startButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rows(*dialog.meterList()),
              (std::vector<QStringList>{
                  {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "5", "38400"},
                  {"2222222277041407", "22222222", "ACW", "20", "Water", "5", "38400"},
                  {"333333332D2C0804", "33333333", "KAM", "8", "Heat: Outlet", "9", "38400"}}));
    EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("搜索完成, 找到 3 个表"));
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());

    dialog.primaryChoice()->setChecked(true);
    dialog.startButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rows(*dialog.meterList()),
              (std::vector<QStringList>{
                  {"冲突: 多个表", "", "", "", "", "5", "38400"},
                  {"333333332D2C0804", "33333333", "KAM", "8", "Heat: Outlet", "9", "38400"}}));
    // A completed scan leaves the bar at 251; the cancel test below relies on the same number as
    // the end of the bar.
    EXPECT_EQ(dialog.progressBar()->value(), 251);
    // Two rows, three meters: the collision counts as the two it takes at least.
    EXPECT_EQ(dialog.statusLabel()->text(),
              QStringLiteral("搜索完成, 找到至少 3 个表 (地址 5 冲突)"));
}

TEST_F(BusSearchTest, ColumnsAreAsWideAsTheirTexts) {
    // The secondary address was cut to "123456782D…", and widening the dialog only grew the
    // last column.
    sim::PtyMeter& meter = startBus({"heat:12345678:5", "water:22222222:7"});
    BusSearchDialog dialog(fast(meter));
    dialog.resize(400, 300);  // narrower than the columns: the list scrolls, no text is cut
    dialog.show();
    QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
    dialog.startButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    QTableWidget* list = dialog.meterList();
    // Must stop the test on failure: the loop below dereferences item(0, column), which is null in
    // an empty list.
    ASSERT_EQ(list->rowCount(), 2);
    // Lays the rows out now, so that the picture and the cell rectangles below describe the same,
    // current layout.
    list->doItemsLayout();
    const QImage picture = list->viewport()->grab().toImage();
    // The last column is left out of the comparison.
    for (int column = 0; column < list->columnCount() - 1; ++column) {
        SCOPED_TRACE(column);
        const QTableWidgetItem* item = list->item(0, column);
        // One pixel is taken off each side, so that a line drawn along the cell's edge is not
        // measured as ink.
        const QRect cell = list->visualItemRect(item).adjusted(1, 1, -1, -1);
        // Compares the ink in the cell with the ink of the same text drawn with room to spare in
        // the list's font. A cut text has less ink width; one pixel of slack allows for rounding
        // where the glyphs fall.
        EXPECT_GE(inkWidth(picture, cell), inkWidthOf(item->text(), list->font()) - 1)
            << item->text().toStdString() << " is drawn cut";
    }
}

TEST_F(BusSearchTest, NothingThatCannotChangeDuringASearchCanBeChanged) {
    // The slow, paced bus keeps the search running while the buttons are checked; on a fast bus it
    // might end first and enable them again.
    sim::PtyMeter& meter = startBus({"heat:12345678:5"}, 2400, true);
    BusSearchDialog dialog(BusSearchSettings{meter.devicePath(), 2400, 2});
    dialog.show();
    QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
    dialog.startButton()->click();
    // No events are processed between the click and these checks, so the click handler itself must
    // disable the controls. Leaving that to a later event would allow a second click in between.
    EXPECT_FALSE(dialog.primaryChoice()->isEnabled());
    EXPECT_FALSE(dialog.secondaryChoice()->isEnabled());
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
    dialog.cancelButton()->click();
    // Cancel only asks the search to stop; the controls are checked after searchFinished because
    // they come back with the end of the search, not with the click.
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(dialog.stoppedARunningSearch()) << "the next reading lets its reply pass";
    EXPECT_TRUE(dialog.primaryChoice()->isEnabled());
    EXPECT_TRUE(dialog.secondaryChoice()->isEnabled());
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
}

TEST_F(BusSearchTest, PortFailureIsAMessageAndLeavesTheBarWhereItWas) {
    // Once the bar jumped to 100% and the failure showed only in the status line.
    const std::string missing = directory.filePath("no-such-port").toStdString();
    // Each kind of search gets a dialog of its own, so a bar value or message left by the first
    // pass cannot satisfy the second.
    for (bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        BusSearchDialog dialog(BusSearchSettings{missing, 2400, 2});
        std::vector<std::pair<QString, QString>> shown;
        // Replaces the message box with a recorder. A real modal box would wait for a user and
        // block the test.
        dialog.setMessageBox(
            [&shown](const QString&, const QString& text, const QString& informative) {
                shown.emplace_back(text, informative);
            });
        dialog.primaryChoice()->setChecked(primary);
        dialog.show();
        QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
        dialog.startButton()->click();
        ASSERT_TRUE(finished.wait(10000));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, QStringLiteral("总线搜索失败"));
        EXPECT_EQ(shown[0].second.toStdString(),
                  "没有这个设备 (cannot open " + missing + ": No such file or directory)");
        EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("搜索失败, 找到 0 个表"));
        EXPECT_EQ(dialog.progressBar()->value(), 0);
        // The value alone is not enough here: the drawn bar must be empty too, with 2% left for
        // stray pixels of a similar hue.
        EXPECT_LT(filledFraction(*dialog.progressBar()), 0.02);
    }
}

TEST_F(BusSearchTest, ACollisionIsExplainedAndTheSecondarySearchOffered) {
    startBus({"heat:12345678:5", "water:22222222:5"});
    std::vector<QString> asked;
    bool answer = false;
    auto main = makeDialog();
    BusSearchMemory memory;
    BusSearchDialog dialog(BusSearchSettings{"COM1", 38400, 2}, &memory);
    // The lambda holds references, so setting answer to true further down changes the reply
    // without installing a new question. Both texts are joined so that the checks need not depend
    // on which of them carries a phrase.
    dialog.setQuestion([&](const QString&, const QString& text, const QString& informative) {
        asked.push_back(text + " " + informative);
        return answer;
    });
    dialog.show();
    dialog.primaryChoice()->setChecked(true);
    QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
    QSignalSpy chosen(&dialog, &BusSearchDialog::meterChosen);
    dialog.startButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_EQ(rows(*dialog.meterList()).size(), 1u);

    dialog.chooseRow(0);  // declined: nothing happens
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("一次地址 5 上有两个或更多的表同时应答")))
        << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("现在进行二次地址搜索吗?")));
    EXPECT_FALSE(dialog.searching());
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    answer = true;  // taken: the secondary search tells the two meters apart
    // Accepting does three things: it switches the radio button, stores the method in the memory
    // and starts the search. The first two are checked before the wait, so they must be done by
    // the time chooseRow returns.
    dialog.chooseRow(0);
    EXPECT_TRUE(dialog.secondaryChoice()->isChecked());
    EXPECT_EQ(memory.method, BusSearchMethod::Secondary);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(rows(*dialog.meterList()),
              (std::vector<QStringList>{
                  {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "5", "38400"},
                  {"2222222277041407", "22222222", "ACW", "20", "Water", "5", "38400"}}));
    // A collision row stands for no single meter, so neither answer may emit meterChosen; the user
    // still has to pick one of the new rows.
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(BusSearchTest, FoundMetersAndTheMethodStayUntilTheNextSearchOfThatPort) {
    // Reopening the dialog after a double-click once started empty.
    startBus({"heat:12345678:5"});
    auto main = makeDialog();
    // Declared outside the blocks so that it outlives every dialog given its address. The blocks
    // destroy one dialog before the next opens, so whatever the next one shows must have come
    // through this object.
    BusSearchMemory memory;
    const BusSearchSettings com1{"COM1", 38400, 2};
    auto search = [](BusSearchDialog& dialog) {
        QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
        dialog.startButton()->click();
        return finished.wait(60000);
    };
    {
        BusSearchDialog dialog(com1, &memory);
        dialog.show();
        EXPECT_TRUE(dialog.secondaryChoice()->isChecked()) << "the first opening";
        ASSERT_TRUE(search(dialog));
        EXPECT_FALSE(dialog.stoppedARunningSearch());
        ASSERT_EQ(dialog.meterList()->rowCount(), 1);
        // No search follows this choice, yet the next dialog must open with it: the method is
        // remembered even when it was not used.
        dialog.primaryChoice()->setChecked(true);  // chosen for next time
    }
    {
        BusSearchDialog again(com1, &memory);
        EXPECT_TRUE(again.primaryChoice()->isChecked());
        EXPECT_EQ(rows(*again.meterList()),
                  (std::vector<QStringList>{
                      {"123456782D2C0804", "12345678", "KAM", "8", "Heat: Outlet", "5", "38400"}}));
        EXPECT_EQ(again.statusLabel()->text(), QStringLiteral("搜索完成, 找到 1 个表"));
        QSignalSpy chosen(&again, &BusSearchDialog::meterChosen);
        again.chooseRow(0);  // a kept row is read like a fresh one
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen.front().front().toString(), "12345678");
    }
    {
        // Rows are kept per port but the method is shared, so COM2 opens with an empty list and
        // with the primary search chosen on COM1.
        BusSearchDialog otherPort(BusSearchSettings{"COM2", 38400, 2}, &memory);
        EXPECT_EQ(otherPort.meterList()->rowCount(), 0);
        EXPECT_TRUE(otherPort.primaryChoice()->isChecked()) << "the method is the dialog's";
    }
    {
        // The next search of the port starts from an empty list and keeps what it finds.
        startBus({"water:22222222:7"});
        BusSearchDialog next(com1, &memory);
        next.show();
        next.secondaryChoice()->setChecked(true);
        QSignalSpy finished(&next, &BusSearchDialog::searchFinished);
        next.startButton()->click();
        // The dialog opened with the row kept for COM1. Seeing none right after the click, before
        // any event is processed, shows that the click itself clears the list.
        EXPECT_EQ(next.meterList()->rowCount(), 0);
        ASSERT_TRUE(finished.wait(60000));
    }
    // Read after the dialog is gone. One row, and not two, shows that the new result replaced the
    // kept one instead of being added to it.
    ASSERT_EQ(memory.ports["COM1"].rows.size(), 1u);
    EXPECT_EQ(memory.ports["COM1"].rows[0].number, "22222222");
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
         {"100000002D2C0804", "10000000", "KAM", "8", "Heat: Outlet", "0", "2400"}},
        {"primary scan",
         true,
         {"heat:10000000:1", "water:90000000:250"},
         {"100000002D2C0804", "10000000", "KAM", "8", "Heat: Outlet", "1", "2400"}},
    };
    // Both cases follow the same path: wait for the first row, cancel, then check that the row
    // survived. The first meter answers early and the others sit far away in the address range, so
    // there is search left to cancel. A meter described without a primary address is listed with
    // address 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::PtyMeter& meter = startBus(c.descriptions, 2400, true);
        BusSearchDialog dialog(BusSearchSettings{meter.devicePath(), 2400, 2});
        dialog.show();
        dialog.primaryChoice()->setChecked(c.primary);
        QSignalSpy finished(&dialog, &BusSearchDialog::searchFinished);
        dialog.startButton()->click();
        // Polls the list while processing events, because the first row is expected long before
        // searchFinished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.meterList()->rowCount() > 0; }, 60000));
        EXPECT_TRUE(dialog.searching()) << "the row came while the search ran";
        EXPECT_TRUE(finished.isEmpty());
        if (c.primary) {
            EXPECT_GE(dialog.progressBar()->value(), 2);
            EXPECT_LT(dialog.progressBar()->value(), 251);
        }
        const std::vector<QStringList> listed = rows(*dialog.meterList());
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0], c.firstRow);

        // Noted before Cancel as a lower limit only: the scan may still advance a little before it
        // notices the request.
        const int reached = dialog.progressBar()->value();
        const auto cancelled = std::chrono::steady_clock::now();
        dialog.cancelButton()->click();
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
        EXPECT_FALSE(dialog.searching());
        // The bar stays where the search stopped (it once jumped to 100%); the picture says so.
        QProgressBar* bar = dialog.progressBar();
        if (c.primary) {
            EXPECT_GE(bar->value(), reached);
            EXPECT_LT(bar->value(), 251);
            // The picture must agree with the value within 0.05. At value 50 the expected fraction
            // is 50 / 251, about 0.20, so anything from about 0.15 to 0.25 passes, and a bar drawn
            // full does not.
            EXPECT_NEAR(filledFraction(*bar), static_cast<double>(bar->value()) / 251, 0.05);
        } else {
            EXPECT_EQ(bar->value(), bar->minimum());
            EXPECT_LT(filledFraction(*bar), 0.02);
        }
        // The rows stay, in their order; a meter confirmed just as Cancel came may follow.
        const std::vector<QStringList> kept = rows(*dialog.meterList());
        ASSERT_GE(kept.size(), listed.size());
        // At least one meter must still be missing, or the search was not really cut short. With
        // three meters one or two rows may be kept; with two, just one.
        EXPECT_LT(kept.size(), c.descriptions.size());
        EXPECT_EQ(kept[0], listed[0]);
        EXPECT_EQ(dialog.statusLabel()->text(),
                  QStringLiteral("已取消, 找到 %1 个表").arg(kept.size()));
    }
}

TEST_F(BusSearchTest, ClosingStopsARunningSearch) {
    std::vector<std::string> descriptions;
    // Gives nine meters numbered 11111111 to 99999999, which differ from the first digit on, so
    // the search has many branches to follow.
    for (int i = 1; i <= 9; ++i) descriptions.push_back("heat:" + std::to_string(i * 11111111));
    sim::PtyMeter& meter = startBus(descriptions, 2400);
    auto dialog = std::make_unique<BusSearchDialog>(BusSearchSettings{meter.devicePath(), 2400, 2});
    dialog->show();
    dialog->startButton()->click();
    // Runs the event loop for a moment so that the search is under way when the dialog closes.
    QTest::qWait(300);
    const auto closing = std::chrono::steady_clock::now();
    // Called without cancelling first: closing has to stop the search by itself, and must not hold
    // up the caller for the rest of it.
    dialog->reject();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
    dialog.reset();
    QApplication::processEvents();  // events the worker posted die with the dialog
}

TEST_F(BusSearchTest, ADoubleClickedMeterIsReadByTheMainDialog) {
    startBus({"heat:06479587:3", "water:12345678"}, 2400);  // the main dialog's rate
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
            // The timer fires every 50 ms, so the dialog has about five seconds to appear; the
            // 99th look still passes and the 100th fails and stops the timer.
            EXPECT_LT(++looks, 100) << "no bus search dialog came up";
            if (looks >= 100) driver.stop();
            return;
        }
        // Stopped before the wait below, which runs an event loop of its own: another tick there
        // would enter this function again and click Start a second time.
        driver.stop();
        QSignalSpy finished(search, &BusSearchDialog::searchFinished);
        search->startButton()->click();
        bool ended = finished.wait(120000);
        listed = ended && search->meterList()->rowCount() == 2;
        // OnBusSearch returns only once the modal dialog closes, so a failed search must close it
        // here or the test would hang.
        if (!listed) return search->reject();
        QTableWidget* list = search->meterList();
        list->doItemsLayout();  // rows posted by the worker are laid out only in a later pass
        // Row 1 is the second meter, so a dialog that simply took the first row would be caught.
        // The rectangle is in viewport coordinates, which is why the clicks go to the viewport and
        // not to the list.
        QRect cell = list->visualItemRect(list->item(1, 1));  // 12345678
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        // The double-click is expected to close the dialog by itself; this is noted before the
        // fallback reject, which would hide the difference.
        chosenByClick = !search->isVisible();
        if (search->isVisible()) search->reject();  // the double-click did not reach it
    });
    driver.start(50);
    // Created before the modal call, so that a reading started as soon as the dialog closes is not
    // missed.
    QSignalSpy read(main.get(), &ScanDialog::scanDone);
    main->OnBusSearch();
    EXPECT_TRUE(listed);
    // Stops here when no meter was chosen, since no reading would follow and the wait below would
    // only run out.
    ASSERT_TRUE(chosenByClick);
    ASSERT_TRUE(read.wait(10000));
    EXPECT_EQ(read.takeFirst().at(0).toInt(), 1);
    // The chosen number must reach both the input field and the identification read from the
    // meter. The cast is unchecked, so item 1658 has to remain a QLineEdit.
    EXPECT_EQ(static_cast<QLineEdit*>(main->dialogItem(1658))->text(), QStringLiteral("12345678"));
    EXPECT_EQ(identificationFields(*main).at(0), QStringLiteral("12345678"));
}

}  // namespace
}  // namespace app::testing
