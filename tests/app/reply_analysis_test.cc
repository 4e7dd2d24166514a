// What the reply analysis window is given: the frame byte by byte, the records with their
// placement and scaled values under the list's names, and how the scan judged the reply.
#include "app/core/reply_analysis.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "meaning/frame_explanation.h"
#include "tests/mbus/frames.h"
#include "tests/meaning/record_summary.h"

namespace app {
namespace {

using mbus::test::Bytes;
using mbus::test::longFrame;
using meaning::test::kDocumentationFrame;

// 2026-03-06 14:05:09 UTC.
const auto kReceived = std::chrono::system_clock::from_time_t(1772805909);

// The summary's time is the user's local time; the tests read it in UTC.
class ReplyAnalysisTest : public ::testing::Test {
  protected:
    // Sets TZ to UTC before each test and keeps the old value for TearDown, as the variable
    // belongs to the whole process and other tests share it.
    void SetUp() override {
        // Copied into a string now, since the pointer from getenv need not stay valid once setenv
        // changes the variable.
        if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
        setenv("TZ", "UTC", 1);
        // The C library's local time conversion is sure to follow the new TZ only after tzset.
        tzset();
    }
    void TearDown() override {
        if (savedZone_) {
            setenv("TZ", savedZone_->c_str(), 1);
        } else {
            // A variable that was not set is removed again, because an empty TZ is not the same as
            // none.
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> savedZone_;
};

// The cells follow the headings that the copied rows are checked against: after the function come
// storage number, tariff and subunit, so the energy record's 0, 2, 1 means storage 0, tariff 2,
// subunit 1.
TEST_F(ReplyAnalysisTest, ReadReplyShowsItsBytesAndRecordsWithPlacementAndScaledValues) {
    const ReplyAnalysis analysis =
        analyseReply({kDocumentationFrame, scan::ScanStatus::Success, kReceived});
    EXPECT_EQ(analysis.explanation,
              meaning::explainFrame(kDocumentationFrame.data(), kDocumentationFrame.size()));
    using Cells = meaning::RecordCells;
    // Stops the test on a wrong count, since the lines below index the records.
    ASSERT_EQ(analysis.records.size(), 3u);
    EXPECT_EQ(analysis.records[0],
              (Cells{"0", "Volume", "instantaneous", "0", "0", "0", "volume", "12.565", "m³", ""}));
    EXPECT_EQ(analysis.records[1], (Cells{"1", "Volume flow", "maximum", "5", "0", "0",
                                          "volume_flow", "0.113", "m³/h", ""}));
    EXPECT_EQ(analysis.records[2],
              (Cells{"2", "Energy", "instantaneous", "0", "2", "1", "energy", "218370", "Wh", ""}));
    EXPECT_EQ(analysis.summary,
              u"2026-03-06 14:05:09 收到的应答，37 字节：已读入结果列表。共 3 条数据记录。");
}

TEST_F(ReplyAnalysisTest, RefusedAndPartialRepliesAreExplainedAndSaySo) {
    Bytes wrongChecksum = kDocumentationFrame;
    // The checksum is the last byte but one, before the stop byte; raising it by one leaves the
    // length and the data as they were.
    ++wrongChecksum[wrongChecksum.size() - 2];
    const Bytes cut(kDocumentationFrame.begin(), kDocumentationFrame.begin() + 20);
    struct Case {
        const char* what;
        Bytes bytes;
        scan::ScanStatus status;
        std::size_t records;
        std::u16string summary;
    };
    // A long frame takes nine bytes besides its data: four of header, then C, A and CI, then
    // checksum and stop. So two data bytes make the 11 in the summary and one makes 10. In these
    // cases the status settles the first sentence and the bytes settle the second, which is why a
    // Success can still have no records.
    const Case cases[] = {
        // The records of a frame that failed only its checksum still tell what the meter meant.
        {"wrong checksum", wrongChecksum, scan::ScanStatus::BadReply, 3,
         u"2026-03-06 14:05:09 收到的应答，37 字节：返回的报文不正确，未读入结果列表。"
         u"共 3 条数据记录。"},
        {"lone acknowledgement",
         {0xE5},
         scan::ScanStatus::AckOnly,
         0,
         u"2026-03-06 14:05:09 收到的应答，1 字节：E5帧错误，未读入结果列表。"
         u"记录无法读出：不是完整的长帧。"},
        {"cut short", cut, scan::ScanStatus::Timeout, 0,
         u"2026-03-06 14:05:09 收到的应答，20 字节：请求超时，未读入结果列表。"
         u"记录无法读出：不是完整的长帧。"},
        {"unknown CI", longFrame({0x01, 0x02}, 0x51), scan::ScanStatus::BadReply, 0,
         u"2026-03-06 14:05:09 收到的应答，11 字节：返回的报文不正确，未读入结果列表。"
         u"记录无法读出：unknown control information 0x51。"},
        {"application error", longFrame({0x01}, 0x70), scan::ScanStatus::Success, 0,
         u"2026-03-06 14:05:09 收到的应答，10 字节：已读入结果列表。没有数据记录。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReplyAnalysis analysis = analyseReply({c.bytes, c.status, kReceived});
        EXPECT_EQ(analysis.explanation, meaning::explainFrame(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(analysis.records.size(), c.records);
        EXPECT_EQ(analysis.summary, c.summary);
    }
}

TEST_F(ReplyAnalysisTest, CopiedRowsAreTabSeparatedUnderTheirHeadings) {
    const ReplyAnalysis analysis =
        analyseReply({kDocumentationFrame, scan::ScanStatus::Success, kReceived});
    // In the order asked for; a row past the end is passed over.
    EXPECT_EQ(recordRowsText(analysis.records, {2, 0, 7}),
              u"ID\t点名\t功能\t存储号\t费率\t子单元\t物理量\t值\t单位\t修饰\n"
              u"2\tEnergy\tinstantaneous\t0\t2\t1\tenergy\t218370\tWh\t\n"
              u"0\tVolume\tinstantaneous\t0\t0\t0\tvolume\t12.565\tm³\t\n");
    // With no rows asked for, the heading line still comes, ended by its line break.
    EXPECT_EQ(recordRowsText(analysis.records, {}),
              u"ID\t点名\t功能\t存储号\t费率\t子单元\t物理量\t值\t单位\t修饰\n");
}

}  // namespace
}  // namespace app
