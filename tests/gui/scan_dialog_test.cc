// The main dialog on the offscreen platform: settings from and to the profile, readings from
// the simulated meter on a real pseudo-terminal, the result messages and closing during a scan.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/core/port_names.h"
#include "app/core/profile.h"
#include "app/gui/dialog_units.h"
#include "app/gui/scan_event.h"
#include "sim/samples.h"
#include "sim/tcp_meter.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/loopback.h"
#include "tests/support/unanswered_gateway.h"

namespace app::testing {
namespace {

// Adds nothing to the fixture; it gives these tests their own suite name.
class ScanDialogTest : public GuiTest {};

// Gives an empty string when nothing is selected, which is how the tests see an index outside the
// list. The id must belong to a combo box, since the cast is unchecked.
QString comboText(ScanDialog& dialog, int id) {
    return static_cast<QComboBox*>(dialog.dialogItem(id))->currentText();
}

QString editText(ScanDialog& dialog, int id) {
    return static_cast<QLineEdit*>(dialog.dialogItem(id))->text();
}

// Counts opening tags by their beginning, so records with attributes and self-closing ones both
// count, while "</DataRecord>" does not match because of its slash. The tests compare the result
// with the number of rows.
int dataRecordCount(const std::u16string& xml) {
    int count = 0;
    for (std::size_t at = xml.find(u"<DataRecord"); at != std::u16string::npos;
         at = xml.find(u"<DataRecord", at + 1)) {
        ++count;
    }
    return count;
}

// The text of the first element `name` in `xml`, read plainly (the documents hold no entities
// in the elements asked for).
QString elementText(const std::u16string& xml, const std::u16string& name) {
    // Finds the bare tag only, without attributes. The text starts after the name and its two
    // brackets: for "Id" that is 2 + 2 = 4 characters on. It ends at the next "</", so the element
    // must hold text and no child elements.
    const std::size_t open = xml.find(u"<" + name + u">");
    if (open == std::u16string::npos) return {};
    const std::size_t start = open + name.size() + 2;
    return QString::fromStdU16String(xml.substr(start, xml.find(u"</", start) - start));
}

TEST_F(ScanDialogTest, ShowsTheStoredSettingsOrTheDefaults) {
    struct Case {
        const char* profile;
        const char* port;
        const char* baud;
        const char* parity;
        const char* deviceId;
    };
    // The profile stores zero-based list positions, not values: ComPort=9 is the tenth entry,
    // COM10, and Baud=5 is 9600. A missing key gives the default, whereas an index that reads well
    // but lies outside the list leaves the box empty.
    const Case cases[] = {
        {"", "COM1", "2400", "偶(Even)", "06479587"},
        {"[Duvaro]\nComPort=9\nBaud=5\nParity=0\nDeviceID=12345678\n", "COM10", "9600", "无(None)",
         "12345678"},
        // Indexes outside the lists select nothing.
        {"[Duvaro]\nComPort=150\nBaud=11\nParity=-1\n", "", "", "", "06479587"},
        // A hand-written number with a comma comes back whole, not as an empty list text.
        {"[Duvaro]\nDeviceID=1234,5678\n", "COM1", "2400", "偶(Even)", "1234,5678"},
        // A number that does not read as one gives its setting's default.
        {"[Duvaro]\nComPort=2\nBaud=5x\nParity=\x01\xff\n", "COM3", "2400", "偶(Even)", "06479587"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // The profile has to be in place before the dialog is made, because the checks below
        // follow its creation directly, with no further call to load the settings.
        writeProfile(c.profile);
        std::unique_ptr<ScanDialog> dialog = makeDialog();
        EXPECT_EQ(comboText(*dialog, 1000), QString::fromUtf8(c.port));
        EXPECT_EQ(comboText(*dialog, 1001), QString::fromUtf8(c.baud));
        EXPECT_EQ(comboText(*dialog, 1004), QString::fromUtf8(c.parity));
        EXPECT_EQ(editText(*dialog, 1658), QString::fromUtf8(c.deviceId));
    }
}

TEST_F(ScanDialogTest, TemplateControlsAreLaidOutInDialogUnits) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // The expected rectangles are worked out from the dialog's own font, so they follow the font
    // in use and are not tied to fixed pixel values.
    const DialogUnits units(dialogFont());
    struct Control {
        int id;
        const char* text;
        QRect rect;
    };
    // A null text means that the text is not checked. It is used for the list, which has no such
    // property; an empty text is checked and must be empty.
    const Control controls[] = {
        {1, "搜索", units.toPixels(29, 112, 50, 14)},
        {1005, "导出Excel", units.toPixels(97, 112, 50, 14)},
        {1658, "06479587", units.toPixels(64, 87, 65, 14)},
        {1659, "", units.toPixels(64, 154, 101, 14)},
        {1662, "", units.toPixels(64, 212, 101, 14)},
        {1075, nullptr, units.toPixels(177, 7, 359, 255)},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.id);
        QWidget* widget = dialog->dialogItem(control.id);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), control.rect);
        if (control.text != nullptr) {
            // Reading the text as a Qt property works for buttons and edit fields alike, so no
            // cast by control type is needed.
            EXPECT_EQ(widget->property("text").toString(), QString::fromUtf8(control.text));
        }
    }
    // A window of fixed size without a maximise box, as the template has.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(static_cast<QPushButton*>(dialog->dialogItem(1))->isDefault());
    // The entries run from COM1 to COM99, which puts COM99 at index 98. The port number is the
    // index plus one, and the messages elsewhere count on that.
    EXPECT_EQ(static_cast<QComboBox*>(dialog->dialogItem(1000))->count(), 99);
    EXPECT_EQ(static_cast<QComboBox*>(dialog->dialogItem(1000))->itemText(98), "COM99");
    EXPECT_EQ(static_cast<QComboBox*>(dialog->dialogItem(1001))->count(), 11);
    EXPECT_TRUE(static_cast<QLineEdit*>(dialog->dialogItem(1660))->isReadOnly());
    EXPECT_FALSE(static_cast<QLineEdit*>(dialog->dialogItem(1658))->isReadOnly());
    EXPECT_TRUE(dialog->windowTitle().startsWith(QStringLiteral("Duvaro(欧洲规范)")));
    EXPECT_FALSE(dialog->windowIcon().isNull());
    // The pattern has the shape of the standard `__DATE__` macro, which pads a day below 10 with a
    // space; hence the space in the class before the digit.
    EXPECT_TRUE(dialog->dialogItem(1002)->property("text").toString().contains(
        QRegularExpression(QStringLiteral(R"(^Build: [A-Z][a-z]{2} [ 1-3]\d \d{4}\(Unicode\)$)"))));
}

