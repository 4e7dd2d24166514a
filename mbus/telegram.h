#pragma once

#include <cstddef>
#include <cstdint>

#include "mbus/decoder_error.h"

namespace mbus {

/// The four frame kinds of the link layer; a never filled `Telegram` has kind 0.
enum TelegramKind : std::uint32_t { ACK = 1, SHORT = 2, CONTROL = 3, LONG = 4 };

/// One parsed frame. The caller owns it and zero-fills it before `parseTelegram`; the parser only
/// fills it and never allocates.
struct Telegram {
    std::uint8_t start1;   ///< 0x10 short frame, 0x68 long or control frame, 0xE5 single character
    std::uint8_t length1;  ///< L field
    std::uint8_t length2;  ///< repeated L field
    std::uint8_t start2;   ///< second start character, 0x68 in a valid long or control frame
    std::uint8_t control;  ///< C field
    std::uint8_t address;  ///< A field
    std::uint8_t controlInformation;  ///< CI field
    std::uint8_t checksum;            ///< check sum as received
    std::uint8_t stop;                ///< stop character as received
    std::uint8_t data[255];           ///< user data after the CI field
    std::uint32_t dataSize;           ///< valid bytes in `data`: L - 3
    TelegramKind kind;
};

/// Parses the bytes of one reply into `telegram` and verifies it. Returns 0 for a complete valid
/// telegram; a positive n when n more bytes are needed; -1 for a null argument or `count` 0; -2
/// when the length fields disagree or are below 3, or there are more bytes than the frame holds; -3
/// when the telegram was filled but failed `verifyTelegram`; -4 for an unknown first byte. Every
/// negative result leaves a message in `decoderErrorText`. On -3 every field is filled, so the
/// telegram can still be decoded; a lone 0xE5 (with anything after it) is an `ACK` and is not
/// verified.
int parseTelegram(Telegram* telegram, const unsigned char* bytes, std::size_t count);

/// Checks start and stop characters, control code, length fields and check sum. Returns 0 when
/// valid, -1 with a message in `decoderErrorText` for the first check that fails.
int verifyTelegram(const Telegram* telegram);

/// The check sum the telegram should carry: C + A (short), C + A + CI (control), C + A + CI + the
/// data (long), modulo 256; 0 for any other kind.
std::uint8_t telegramChecksum(const Telegram* telegram);

/// The L field the telegram should carry: 3 for `CONTROL`, `dataSize` + 3 for `LONG`, else 0.
std::uint32_t telegramLength(const Telegram* telegram);

}  // namespace mbus
