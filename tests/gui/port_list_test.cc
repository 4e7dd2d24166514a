// The port list's hints: what each COM name maps to and whether that device or gateway is there,
// as the item's tooltip and the closed list's, while the items stay the template's.
#include "app/gui/port_list.h"

#include <QComboBox>
#include <QFile>
#include <QTest>

#include "sim/tcp_meter.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/loopback.h"

namespace app::testing {
namespace {

class PortListTest : public GuiTest {};

QString hint(const QComboBox& list, int index) {
    return list.itemData(index, Qt::ToolTipRole).toString();
}

TEST_F(PortListTest, EachPortSaysWhatItMapsToAndWhetherItIsThere) {
    sim::PtyMeter& meter = startMeter();  // COM1
    sim::TcpMeter gateway;
    std::string error;
    ASSERT_TRUE(gateway.start({}, "127.0.0.1", 0, false, error)) << error;
    const std::string refusing = "tcp://127.0.0.1:" + std::to_string(test_support::freePort());
    const QString plainFile = directory.filePath("not-a-device");
    QFile(plainFile).open(QIODevice::WriteOnly);
    const std::string missing = directory.filePath("no-such-device").toStdString();
    writeProfile("[Ports]\nCOM2=" + missing + "\nCOM3=" + gateway.url() + "\nCOM4=" + refusing +
                 "\nCOM5=" + plainFile.toStdString() + "\n");

    std::unique_ptr<ScanDialog> dialog = makeDialog();
    auto* list = static_cast<PortList*>(dialog->dialogItem(1000));
    const std::string device = meter.devicePath();
    EXPECT_EQ(hint(*list, 0).toStdString(), "COM1 → " + device + ": 设备存在");
    EXPECT_EQ(hint(*list, 1).toStdString(), "COM2 → " + missing + ": 设备不存在");
    EXPECT_EQ(hint(*list, 4).toStdString(),
              "COM5 → " + plainFile.toStdString() + ": 存在, 但不是串口设备");
    // A gateway is tried only when the list opens, not at every start.
    EXPECT_EQ(hint(*list, 2).toStdString(),
              "COM3 → " + gateway.url() + ": 网关, 打开列表时检查是否有应答");
    EXPECT_EQ(list->toolTip(), hint(*list, 0)) << "the closed list tells of the port chosen";

    dialog->show();
    list->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->askingGateways(); }, 5000));
    list->hidePopup();
    EXPECT_EQ(hint(*list, 2).toStdString(), "COM3 → " + gateway.url() + ": 网关有应答");
    EXPECT_EQ(hint(*list, 3).toStdString(),
              "COM4 → " + refusing + ": 网关无应答 (Connection refused)");
    EXPECT_EQ(gateway.dataRequests(), 0) << "the try sends nothing";

    // The items are the template's; the hints beside them follow the chosen one.
    EXPECT_EQ(list->count(), 99);
    EXPECT_EQ(list->itemText(2), "COM3");
    list->setCurrentIndex(2);
    EXPECT_EQ(list->toolTip(), hint(*list, 2));
    EXPECT_EQ(list->currentText(), "COM3");
}

}  // namespace
}  // namespace app::testing