TEST_F(ScanDialogTest, SearchShowsTheReadingAndStoresTheSettings) {
    sim::MeterConfig at9600;
    at9600.baudRate = 9600;
    startMeter(at9600);
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // The list must name the meter's speed. The meter was set to 9600 above, while the dialog
    // starts at 2400.
    static_cast<QComboBox*>(dialog->dialogItem(1001))->setCurrentIndex(5);  // 9600

    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    EXPECT_TRUE(messages.empty());
    const QStringList fields = identificationFields(*dialog);
    // The number shown is compared with the raw XML and not with a constant, so this checks the
    // way from the document to the field.
    EXPECT_EQ(fields[0], elementText(dialog->xmlText(), u"Id"));
    for (const QString& field : fields) EXPECT_FALSE(field.isEmpty());
    // Counted in the text itself, independently of the dialog's own parsing. It must be above
    // zero, or the comparison with the rows would hold for an empty reading.
    const int records = dataRecordCount(dialog->xmlText());
    EXPECT_GT(records, 0);
    EXPECT_EQ(static_cast<int>(shownRows(*dialog).size()), records);
    EXPECT_EQ(shownRows(*dialog).front()[0], "0");

    // The settings are written as list positions: COM1 is 0, 9600 is 5 and even parity is 2. Only
    // the meter number is stored as its text.
    EXPECT_EQ(profileValue("Duvaro/ComPort"), "0");
    EXPECT_EQ(profileValue("Duvaro/Baud"), "5");
    EXPECT_EQ(profileValue("Duvaro/Parity"), "2");
    EXPECT_EQ(profileValue("Duvaro/DeviceID"), "06479587");
    // The command line reads the same file through the same module; "Paths" is never created.
    EXPECT_EQ(readProfileString("Duvaro", "Baud", ""), "5");
    EXPECT_EQ(readProfileString("Duvaro", "DeviceID", ""), "06479587");
    EXPECT_FALSE(QSettings(profilePath(), QSettings::IniFormat).childGroups().contains("Paths"));
}

