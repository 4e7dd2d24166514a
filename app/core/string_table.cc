/*
 * Keeps the interface texts in constant tables and builds the scan, export and meter-error
 * messages from them. Scan and export messages fetch a text by number through loadString and,
 * where it is a template, put the port number or path in place of its marker. Meter errors are
 * matched by their whole text instead. Unknown input is never an error: it gives an empty text or
 * a general one.
 */
#include "app/core/string_table.h"

namespace app {
namespace {

struct StringEntry {
    int id;
    const char16_t* text;
};

// The texts are the program's own and are shown exactly as they stand.
constexpr StringEntry kStrings[] = {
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
};

// Matching is literal, so the acute accent U+00B4 in the DIFE and VIFE texts is part of the key.
struct MeterErrorText {
    const char16_t* meter;
    const char16_t* chinese;
};

// The application errors of EN 13757-3 as the decoder writes them, with their Chinese.
constexpr MeterErrorText kMeterErrors[] = {
    {u"Unspecified error", u"未指明的错误"},
    {u"Unimplemented CI-Field", u"不支持的 CI 字段"},
    {u"Buffer too long, truncated", u"数据太长, 已被截断"},
    {u"Too many records", u"记录太多"},
    {u"Premature end of record", u"记录提前结束"},
    {u"More than 10 DIFE\u00B4s", u"DIFE 超过 10 个"},
    {u"More than 10 VIFE\u00B4s", u"VIFE 超过 10 个"},
    {u"Reserved", u"保留的错误码"},
    {u"Application busy", u"表计应用忙"},
    {u"Too many readouts", u"读取次数太多"},
};

// Replaces the first occurrence of `placeholder` in `text`; the templates hold one each.
std::u16string fillPlaceholder(std::u16string text, std::u16string_view placeholder,
                               std::u16string_view argument) {
    // The search runs before the argument goes in, so a path that itself contains "%s" is shown as
    // it is.
    std::size_t at = text.find(placeholder);
    if (at != std::u16string::npos) text.replace(at, placeholder.size(), argument);
    return text;
}

std::u16string decimalText(int number) {
    std::string digits = std::to_string(number);
    // Digits and the minus sign are ASCII, so widening each char gives valid UTF-16.
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string loadString(int id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) return entry.text;
    }
    return {};
}

std::u16string scanResultMessage(scan::ScanStatus status, int comIndex) {
    switch (status) {
        case scan::ScanStatus::PortFailed:
            // The index counts from 0 and the ports from 1: index 2 reads "打开串口3失败!".
            return fillPlaceholder(loadString(127), u"%d", decimalText(comIndex + 1));
        case scan::ScanStatus::Timeout:
            return loadString(129);
        case scan::ScanStatus::BadReply:
            return loadString(130);
        case scan::ScanStatus::FunctionCode:
            return loadString(128);
        case scan::ScanStatus::AckOnly:
            return loadString(131);
        case scan::ScanStatus::Success:
            break;
    }
    return {};
}

std::u16string exportFailedMessage(std::u16string_view path) {
    return fillPlaceholder(loadString(108), u"%s", path);
}

std::u16string meterErrorMessage(std::u16string_view meterText) {
    std::u16string chinese = u"未知错误";
    for (const MeterErrorText& entry : kMeterErrors) {
        // The table's texts all differ, so at most one entry matches and the loop needs no break.
        if (meterText == entry.meter) chinese = entry.chinese;
    }
    return u"表计返回了应用错误: " + chinese + u" (" + std::u16string(meterText) + u")";
}

}  // namespace app
