#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mbus/hex_bytes.h"
#include "mbus/telegram.h"
#include "meaning/decimal.h"
#include "meaning/reply_meaning.h"
#include "tests/mbus/frames.h"

namespace meaning::test {

using mbus::test::Bytes;

/// Frame bytes written as hexadecimal text ("68 1F 1F 68 ..."); a text that does not read fails
/// the test.
inline Bytes hexBytes(const char* text) {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(mbus::readHexBytes(text, bytes, error)) << error;
    return bytes;
}

/// The variable data example of the M-Bus documentation (m-bus.com, "Variable Data Structure"):
/// a water meter of PAD at primary address 2 with a volume, a maximum volume flow of storage 5
/// and an energy of tariff 2 in subunit 1. 37 bytes, "68 1F 1F 68 08 02 72 ... 18 16".
inline const Bytes kDocumentationFrame = mbus::test::longFrame(
    {0x78, 0x56, 0x34, 0x12, 0x24, 0x40, 0x01, 0x07, 0x55, 0x00, 0x00, 0x00, 0x03, 0x13,
     0x15, 0x31, 0x00, 0xDA, 0x02, 0x3B, 0x13, 0x01, 0x8B, 0x60, 0x04, 0x37, 0x18, 0x02},
    0x72, 0x08, 0x02);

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