TEST_F(ScanDialogTest, SearchKeepsEveryOtherLineOfTheProfile) {
    startMeter();
    // Holds what a plain rewrite could lose: a comment, an unknown key, spaces around a value,
    // other sections and a line without a key. ComPort and Parity are absent and have to be added.
    const std::string before =
        "; edited by hand\n[Duvaro]\nBaud = 3 \nDeviceID=06479587\nColour=blue\n\n"
        "[Paths]\nOpen File=/home/u/exports\n[Ports]\nCOM1=/dev/ttyUSB0\n=@String(x)\n";
    writeProfile(before);
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    QFile file(profilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Existing keys stay on their lines; "Baud = 3 " keeps the spaces around its sign and loses
    // just the trailing one. The two missing keys go to the end of their section, before the blank
    // line, and not to the end of the file.
    EXPECT_EQ(file.readAll().toStdString(),
              "; edited by hand\n[Duvaro]\nBaud = 3\nDeviceID=06479587\nColour=blue\n"
              "ComPort=0\nParity=2\n\n[Paths]\nOpen File=/home/u/exports\n[Ports]\n"
              "COM1=/dev/ttyUSB0\n=@String(x)\n");
}

TEST_F(ScanDialogTest, SecondReadingReplacesEveryRow) {
    struct Reading {
        const char* sample;
        const char* number;
    };
    // One dialog serves both readings. A new one for each would start with an empty list and could
    // not show rows left over.
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    std::size_t firstCount = 0;
    for (const Reading& reading : {Reading{"heat", "06479587"}, Reading{"water", "12345678"}}) {
        SCOPED_TRACE(reading.sample);
        sim::MeterConfig config;
        config.sample = reading.sample;
        startMeter(config);
        static_cast<QLineEdit*>(dialog->dialogItem(1658))->setText(reading.number);
        ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
        // Compared as numbers, so a leading zero does not matter: "06479587" and "6479587" are
        // both 6479587.
        EXPECT_EQ(identificationFields(*dialog)[0].toInt(), QString(reading.number).toInt());
        EXPECT_EQ(static_cast<int>(shownRows(*dialog).size()), dataRecordCount(dialog->xmlText()));
        EXPECT_EQ(shownRows(*dialog).size(), dialog->points().size());
        // Zero marks the first pass, which notes its count for the second to compare with.
        if (firstCount == 0) {
            firstCount = dialog->points().size();
        } else {
            EXPECT_NE(dialog->points().size(), firstCount);  // so no old row can hide
        }
    }
}

TEST_F(ScanDialogTest, FailedScansKeepThePreviousResultsAndSayWhy) {
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // A good reading comes first, to give the failures below something to keep. Its rows and
    // fields are the reference for every case.
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    const std::vector<QStringList> rows = shownRows(*dialog);
    const QStringList fields = identificationFields(*dialog);

    struct Case {
        const char* name;
        sim::FaultMode fault;
        scan::ScanStatus status;
        const char* message;
    };
    // Each fault ends in one status and one message; a wrong acknowledgement and a bad checksum
    // share both. The last case uses a meter without fault, so its failure comes from the port
    // alone.
    const Case cases[] = {
        {"silent meter", sim::FaultMode::Silence, scan::ScanStatus::Timeout, "请求超时"},
        {"wrong acknowledgement", sim::FaultMode::WrongAck, scan::ScanStatus::BadReply,
         "返回的报文不正确"},
        {"bad checksum", sim::FaultMode::BadChecksum, scan::ScanStatus::BadReply,
         "返回的报文不正确"},
        {"missing port", sim::FaultMode::None, scan::ScanStatus::PortFailed, "打开串口1失败!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MeterConfig config;
        config.fault = c.fault;
        startMeter(config);
        // Done after `startMeter`, so that COM1 points to the missing file when the search begins.
        if (c.status == scan::ScanStatus::PortFailed)
            overridePortDevice("COM1", directory.filePath("no-such-port").toStdString());
        // Each case expects exactly one message, so those of the case before must go first.
        messages.clear();
        EXPECT_EQ(search(*dialog), c.status);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "Duvaro");
        EXPECT_EQ(messages[0].second, QString::fromUtf8(c.message));
        EXPECT_EQ(shownRows(*dialog), rows);
        EXPECT_EQ(identificationFields(*dialog), fields);
        EXPECT_EQ(profileValue("Duvaro/DeviceID"), "06479587");
    }
}

TEST_F(ScanDialogTest, MeterThatAnswersWithAnApplicationErrorSaysSo) {
    // Once the list went empty and the fields kept the last meter without a word, so the
    // refusal looked like a meter without records.
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    const QStringList fields = identificationFields(*dialog);

    sim::MeterConfig config;
    config.sample = "error";  // the meter 31415926, "Application busy"
    startMeter(config);
    static_cast<QLineEdit*>(dialog->dialogItem(1658))->setText("31415926");
    // The scan itself succeeds, because the refusal arrives as a proper reply. The dialog
    // therefore has to find the error in the document, not in the status.
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Duvaro");
    EXPECT_EQ(messages[0].second,
              QStringLiteral("表计返回了应用错误: 表计应用忙 (Application busy)"));
    // Unlike a failed scan, this reading replaces the rows, here with none. The fields still name
    // the previous meter, which is why the message is needed.
    EXPECT_TRUE(shownRows(*dialog).empty());
    EXPECT_EQ(identificationFields(*dialog), fields);
}

TEST_F(ScanDialogTest, EachResultShowsItsMessage) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    static_cast<QComboBox*>(dialog->dialogItem(1000))->setCurrentIndex(11);
    dialog->OnOK();  // takes COM12 as the scan's port; that port does not open here
    QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
    // The real scan must be over before results are posted by hand, or its own message could fall
    // into one of the cases.
    ASSERT_TRUE(done.wait(5000));
    struct Case {
        int status;
        const char* message;  // null: no message box
    };
    // The first message shows the port of the last search: index 11 is COM12, hence 12. Success, 6
    // and -1 must show nothing, so a status the table has no text for passes silently.
    const Case cases[] = {
        {0, "打开串口12失败!"}, {1, nullptr},    {2, "请求超时"}, {3, "返回的报文不正确"},
        {4, "功能码错误"},      {5, "E5帧错误"}, {6, nullptr},    {-1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        messages.clear();
        scan::ScanResult result;
        result.status = static_cast<scan::ScanStatus>(c.status);
        // Takes the place of a worker. `postEvent` takes ownership of the event, so it must come
        // from the heap and must not be deleted here.
        QCoreApplication::postEvent(dialog.get(), new ScanEvent(scan::SCAN_DONE, result));
        QCoreApplication::sendPostedEvents(dialog.get());
        if (c.message == nullptr) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].second, QString::fromUtf8(c.message));
        }
    }
}

