/*
 * Converts a meter's date and time to and from minutes since 2000, text and the system clock, and
 * finds the clock's data bytes inside a reply frame. The conversions share one convention: years
 * count from 2000 and months from 0, but days from 1, so year and month are shifted wherever a
 * calendar value enters or leaves. The calendar check sits in the conversion to minutes, which the
 * text parser calls for that check alone. No state is kept between calls.
 */
#include "mbus/meter_time.h"

#include <cstring>
#include <ctime>

#include "mbus/frame_bytes.h"
#include "mbus/reply_data.h"
#include "mbus/telegram.h"
#include "mbus/write_codes.h"

namespace mbus {
namespace {

using namespace std::chrono;

constexpr int kFirstYear = 2000;
constexpr int kLastTypeFYear = 2127;
// Limits parsing only; meterTimeOfMinutes goes on to 2127, so the text of a time from 2100 on does
// not parse back.
constexpr int kLastWrittenYear = 2099;
constexpr std::size_t kDataAt = 7;  // the data of a long frame begin after 68 L L 68 C A CI
constexpr std::size_t kVariableHeader = 12;

/// The digits of `text` from `at`, `count` of them; -1 when one is not a digit.
int digitsAt(const std::string& text, std::size_t at, std::size_t count) {
    // The caller must have checked that the range lies inside the text. Signs are refused too, so
    // -1 can't be a parsed number.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string twoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

}  // namespace

bool meterTimeMinutes(const MeterTime& time, std::int64_t& minutes) {
    const year_month_day date{year{kFirstYear + time.year},
                              month{static_cast<unsigned>(time.month + 1)},
                              day{static_cast<unsigned>(time.day)}};
    // ok() knows month lengths and leap years: 2023-02-29 fails, 2024-02-29 passes.
    if (time.year < 0 || time.month < 0 || !date.ok() || time.hour < 0 || time.hour > 23 ||
        time.minute < 0 || time.minute > 59)
        return false;
    // Whole days, to which the time of day is added: 2000-01-02T01:30 gives 1440 + 90 = 1530.
    const auto since = sys_days(date) - sys_days(year{kFirstYear} / January / 1);
    minutes = duration_cast<std::chrono::minutes>(since).count() + time.hour * 60 + time.minute;
    return true;
}

MeterTime meterTimeOfMinutes(std::int64_t minutes) {
    const std::int64_t first = 0;
    // One minute before 2128 begins, that is 2127-12-31T23:59.
    const std::int64_t last =
        duration_cast<std::chrono::minutes>(sys_days(year{kLastTypeFYear + 1} / January / 1) -
                                            sys_days(year{kFirstYear} / January / 1))
            .count() -
        1;
    if (minutes < first) minutes = first;
    if (minutes > last) minutes = last;
    const sys_time<std::chrono::minutes> at =
        sys_days(year{kFirstYear} / January / 1) + std::chrono::minutes(minutes);
    const sys_days dayStart = floor<days>(at);
    const year_month_day date{dayStart};
    const auto within = duration_cast<std::chrono::minutes>(at - dayStart).count();
    MeterTime time{};
    time.year = static_cast<int>(date.year()) - kFirstYear;
    time.month = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    time.day = static_cast<int>(static_cast<unsigned>(date.day()));
    time.hour = static_cast<int>(within / 60);
    time.minute = static_cast<int>(within % 60);
    return time;
}

MeterTime localMeterTime(system_clock::time_point when) {
    const std::time_t seconds = system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    MeterTime time{};
    // tm_year counts from 1900, so 2024 arrives as 124 and is stored as 24; tm_mon already counts
    // from 0.
    time.year = local.tm_year + 1900 - kFirstYear;
    time.month = local.tm_mon;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    return time;
}

bool parseMeterTime(const std::string& text, MeterTime& time) {
    // YYYY-MM-DDTHH:MM
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
        return false;
    const int yearValue = digitsAt(text, 0, 4), monthValue = digitsAt(text, 5, 2),
              dayValue = digitsAt(text, 8, 2), hourValue = digitsAt(text, 11, 2),
              minuteValue = digitsAt(text, 14, 2);
    // The lower bounds also catch the -1 of digitsAt. Day 0, hour 24 or minute 60 pass here and
    // fail in meterTimeMinutes.
    if (yearValue < kFirstYear || yearValue > kLastWrittenYear || monthValue < 1 || dayValue < 0 ||
        hourValue < 0 || minuteValue < 0)
        return false;
    MeterTime parsed{};
    parsed.year = yearValue - kFirstYear;
    parsed.month = monthValue - 1;
    parsed.day = dayValue;
    parsed.hour = hourValue;
    parsed.minute = minuteValue;
    std::int64_t minutes = 0;
    // The minutes are discarded; `time` is assigned only once this check has passed.
    if (!meterTimeMinutes(parsed, minutes)) return false;
    time = parsed;
    return true;
}

std::string meterTimeText(const MeterTime& time) {
    return std::to_string(kFirstYear + time.year) + "-" + twoDigits(time.month + 1) + "-" +
           twoDigits(time.day) + "T" + twoDigits(time.hour) + ":" + twoDigits(time.minute);
}

std::size_t clockRecordAt(const std::uint8_t* frame, std::size_t size) {
    Telegram telegram;
    std::memset(&telegram, 0, sizeof telegram);
    if (frame == nullptr || size < kDataAt + 2 || parseTelegram(&telegram, frame, size) != 0 ||
        telegram.kind != LONG || telegram.controlInformation != frame::kCiVariableData)
        return 0;
    DataRecord record;
    std::memset(&record, 0, sizeof record);
    // Each read advances by at least one byte, so the loop ends; a manufacturer-specific record
    // takes the rest of the data and ends it at once.
    for (std::size_t at = kVariableHeader; at < telegram.dataSize;) {
        RecordLayout layout;
        const std::size_t next =
            readDataRecord(telegram, at, record, PlainTextVifs::Only7C, &layout);
        // Whole bytes are compared, so a DIF or VIF with its extension bit set does not match. The
        // end check refuses a truncated record, whose missing bytes were read as zeros.
        if (record.dif == write::kDifFourBytes && record.vif == write::kVifDateTime &&
            layout.end <= telegram.dataSize)
            return kDataAt + layout.data;
        at = next;
    }
    return 0;
}

}  // namespace mbus
