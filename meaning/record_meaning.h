#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mbus/reply_data.h"
#include "meaning/data_information.h"
#include "meaning/record_value.h"

namespace meaning {

/// What one data record says, as an integrator reads it. Texts are UTF-8 (a meter's plain-text
/// unit and text values pass through as the meter sent them).
struct RecordMeaning {
    /// The number the reply's XML document gives the same record; none for a record that the
    /// document reads otherwise (after VIF 0xFC or an idle filler, which it takes for records of
    /// their own).
    std::optional<std::uint32_t> id;
    /// Where the record lies in the user data.
    mbus::RecordLayout layout;
    /// False for the special functions (DIF 0x0F, 0x1F, reserved 0x3F to 0x7F), whose DIF
    /// carries no function, storage, tariff or subunit.
    bool hasPlacement = true;
    std::string_view function;
    Placement placement;
    std::string_view quantity;
    Value value;
    std::optional<std::string> unit;
    /// The combinable VIFEs that are not applied to the value, by name, in the record's order;
    /// also "premature_end_of_record", "too_many_difes" or "too_many_vifes" where the record itself
    /// shows that fault, and "more_records_follow" for DIF 0x1F.
    std::vector<std::string_view> modifiers;
};

/// `names` (a record's modifiers, a status byte's flags) joined by ", ", as the table and the
/// frame explanation show them.
std::string joinedNames(const std::vector<std::string_view>& names);

/// How the data fields of a reply are ordered.
enum class ByteOrder { LeastSignificantFirst, MostSignificantFirst };

/// What `record` says, read from the user data it lies in (`layout` from `mbus::readDataRecord`
/// with `mbus::PlainTextVifs::Both`). `data` and `dataSize` are the telegram's user data; they
/// give the LVAR and tell a record cut by their end.
RecordMeaning describeRecord(const mbus::DataRecord& record, const mbus::RecordLayout& layout,
                             const std::uint8_t* data, std::size_t dataSize, ByteOrder order);

}  // namespace meaning
