// The writes of the bus search dialog's right-click menu on the offscreen platform, against
// simulated meters on a real pseudo-terminal: what the menu offers, the question that shows
// the frames, the write on its worker, the result and the row that shows it at once.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <mutex>

#include "app/gui/bus_search_dialog.h"
#include "mbus/meter_time.h"
#include "tests/gui/gui_test_support.h"

namespace app::testing {
namespace {

// Runs writes from the bus search dialog's menu and compares both ends of each one: what the
// dialog asked, showed and listed, and what the simulated meters logged. startBus comes first,
// because searched hands the simulator's device path to the dialog; writeFromMenu then works on
// the rows which that search found. The vectors shown and asked collect the dialog's texts, while
// writes_ collects the meters' log lines. Both the simulator and the dialog's settings start from
// this one rate, so a write that changes the rate shows up as a different number in the row.
constexpr int kFast = 38400;

class MeterWriteTest : public GuiTest {
  protected:
    /// The meters of `descriptions` at `kFast`, their writes logged.
    sim::PtyMeter& startBus(const std::vector<std::string>& descriptions,
                            sim::FaultMode fault = sim::FaultMode::None) {
        sim::MeterConfig config;
        config.baudRate = kFast;
        config.fault = fault;
        // The lock lets the meter log from a thread other than the one that runs the test and
        // reads the lines.
        config.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            writes_.push_back(line);
        };
        std::string error;
        // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
        return startMeter(config);
    }
    // Returns a copy made under the lock, so callers can count and index the lines while the meter
    // may still be logging.
    std::vector<std::string> writes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    /// A dialog that searched the bus by `primary` scan or secondary search, its messages
    /// and questions recorded, every question answered with `agree`.
    std::unique_ptr<BusSearchDialog> searched(const sim::PtyMeter& meter, bool primary) {
        auto dialog =
            std::make_unique<BusSearchDialog>(BusSearchSettings{meter.devicePath(), kFast, 2});
        dialog->setMessageBox([this](const QString&, const QString& text, const QString& cause) {
            shown.push_back(text + " | " + cause);
        });
        // Reads agree each time a question comes up, so a test can change the answer after the
        // dialog has been made.
        dialog->setQuestion([this](const QString&, const QString& text, const QString& frames) {
            asked.push_back(text + " | " + frames);
            return agree;
        });
        dialog->show();
        dialog->primaryChoice()->setChecked(primary);
        // The spy must exist before the click. Its wait() succeeds only for a signal emitted while
        // it waits, so the search has to finish from the event loop and not within click().
        QSignalSpy finished(dialog.get(), &BusSearchDialog::searchFinished);
        dialog->startButton()->click();
        EXPECT_TRUE(finished.wait(60000));
        return dialog;
    }
    /// Triggers the menu entry `text` of `row` and waits for the write's end.
    bool writeFromMenu(BusSearchDialog& dialog, int row, const QString& text) {
        std::unique_ptr<QMenu> menu = dialog.meterMenu(row);
        if (!menu) return false;
        QSignalSpy finished(&dialog, &BusSearchDialog::writeFinished);
        // An entry is found by its exact text, the three dots included; with no match nothing is
        // triggered and the writing() check below returns false.
        for (QAction* action : menu->actions())
            if (action->text() == text) action->trigger();
        // The question is answered within trigger(), so a declined write is already known here.
        // Returning now avoids waiting a minute for a signal that would not come.
        if (!dialog.writing()) return false;
        EXPECT_FALSE(dialog.startButton()->isEnabled()) << "the write holds the port";
        EXPECT_FALSE(dialog.meterMenu(row)) << "one write at a time";
        return finished.wait(60000);
    }
    // Needs an item in each cell of the row, since item() gives null for a cell that was never
    // set.
    static QStringList rowTexts(const QTableWidget& list, int row) {
        QStringList texts;
        for (int column = 0; column < list.columnCount(); ++column)
            texts << list.item(row, column)->text();
        return texts;
    }

    // Each entry is the text joined with its cause or its frames by " | "; the caption is dropped.
    // GoogleTest makes a new fixture for each test, so both start empty and their sizes count that
    // test's boxes alone.
    std::vector<QString> shown, asked;
    bool agree = true;

  private:
    std::mutex mutex_;
    std::vector<std::string> writes_;
};

TEST_F(MeterWriteTest, TheMenuOffersTheFourWritesForAMeterOnly) {
    // The first two meters are given no primary address and collide at the same one, so the scan
    // lists three meters as two rows: the collision in row 0 and the meter at 5 in row 1.
    const sim::PtyMeter& meter = startBus({"heat:11111111", "water:22222222", "heat:12345678:5"});
    auto dialog = searched(meter, true);
    ASSERT_EQ(dialog->meterList()->rowCount(), 2);
    EXPECT_FALSE(dialog->meterMenu(0)) << "a collision is no single meter";
    std::unique_ptr<QMenu> menu = dialog->meterMenu(1);
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("设置主地址..."), QStringLiteral("设置波特率..."),
                                  QStringLiteral("校时"), QStringLiteral("复位")}));
    EXPECT_FALSE(dialog->meterMenu(2)) << "no row";
}

