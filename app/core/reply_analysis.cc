/*
 * Turns the bytes of one received reply into what the analysis window shows: a summary, a
 * byte-by-byte explanation and one row of cells per data record. The bytes are read along separate
 * paths: the frame explainer takes them as they are, the telegram parser leads to the records'
 * meaning, and the XML decoder gives the point names that go with it. The summary grows sentence
 * by sentence, and an early return leaves whatever has been filled in so far.
 */
#include "app/core/reply_analysis.h"

#include <ctime>

#include "app/core/meter_reading.h"
#include "app/core/string_table.h"
#include "mbus/decode_reply.h"
#include "meaning/frame_explanation.h"
#include "meaning/reply_meaning.h"
#include "text/ansi_text.h"

namespace app {
namespace {

// The time as the user's clock shows it, "2026-03-06 14:05:09".
std::u16string localTimeText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // Starts empty, so a time that localtime_r cannot convert gives an empty text instead of
    // undefined bytes.
    char text[32] = "";
    if (localtime_r(&seconds, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text::ansiToUtf16(text);
}

std::u16string number(std::size_t value) { return text::ansiToUtf16(std::to_string(value)); }

// How the scan judged the reply, in the words of its result message.
std::u16string verdictText(scan::ScanStatus status) {
    if (status == scan::ScanStatus::Success) return u"已读入结果列表";
    // No reply comes with a port that did not open, so no COM number is needed.
    const std::u16string message = scanResultMessage(status, 0);
    return message.empty() ? u"未读入结果列表" : message + u"，未读入结果列表";
}

}  // namespace

const std::array<std::u16string, meaning::kRecordColumns>& recordHeadings() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::array<std::u16string, meaning::kRecordColumns> headings = {
        u"ID", u"点名", u"功能", u"存储号", u"费率", u"子单元", u"物理量", u"值", u"单位", u"修饰"};
    return headings;
}

std::vector<std::string> pointNamesOfReply(const std::vector<unsigned char>& bytes) {
    std::vector<std::string> names;
    std::string xml;
    if (!mbus::decodeReplyXml(bytes.data(), static_cast<int>(bytes.size()), xml)) return names;
    MeterIdentification identification;
    PointList points;
    readMeterDocument(text::ansiToUtf16(xml), identification, points);
    for (const auto& point : points) names.push_back(text::utf16ToAnsi(point->name));
    return names;
}

ReplyAnalysis analyseReply(const ReceivedReply& reply) {
    ReplyAnalysis analysis;
    // Filled in before the checks, so it is there even when the records turn out to be unreadable.
    analysis.explanation = meaning::explainFrame(reply.bytes.data(), reply.bytes.size());
    analysis.summary = localTimeText(reply.time) + u" 收到的应答，" + number(reply.bytes.size()) +
                       u" 字节：" + verdictText(reply.status) + u"。";

    mbus::Telegram telegram{};
    const int parsed = mbus::parseTelegram(&telegram, reply.bytes.data(), reply.bytes.size());
    // A telegram that failed only its verification still carries its CI and data.
    const bool framed = (parsed == 0 || parsed == -3) &&
                        (telegram.kind == mbus::LONG || telegram.kind == mbus::CONTROL);
    // A short frame or a lone 0xE5 ends here even when it parses, because its kind is neither LONG
    // nor CONTROL.
    if (!framed) {
        analysis.summary += u"记录无法读出：不是完整的长帧。";
        return analysis;
    }
    const meaning::Reply meaning = meaning::describeReply(telegram);
    if (!meaning.decoded) {
        analysis.summary += u"记录无法读出：" + text::ansiToUtf16(meaning.problem) + u"。";
        return analysis;
    }
    const std::vector<std::string> names = pointNamesOfReply(reply.bytes);
    for (const meaning::RecordMeaning& record : meaning.records)
        analysis.records.push_back(meaning::recordCells(record, names));
    analysis.summary += analysis.records.empty()
                            ? std::u16string(u"没有数据记录。")
                            : u"共 " + number(analysis.records.size()) + u" 条数据记录。";
    return analysis;
}

std::u16string recordRowsText(const std::vector<meaning::RecordCells>& records,
                              const std::vector<std::size_t>& rows) {
    std::u16string out;
    // Serves two cell types through `convert`: headings are UTF-16 already, record cells are
    // UTF-8. The tab goes before each cell but the first, so three cells give two tabs and no
    // empty column at the end.
    auto addLine = [&out](const auto& cells, auto convert) {
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (column > 0) out += u'\t';
            out += convert(cells[column]);
        }
        out += u'\n';
    };
    addLine(recordHeadings(), [](const std::u16string& cell) { return cell; });
    for (std::size_t row : rows) {
        if (row < records.size())
            addLine(records[row], [](const std::string& cell) { return text::ansiToUtf16(cell); });
    }
    return out;
}

}  // namespace app
