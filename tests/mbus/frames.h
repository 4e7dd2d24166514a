#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mbus/reply_data.h"

namespace mbus::test {

using Bytes = std::vector<unsigned char>;

/// A long frame (or a control frame for empty data) with a correct L field and check sum.
inline Bytes longFrame(const Bytes& data, std::uint8_t ci = 0x72, std::uint8_t control = 0x08,
                       std::uint8_t address = 0x01) {
    Bytes frame = {0x68,
                   static_cast<unsigned char>(data.size() + 3),
                   static_cast<unsigned char>(data.size() + 3),
                   0x68,
                   control,
                   address,
                   ci};
    for (const unsigned char byte : data) frame.push_back(byte);
    unsigned sum = 0;
    for (std::size_t i = 4; i < frame.size(); ++i) sum += frame[i];
    frame.push_back(static_cast<unsigned char>(sum));
    frame.push_back(0x16);
    return frame;
}

/// The header of the worked example: id 12345678, KAM, version 8, heat outlet, access number 42.
inline const Bytes kamstrupHeader = {0x78, 0x56, 0x34, 0x12, 0x2D, 0x2C,
                                     0x08, 0x04, 0x2A, 0x00, 0x00, 0x00};

inline Bytes concat(Bytes first, const Bytes& second) {
    for (const unsigned char byte : second) first.push_back(byte);
    return first;
}

/// A telegram with CI `ci` carrying `data`, as `parseTelegram` leaves it (data capped at 255).
inline Telegram telegramWith(const Bytes& data, std::uint8_t ci = 0x72) {
    Telegram telegram{};
    telegram.kind = LONG;
    telegram.controlInformation = ci;
    telegram.dataSize = static_cast<std::uint32_t>(data.size());
    for (std::size_t i = 0; i < data.size() && i < sizeof telegram.data; ++i) {
        telegram.data[i] = data[i];
    }
    return telegram;
}

/// A decoded reply that frees its records.
struct ParsedReply {
    ReplyData reply{};
    int result = 0;

    explicit ParsedReply(const Bytes& data, std::uint8_t ci = 0x72) {
        const Telegram telegram = telegramWith(data, ci);
        result = parseReplyData(&telegram, &reply);
    }
    ParsedReply(const ParsedReply&) = delete;
    ParsedReply& operator=(const ParsedReply&) = delete;
    ~ParsedReply() { freeDataRecords(reply.variable.records); }

    std::vector<const DataRecord*> records() const {
        std::vector<const DataRecord*> list;
        for (const DataRecord* r = reply.variable.records; r != nullptr; r = r->next) {
            list.push_back(r);
        }
        return list;
    }
};

}  // namespace mbus::test
