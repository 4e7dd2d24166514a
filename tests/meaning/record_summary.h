#pragma once

#include <string>
#include <vector>

#include "mbus/telegram.h"
#include "meaning/decimal.h"
#include "meaning/reply_meaning.h"
#include "tests/mbus/frames.h"

namespace meaning::test {

using mbus::test::Bytes;

/// One record in a line: "#3 instantaneous storage 1 tariff 0 subunit 0: energy 11000000 Wh",
/// a text value in quotes, no value as "null", and the modifiers in brackets; "#-" for a record
/// that the XML document reads otherwise.
inline std::string summary(const RecordMeaning& record) {
    std::string text = record.id ? "#" + std::to_string(*record.id) : "#-";
    if (record.hasPlacement) {
        text += " " + std::string(record.function) + " storage " +
                std::to_string(record.placement.storage) + " tariff " +
                std::to_string(record.placement.tariff) + " subunit " +
                std::to_string(record.placement.subunit);
    }
    text += ": " + std::string(record.quantity) + " ";
    switch (record.value.kind) {
        case Value::Kind::Number:
            text += decimalText(record.value.number);
            break;
        case Value::Kind::Text:
            text += "\"" + record.value.text + "\"";
            break;
        case Value::Kind::Null:
            text += "null";
            break;
    }
    if (record.unit) text += " " + *record.unit;
    if (!record.modifiers.empty()) {
        text += " [";
        for (std::size_t i = 0; i < record.modifiers.size(); ++i) {
            if (i > 0) text += ", ";
            text += record.modifiers[i];
        }
        text += "]";
    }
    return text;
}

/// The reply of a whole frame, parsed as the decoder parses it.
inline Reply describeFrame(const Bytes& frame) {
    mbus::Telegram telegram{};
    mbus::parseTelegram(&telegram, frame.data(), frame.size());
    return describeReply(telegram);
}

inline std::vector<std::string> summaries(const Reply& reply) {
    std::vector<std::string> lines;
    for (const RecordMeaning& record : reply.records) lines.push_back(summary(record));
    return lines;
}

/// The records of user data without a header (CI 0x78).
inline std::vector<std::string> recordSummaries(const Bytes& records) {
    return summaries(describeFrame(mbus::test::longFrame(records, 0x78)));
}

}  // namespace meaning::test
