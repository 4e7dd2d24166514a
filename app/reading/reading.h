#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mbus/read_outcome.h"

namespace app {

/// Who a reading is from. Texts are UTF-8.
struct MeterIdentity {
    /// 16 hexadecimal characters, upper case: the identification's eight digits, then the
    /// manufacturer, version and medium bytes in wire order ("064795872D2C0804").
    std::string secondaryAddress;
    /// Always eight digits, leading zeros included ("06479587").
    std::string id;
    std::string manufacturer;  ///< three letters ("KAM")
    int version = 0;
    std::string medium;  ///< the decoder's text ("Heat: Outlet")
    std::optional<int> primaryAddress;
};

/// One data record as stored and published: the unit rule's `name` and `unit`, the value text,
/// the function text, and the record number, counted on across the telegrams of a reading.
struct RecordValue {
    int recordId = 0;
    std::string name;
    std::string value;
    std::string unit;
    std::string function;
};

/// One meter's reading in one round, failed ones included (they have no records).
struct Reading {
    MeterIdentity meter;
    std::chrono::system_clock::time_point time;
    /// Never `Stopped`: a stopped reading is not made.
    mbus::ReadOutcome outcome = mbus::ReadOutcome::NoAnswer;
    int telegramCount = 0;
    /// The telegrams as received, in the order they came, so that a reading can be decoded
    /// again (a newer program reads more of them). Kept also when they do not decode.
    std::vector<std::vector<unsigned char>> telegrams;
    /// The decoded XML document of each telegram, in the order they came.
    std::vector<std::string> xmlDocuments;
    std::vector<RecordValue> records;
};

/// The number a value text holds when it is a plain decimal number and nothing else ("12345",
/// "-3", "0.25", "1e3"); none for dates, hexadecimal bytes, "inf" or text around the number.
std::optional<double> numericValue(std::string_view text);

/// UTC as "2026-12-22T07:45:00.123Z": fixed width, so texts sort as the times do.
std::string utcTimeText(std::chrono::system_clock::time_point time);

/// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "YYYY-MM-DDTHH:MM:SS" and the same with ".mmm" and
/// a trailing "Z" (a blank may replace the "T"); all taken as UTC. False for anything else.
bool parseUtcTime(std::string_view text, std::chrono::system_clock::time_point& time);

/// The identity of a meter from its 16-character secondary address: the id is its first eight
/// characters, the manufacturer's letters, the version and the medium text come from the last
/// eight. False (and `identity` unchanged) when the text is not 16 hexadecimal characters.
bool identityFromSecondaryAddress(std::string_view secondaryAddress, MeterIdentity& identity);

}  // namespace app
