/*
 * Checks the Chinese texts the program shows: fixed strings looked up by number, and messages for
 * scan failures, failed exports, bad meter numbers and errors a meter reports. Several tests run a
 * table of inputs through one function and compare the whole text. The meter error test instead
 * feeds the decoder's own English texts through the translation, so that the two stay in step.
 */
#include "app/core/string_table.h"

#include <gtest/gtest.h>

#include "app/core/meter_number.h"
#include "mbus/identification.h"
#include "text/ansi_text.h"

namespace app {
namespace {

TEST(StringTable, HoldsTheProgramTexts) {
    struct Case {
        int id;
        std::u16string text;
    };
    // The last four ids have no text and must give an empty string: 0, and 100, 125 and 139, each
    // just beside an id that does have one.
    const Case cases[] = {
        {101, u"关于 Duvaro(&A)..."},
        {108, u"导出'%s'文件失败，该文件被占用!"},
        {126, u"duvaro-guide.html"},
        {127, u"打开串口%d失败!"},
        {128, u"功能码错误"},
        {129, u"请求超时"},
        {130, u"返回的报文不正确"},
        {131, u"E5帧错误"},
        {132, u"ID"},
        {133, u"点名"},
        {134, u"单位"},
        {135, u"值"},
        {136, u"描述"},
        {137, u"Excel Files (*.xls)|*.xls|"},
        {138, u"Export to Excel"},
        {0, u""},
        {100, u""},
        {125, u""},
        {139, u""},
    };
    for (const Case& c : cases) EXPECT_EQ(loadString(c.id), c.text) << c.id;
}

TEST(ScanResultMessage, NamesEveryFailureAndNothingElse) {
    using scan::ScanStatus;
    struct Case {
        ScanStatus status;
        int comIndex;
        std::u16string text;
    };
    // The port index counts from zero and the message from one, so index 9 names port 10 and -1
    // gives 0. The statuses cast from 6 and -1 have no text and give an empty message, as Success
    // does.
    const Case cases[] = {
        {ScanStatus::PortFailed, 0, u"打开串口1失败!"},
        {ScanStatus::PortFailed, 9, u"打开串口10失败!"},
        {ScanStatus::PortFailed, -1, u"打开串口0失败!"},
        {ScanStatus::Success, 0, u""},
        {ScanStatus::Timeout, 0, u"请求超时"},
        {ScanStatus::BadReply, 0, u"返回的报文不正确"},
        {ScanStatus::FunctionCode, 0, u"功能码错误"},
        {ScanStatus::AckOnly, 0, u"E5帧错误"},
        {static_cast<ScanStatus>(6), 0, u""},
        {static_cast<ScanStatus>(-1), 0, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanResultMessage(c.status, c.comIndex), c.text) << static_cast<int>(c.status);
    }
}

TEST(ExportFailedMessage, QuotesThePath) {
    EXPECT_EQ(exportFailedMessage(u"/tmp/表/MBus.xls"),
              u"导出'/tmp/表/MBus.xls'文件失败，该文件被占用!");
    // A "%s" inside the path is not a placeholder any more once it is in.
    EXPECT_EQ(exportFailedMessage(u"a%sb"), u"导出'a%sb'文件失败，该文件被占用!");
}

TEST(MeterNumber, AcceptsSevenOrEightDigitsOnly) {
    struct Case {
        std::u16string number;
        bool accepted;
    };
    // The last number is eight full-width digits: the right length, but not the ASCII digits that
    // are asked for.
    const Case cases[] = {
        {u"06479587", true},   {u"1234567", true},   {u"123456", false},
        {u"123456789", false}, {u"", false},         {u"0647958a", false},
        {u" 6479587", false},  {u"0647-587", false}, {u"０６４７９５８７", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isMeterNumber(c.number), c.accepted) << c.number.size();
    }
    EXPECT_EQ(meterNumberMessage(), u"表地址必须是7位或8位数字");
}

TEST(MeterError, EveryErrorTheDecoderWritesHasItsChineseText) {
    // The texts arrive as the reading's document carries them: the decoder's UTF-8, as UTF-16.
    for (int code = 0; code < 10; ++code) {
        // The English text comes from the decoder itself, so one changed there without its
        // translation would give the unknown error text and fail here.
        const std::u16string meterText = text::ansiToUtf16(mbus::applicationErrorText(code));
        const std::u16string message = meterErrorMessage(meterText);
        EXPECT_EQ(message.find(u"未知错误"), std::u16string::npos) << code;
        EXPECT_TRUE(message.ends_with(u" (" + meterText + u")")) << code;
    }
    EXPECT_EQ(meterErrorMessage(u"Application busy"),
              u"表计返回了应用错误: 表计应用忙 (Application busy)");
    // A code with no text of its own still shows its number: the English part in brackets carries
    // 0x42.
    EXPECT_EQ(meterErrorMessage(text::ansiToUtf16(mbus::applicationErrorText(0x42))),
              u"表计返回了应用错误: 未知错误 (Unknown error (0x42))");
}

TEST(MeterNumber, SevenDigitsAreTheNumberWithoutItsLeadingZero) {
    EXPECT_EQ(selectionNumber(u"6479587"), u"06479587");
    EXPECT_EQ(selectionNumber(u"06479587"), u"06479587");
    EXPECT_EQ(selectionNumber(u"12345678"), u"12345678");
}

}  // namespace
}  // namespace app