TEST_F(ScanDialogTest, ProfileMapsComNamesToDevices) {
    sim::PtyMeter& meter = startMeter();
    // Empties the override for COM1, so that the device path can reach the dialog through the
    // [Ports] section alone.
    overridePortDevice("COM1", "");
    // ComPort=2 selects the third entry, COM3, and [Ports] then names the device behind it. The
    // profile is written before the dialog is made.
    writeProfile("[Duvaro]\nComPort=2\n[Ports]\nCOM3=" + meter.devicePath() + "\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    EXPECT_EQ(search(*dialog), scan::ScanStatus::Success);
    EXPECT_EQ(dialog->lastRequest().lineAddress, meter.devicePath());
    EXPECT_FALSE(dialog->points().empty());
}

TEST_F(ScanDialogTest, ComPortMappedToAGatewayReadsOverTcp) {
    sim::TcpMeter gateway;
    std::string error;
    // Port 0 lets the system pick a free one, so `url()` can be asked for only after the start.
    ASSERT_TRUE(gateway.start({}, "127.0.0.1", 0, false, error)) << error;
    writeProfile("[Duvaro]\nComPort=2\n[Ports]\nCOM3=" + gateway.url() + "\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    EXPECT_EQ(search(*dialog), scan::ScanStatus::Success);
    EXPECT_EQ(dialog->lastRequest().lineAddress, gateway.url());
    EXPECT_FALSE(dialog->points().empty());
    EXPECT_TRUE(messages.empty());
    // A gateway is read with a single data request, the same as a meter that answers at the first
    // try.
    EXPECT_EQ(gateway.dataRequests(), 1);
}

TEST_F(ScanDialogTest, CauseLinesNameThePortAsTheUserKnowsItInChinese) {
    // Nothing listens at the gateway's port; COM12 maps to a device that is not there.
    const int refusing = test_support::freePort();
    // COM3 leads to a local port where the connection is refused at once, so the cause is known
    // without waiting for a time-out.
    writeProfile("[Duvaro]\nComPort=2\n[Ports]\nCOM3=tcp://127.0.0.1:" + std::to_string(refusing) +
                 "\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    EXPECT_EQ(search(*dialog), scan::ScanStatus::PortFailed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, QStringLiteral("打开串口3失败!"));
    const QString gateway = QStringLiteral("tcp://127.0.0.1:%1").arg(refusing);
    // The text names the address twice, and one `arg` call fills both places, because it replaces
    // every occurrence of the lowest marker.
    EXPECT_EQ(lastInformativeText,
              QStringLiteral("COM3 → %1: 网关拒绝连接, 该端口上没有服务在等待 (cannot connect to "
                             "%1: Connection refused)")
                  .arg(gateway));

    // COM12 has no line in [Ports], so the built-in name applies: the number less one,
    // /dev/ttyS11.
    static_cast<QComboBox*>(dialog->dialogItem(1000))->setCurrentIndex(11);
    messages.clear();
    EXPECT_EQ(search(*dialog), scan::ScanStatus::PortFailed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, QStringLiteral("打开串口12失败!"));
    // Only the beginning is compared; what follows the parenthesis is left open and printed if the
    // check fails.
    EXPECT_TRUE(
        lastInformativeText.startsWith(QStringLiteral("COM12 → /dev/ttyS11: 没有这个设备 (")))
        << lastInformativeText.toStdString();
}

// Index 150 selects nothing, so the list stands at -1. The port number is the index plus one,
// which gives COM0; no line address results, and -1 is what goes back to the profile.
TEST_F(ScanDialogTest, PortOutsideTheListOpensComZero) {
    writeProfile("[Duvaro]\nComPort=150\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    EXPECT_EQ(search(*dialog), scan::ScanStatus::PortFailed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, QStringLiteral("打开串口0失败!"));
    EXPECT_EQ(lastInformativeText, QStringLiteral("没有名为 COM0 的串口"));
    EXPECT_EQ(dialog->lastRequest().lineAddress, "");
    EXPECT_EQ(profileValue("Duvaro/ComPort"), "-1");
}

TEST_F(ScanDialogTest, BaudIndexOutsideTheListKeepsThePreviousRate) {
    writeProfile("[Duvaro]\nBaud=40\nComPort=150\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // The status is ignored. ComPort=150 keeps any port from opening, so no meter is needed, and
    // the request can still be examined afterwards.
    search(*dialog);
    EXPECT_EQ(dialog->lastRequest().settings.baudRate, 2400);
}

TEST_F(ScanDialogTest, SevenDigitNumberSelectsTheMeterWithTheLeadingZero) {
    startMeter();  // the meter 06479587
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    static_cast<QLineEdit*>(dialog->dialogItem(1658))->setText(QStringLiteral("6479587"));
    ASSERT_EQ(search(*dialog), scan::ScanStatus::Success);
    // The zero is added for the request alone: seven digits become eight here, while the profile
    // keeps the seven that were typed.
    EXPECT_EQ(dialog->lastRequest().meterId, u"06479587");
    EXPECT_EQ(profileValue("Duvaro/DeviceID"), "6479587");  // kept as typed
}

TEST_F(ScanDialogTest, NumberThatSelectsNoMeterIsRefusedBeforeAnyScan) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    dialog->show();  // Enter goes to the default button only when it is on screen
    // No digits, six digits and nine digits: the values around the permitted lengths of seven and
    // eight.
    for (const char* number : {"", "123456", "123456789"}) {
        SCOPED_TRACE(number);
        messages.clear();
        static_cast<QLineEdit*>(dialog->dialogItem(1658))->setText(number);
        QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
        QTest::keyClick(dialog.get(), Qt::Key_Return);  // Enter is Search
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].second, QStringLiteral("表地址必须是7位或8位数字"));
        // The wait has to run out. A signal within these 300 ms would mean that a scan had been
        // started in spite of the refusal.
        EXPECT_FALSE(done.wait(300));
        // The number is checked before the settings are stored, so a refused search leaves no
        // profile behind, not even one with the valid port and speed.
        EXPECT_FALSE(QFile::exists(profilePath()));
    }
}

TEST_F(ScanDialogTest, ListsReturnToTheRunningScansValuesWhenTheReadingArrives) {
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    auto* baud = static_cast<QComboBox*>(dialog->dialogItem(1001));
    dialog->OnOK();
    baud->setCurrentIndex(7);  // changed while the scan runs
    // Creating the spy after the start is early enough: the result reaches the dialog as a posted
    // event, and the event loop does not run before `wait`.
    QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
    ASSERT_TRUE(done.wait(8000));
    EXPECT_EQ(done.front().front().value<scan::ScanStatus>(), scan::ScanStatus::Success);
    // The list shows the speed the reading was made with, not the one picked meanwhile, so the
    // settings on screen match the rows beside them.
    EXPECT_EQ(baud->currentText(), "2400");
}

TEST_F(ScanDialogTest, RefusedSearchDuringAScanKeepsThatScansValues) {
    startMeter();
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    auto* baud = static_cast<QComboBox*>(dialog->dialogItem(1001));
    auto* number = static_cast<QLineEdit*>(dialog->dialogItem(1658));
    QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
    dialog->OnOK();
    baud->setCurrentIndex(7);
    // Two digits are refused by the length rule. Speed and number both differ now from what the
    // running scan uses.
    number->setText("12");
    dialog->OnOK();  // refused: the first scan goes on
    // The refusal's message is there before the scan has ended, since the number is checked inside
    // `OnOK` itself.
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_TRUE(done.wait(8000));
    EXPECT_EQ(done.front().front().value<scan::ScanStatus>(), scan::ScanStatus::Success);
    // The values come from the search that was accepted. Had the refused one overwritten them,
    // index 7 and "12" would be shown beside the first scan's reading.
    EXPECT_EQ(baud->currentText(), "2400");
    EXPECT_EQ(number->text(), "06479587");
}

TEST_F(ScanDialogTest, ClosingDuringAScanReturnsQuickly) {
    sim::MeterConfig config;
    config.fault = sim::FaultMode::Silence;
    startMeter(config);
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
    // `exec` blocks, so both steps are scheduled beforehand. The search starts as soon as the loop
    // runs, and Escape follows 200 ms later, while the silent meter is still being waited for.
    QTimer::singleShot(0, dialog.get(), &ScanDialog::OnOK);
    QTimer::singleShot(200, dialog.get(), [&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); });
    dialog->exec();
    // Started after `exec` has returned, so it measures the destruction of the dialog alone, where
    // a running worker would hold things up.
    QElapsedTimer timer;
    timer.start();
    dialog.reset();
    EXPECT_LT(timer.elapsed(), 1000);
    // Gives a late result the chance to arrive. The spy may outlive the dialog, and its count must
    // still be zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScanDialogTest, ClosingWhileAGatewayConnectsEndsAtOnce) {
    // The connect sees no stop; the program's end must not wait for its time-out (3 s).
    test_support::UnansweredGateway gateway;
    // Port 0 would mean that the gateway could not be set up, and the test would then measure
    // something else.
    ASSERT_NE(gateway.port(), 0);
    writeProfile("[Duvaro]\nComPort=2\n[Ports]\nCOM3=tcp://127.0.0.1:" +
                 std::to_string(gateway.port()) + "\n");
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
    dialog->OnOK();
    // Gives the worker time to get into its connect, so that the dialog is destroyed in the middle
    // of it.
    QTest::qWait(100);
    QElapsedTimer timer;
    timer.start();
    dialog.reset();
    EXPECT_LT(timer.elapsed(), 1000);
    QTest::qWait(3500);  // the connect has given up meanwhile; nothing of it arrives
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScanDialogTest, SearchAgainWhileASlowMeterAnswersLetsTheOldReplyPass) {
    // The meter sends its reply in bursts 500 ms apart; Search is pressed again after the
    // second burst. The new scan once took the rest of that reply for its own answer and said
    // "返回的报文不正确".
    sim::MeterConfig config;
    config.fault = sim::FaultMode::Bursts;
    // Kept as a reference, because the number of requests the meter has seen decides when to press
    // Search again and is checked at the end.
    sim::PtyMeter& meter = startMeter(config);
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
    dialog->OnOK();
    // Waits for the meter to receive the request, not for a fixed time, so the pause below is
    // counted from the start of the reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter.dataRequests() == 1; }, 5000));
    // Longer than one gap of 500 ms and shorter than two, so the second search falls between two
    // bursts with part of the reply still to come.
    QTest::qWait(700);
    dialog->OnOK();
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(done.front().front().value<scan::ScanStatus>(), scan::ScanStatus::Success);
    EXPECT_EQ(done.count(), 1) << "the stopped scan reports nothing";
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(dialog->points().empty());
    // One request for each search. A third would mean that the new scan had taken leftover bytes
    // for a bad answer and asked again.
    EXPECT_EQ(meter.dataRequests(), 2);
}

TEST_F(ScanDialogTest, SearchDuringAScanStopsItAndStartsAnew) {
    sim::MeterConfig config;
    config.fault = sim::FaultMode::Silence;
    startMeter(config);
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    QSignalSpy done(dialog.get(), &ScanDialog::scanDone);
    dialog->OnOK();
    // Replaces the silent meter while the first scan is still waiting, so the second search is the
    // one that can succeed.
    startMeter();  // the meter answers from now on
    QElapsedTimer timer;
    timer.start();
    dialog->OnOK();
    // Stopping the first scan happens inside this call and blocks the dialog, so its length is
    // limited here. The reading itself is waited for below.
    EXPECT_LT(timer.elapsed(), 2200);
    ASSERT_TRUE(done.wait(8000));
    // The first worker may have seen its line hang up (its meter went) and posted that before
    // it was stopped; the new scan's result comes after it.
    if (done.back().front().value<scan::ScanStatus>() != scan::ScanStatus::Success) {
        ASSERT_TRUE(done.wait(8000));
    }
    // Looks at the last result, since an earlier one may belong to the first scan. Two is
    // therefore the most that may arrive.
    EXPECT_EQ(done.back().front().value<scan::ScanStatus>(), scan::ScanStatus::Success);
    EXPECT_LE(done.count(), 2);
    EXPECT_FALSE(dialog->points().empty());
}

TEST_F(ScanDialogTest, AboutCommandShowsTheAboutBox) {
    std::unique_ptr<ScanDialog> dialog = makeDialog();
    // The context menu: the about command, then the bus search and the reply analysis.
    ASSERT_EQ(dialog->actions().size(), 3);
    EXPECT_EQ(dialog->actions()[1]->text(), QStringLiteral("总线搜索..."));
    QAction* about = dialog->actions().front();
    EXPECT_EQ(about->text(), QStringLiteral("关于 Duvaro(&A)..."));
    EXPECT_EQ(about->shortcut(), QKeySequence(QKeySequence::HelpContents));
    EXPECT_EQ(dialog->contextMenuPolicy(), Qt::ActionsContextMenu);

    // The low four bits of a command are ignored; other commands show nothing.
    for (int command : {16, 17, 32}) {
        SCOPED_TRACE(command);
        QString shownTitle;
        QTimer closer;  // local, so that it cannot fire into a later test
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            // Runs inside the box's own event loop, notes the title and closes the box; otherwise
            // the call that opened it would not return.
            if (QWidget* box = QApplication::activeModalWidget()) {
                shownTitle = box->windowTitle();
                box->close();
            }
        });
        // With a delay of zero it fires as soon as an event loop runs. For 32 no box opens and no
        // loop starts, so the title stays empty and the timer ends with this pass.
        closer.start(0);
        // 16 goes through the menu action, the others straight to the handler, so both ways to the
        // box are covered.
        if (command == 16) {
            about->trigger();
        } else {
            dialog->OnSysCommand(command);
        }
        // Clearing the low four bits turns 17 into 16, so it opens the box as well; 32 stays 32
        // and opens none.
        EXPECT_EQ(shownTitle, command == 32 ? QString() : QStringLiteral("关于 Duvaro"));
    }
}

}  // namespace
}  // namespace app::testing