TEST_F(MeterWriteTest, AWriteIsAskedShownRunOnItsWorkerAndListedAtOnce) {
    const sim::PtyMeter& meter = startBus({"heat:12345678:5", "water:22222222:7"});
    auto dialog = searched(meter, false);
    ASSERT_EQ(dialog->meterList()->rowCount(), 2);
    // Starts as a kind the menu entry does not ask for, so the check below passes only if the
    // question was really called.
    bus::WriteKind askedKind = bus::WriteKind::Raw;
    bus::MeterWrite value = bus::MeterWrite::primaryAddressOf(9);
    // Captures value by reference: assigning it anew before each menu entry decides what the next
    // write carries.
    dialog->setWriteValueQuestion(
        [&](bus::WriteKind kind, const FoundMeterRow& row, bus::MeterWrite& write) {
            askedKind = kind;
            EXPECT_EQ(row.number, "12345678");
            write = value;
            return true;
        });
    ASSERT_TRUE(writeFromMenu(*dialog, 0, QStringLiteral("设置主地址...")));
    EXPECT_EQ(askedKind, bus::WriteKind::PrimaryAddress);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(
        asked[0].startsWith(QStringLiteral("向表 12345678 设置主地址 9? 将发送以下报文: | "
                                           "read the meter: selection of "
                                           "123456782D2C0804: ")))
        << asked[0].toStdString();
    // The row came from a secondary search, so the write goes to 253, the address of the selected
    // meter. The frame's length 06 counts 73 FD 51 01 7A 09, and the checksum is the low byte of
    // their sum: hex 245 gives 45.
    EXPECT_TRUE(asked[0].contains(
        QStringLiteral("write: SND_UD to 253 (FCB 1), CI 51: 01 7A 09: 68 06 06 68 73 FD 51 01 7A "
                       "09 45 16\n")))
        << asked[0].toStdString();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              QStringLiteral("写入并已验证 | 123456782D2C0804 answers at primary address 9 now"));
    // No search ran since the write, so the 9 in place of 5 comes from the write's own result; the
    // other cells must stay as found.
    EXPECT_EQ(rowTexts(*dialog->meterList(), 0), (QStringList{"123456782D2C0804", "12345678", "KAM",
                                                              "8", "Heat: Outlet", "9", "38400"}));

    value = bus::MeterWrite::baudRateOf(9600);
    ASSERT_TRUE(writeFromMenu(*dialog, 0, QStringLiteral("设置波特率...")));
    EXPECT_EQ(shown.back(), QStringLiteral("写入并已验证 | the meter answers at 9600 baud now"));
    EXPECT_EQ(rowTexts(*dialog->meterList(), 0).back(), "9600") << "the rate shows at once";

    // The meter is read at its own rate from now on: the clock goes at 9600.
    mbus::MeterTime time{};
    // The expected text stops at "05:0", which accepts minutes 00 to 09. A clock set to 05:06 may
    // thus move on to 05:07 before it is read back without failing the test.
    ASSERT_TRUE(mbus::parseMeterTime("2030-03-04T05:06", time));
    value = bus::MeterWrite::clockOf(time);
    ASSERT_TRUE(writeFromMenu(*dialog, 0, QStringLiteral("校时")));
    EXPECT_TRUE(shown.back().startsWith(
        QStringLiteral("写入并已验证 | the meter's clock shows 2030-03-04T05:0")))
        << shown.back().toStdString();
    value = bus::MeterWrite::reset();
    ASSERT_TRUE(writeFromMenu(*dialog, 0, QStringLiteral("复位")));
    EXPECT_EQ(shown.back(), QStringLiteral("写入并已验证 | the meter answers after its reset"));
    // Address, rate, clock and reset leave one log line each, so none of them was repeated.
    EXPECT_EQ(writes().size(), 4u);
    EXPECT_TRUE(dialog->startButton()->isEnabled());
}

TEST_F(MeterWriteTest, ADeclinedWriteSendsNothingAndAFailedOneLeavesTheRow) {
    const sim::PtyMeter& meter = startBus({"heat:12345678:5"}, sim::FaultMode::ReadOnly);
    auto dialog = searched(meter, true);
    ASSERT_EQ(dialog->meterList()->rowCount(), 1);
    const QStringList before = rowTexts(*dialog->meterList(), 0);
    dialog->setWriteValueQuestion([](bus::WriteKind, const FoundMeterRow&, bus::MeterWrite& write) {
        write = bus::MeterWrite::primaryAddressOf(6);
        return true;
    });
    agree = false;
    std::unique_ptr<QMenu> menu = dialog->meterMenu(0);
    ASSERT_TRUE(menu);
    // Triggered directly, because writeFromMenu is meant for writes that start. Entry 0 is the
    // primary address, as the menu test pins the order.
    menu->actions()[0]->trigger();
    EXPECT_FALSE(dialog->writing());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(shown.empty());

    agree = true;
    ASSERT_TRUE(writeFromMenu(*dialog, 0, QStringLiteral("设置主地址...")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              QStringLiteral("表未应答写入 | no acknowledgement of the write (primary address 6)"));
    EXPECT_EQ(rowTexts(*dialog->meterList(), 0), before);
    // The declined attempt came first, so a frame sent for it would add to the count and shift
    // log[0].
    const std::vector<std::string> log = writes();
    ASSERT_EQ(log.size(), 3u) << "the write and its two repetitions; none declined";
    EXPECT_EQ(log[0],
              "123456782D2C0804: CI 51 01 7A 06: not acknowledged: the meter takes no writes");
}

}  // namespace
}  // namespace app::testing
