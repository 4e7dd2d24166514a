/*
 * Turns the raw bytes of one reply into a `Telegram` and checks it. `parseTelegram` picks the
 * frame kind from the first byte, settles the length before it copies any user data, and hands the
 * filled telegram to `verifyTelegram`, whose last steps rest on `telegramLength` and
 * `telegramChecksum`. Those work from the stored fields alone, so a telegram filled by hand can be
 * checked in the same way. Failures leave their message through `setDecoderError`; a result that
 * only asks for more bytes sets none.
 */
#include "mbus/telegram.h"

#include <cstring>

#include "mbus/frame_bytes.h"

namespace mbus {
namespace {

using mbus::frame::kAck;
using mbus::frame::kLongStart;
using mbus::frame::kShortStart;
using mbus::frame::kStop;

constexpr std::size_t kShortFrameSize = 5;
// 0x68 L L 0x68 C A CI ... CS 0x16: six bytes besides the L counted ones.
constexpr std::size_t kLongFrameOverhead = 6;
// L counts C, A and CI, so it cannot be smaller.
constexpr std::uint8_t kMinimumLength = 3;

bool isShortFrameControl(std::uint8_t control) {
    return control == 0x40 || control == 0x5A || control == 0x7A || control == 0x5B ||
           control == 0x7B;
}

// SND_UD, and RSP_UD with the ACD and DFC bits in any combination.
bool isLongFrameControl(std::uint8_t control) {
    return control == 0x53 || control == 0x73 || control == 0x08 || control == 0x18 ||
           control == 0x28 || control == 0x38;
}

// The sum of `count` bytes, eight at a time: the bytes of each word are added in 16-bit lanes,
// which even 255 data bytes cannot overflow, and the lanes folded at the end.
unsigned byteSum(const std::uint8_t* bytes, std::size_t count) {
    // Keeps every second byte of a word, each with an empty byte above it to take the carries.
    // Shifting the word right by 8 first brings the other four bytes into the same lanes.
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFu;
    std::uint64_t lanes = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        // Copied because `bytes` need not be aligned for a 64-bit read. The host's byte order does
        // not matter, since the bytes are only added up.
        std::memcpy(&word, bytes + i, sizeof word);
        // A round adds at most 2 * 255 = 510 to a lane. 255 bytes make 31 rounds, so a lane ends
        // at 15810 at most, well below 65535.
        lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
    }
    unsigned sum = 0;
    for (int lane = 0; lane < 4; ++lane)
        sum += static_cast<unsigned>(lanes >> (16 * lane)) & 0xFFFF;
    for (; i < count; ++i) sum += bytes[i];
    return sum;
}

}  // namespace

int parseTelegram(Telegram* telegram, const unsigned char* bytes, std::size_t count) {
    if (telegram == nullptr || bytes == nullptr || count == 0) {
        setDecoderError("Got null pointer to frame, data or zero data_size.");
        return -1;
    }
    switch (bytes[0]) {
        case kShortStart:
            // The result is the number of missing bytes: 2 bytes received give 3. The telegram is
            // still untouched here.
            if (count < kShortFrameSize) return static_cast<int>(kShortFrameSize - count);
            if (count > kShortFrameSize) {
                setDecoderError("Too much data in frame.");
                return -2;
            }
            telegram->start1 = bytes[0];
            telegram->control = bytes[1];
            telegram->address = bytes[2];
            telegram->checksum = bytes[3];
            telegram->stop = bytes[4];
            telegram->kind = SHORT;
            break;
        case kLongStart: {
            // Both length bytes must have arrived before they are read. A lone 0x68 gives 2, just
            // enough to learn the real size; the next call needs the whole frame again from its
            // first byte.
            if (count < 3) return static_cast<int>(3 - count);
            telegram->start1 = kLongStart;
            telegram->length1 = bytes[1];
            telegram->length2 = bytes[2];
            // The lower bound also protects the subtraction that sets `dataSize`, which would wrap
            // for an L below 3.
            if (telegram->length1 != telegram->length2 || telegram->length1 < kMinimumLength) {
                setDecoderError("Invalid M-Bus frame length.");
                return -2;
            }
            const std::size_t total = telegram->length1 + kLongFrameOverhead;
            if (count < total) return static_cast<int>(total - count);
            // Past this test `count` equals `total`, which is why the check sum and stop character
            // can be addressed from the end of the input.
            if (count > total) {
                setDecoderError("Too much data in frame.");
                return -2;
            }
            telegram->start2 = bytes[3];
            telegram->control = bytes[4];
            telegram->address = bytes[5];
            telegram->controlInformation = bytes[6];
            // L is one byte, so this is at most 252 and the copy fits into `data`.
            telegram->dataSize = telegram->length1 - kMinimumLength;
            std::memcpy(telegram->data, bytes + 7, telegram->dataSize);
            telegram->checksum = bytes[count - 2];
            telegram->stop = bytes[count - 1];
            // An L of 3 leaves no user data and makes a control frame. The kind has to be set
            // before verification, because the length and check sum are worked out from it.
            telegram->kind = telegram->dataSize > 0 ? LONG : CONTROL;
            break;
        }
        case kAck:
            // Only these two fields are written; the others keep what the caller put there.
            telegram->start1 = kAck;
            telegram->kind = ACK;
            return 0;
        default:
            setDecoderError("Invalid M-Bus frame start.");
            return -4;
    }
    // A failed check becomes -3, so the caller can tell it from the -1 for bad arguments.
    return verifyTelegram(telegram) == 0 ? 0 : -3;
}

int verifyTelegram(const Telegram* telegram) {
    if (telegram == nullptr) {
        setDecoderError("Got null pointer to frame.");
        return -1;
    }
    // Compared as a plain number, because a zero-filled telegram has kind 0, which no enumerator
    // names.
    const std::uint32_t kind = telegram->kind;
    if (kind < ACK || kind > LONG) {
        setDecoderError("Unknown frame type 0x%.2x", static_cast<unsigned>(kind));
        return -1;
    }
    if (kind == ACK) return 0;
    if (kind == SHORT) {
        if (telegram->start1 != kShortStart) {
            setDecoderError("No frame start");
            return -1;
        }
        if (!isShortFrameControl(telegram->control)) {
            setDecoderError("Unknown Control Code 0x%.2x", telegram->control);
            return -1;
        }
    } else {
        if (telegram->start1 != kLongStart || telegram->start2 != kLongStart) {
            setDecoderError("No frame start");
            return -1;
        }
        if (!isLongFrameControl(telegram->control)) {
            setDecoderError("Unknown Control Code 0x%.2x", telegram->control);
            return -1;
        }
        if (telegram->length1 != telegram->length2) {
            setDecoderError("Frame length 1 != 2");
            return -1;
        }
        // This holds by construction after `parseTelegram`, which derives `dataSize` from L; it
        // matters for telegrams filled in some other way.
        if (telegram->length1 != telegramLength(telegram)) {
            setDecoderError("Frame length 1 != calc length");
            return -1;
        }
    }
    if (telegram->stop != kStop) {
        setDecoderError("No frame stop");
        return -1;
    }
    const std::uint8_t computed = telegramChecksum(telegram);
    if (telegram->checksum != computed) {
        setDecoderError("Invalid checksum (0x%.2x != 0x%.2x)", telegram->checksum, computed);
        return -1;
    }
    return 0;
}

std::uint8_t telegramChecksum(const Telegram* telegram) {
    if (telegram == nullptr) return 0;
    unsigned sum = 0;
    switch (telegram->kind) {
        case SHORT:
            sum = telegram->control + telegram->address;
            break;
        case CONTROL:
            sum = telegram->control + telegram->address + telegram->controlInformation;
            break;
        case LONG: {
            sum = telegram->control + telegram->address + telegram->controlInformation;
            // The cap keeps the sum inside `data` even if `dataSize` was set too large by hand.
            const std::uint32_t size = telegram->dataSize < sizeof telegram->data
                                           ? telegram->dataSize
                                           : sizeof telegram->data;
            sum += byteSum(telegram->data, size);
            break;
        }
        default:
            break;
    }
    // The cast is the modulo 256: C 0x73 and A 0xFE add up to 0x171, which leaves 0x71.
    return static_cast<std::uint8_t>(sum);
}

std::uint32_t telegramLength(const Telegram* telegram) {
    if (telegram == nullptr) return 0;
    if (telegram->kind == CONTROL) return 3;
    if (telegram->kind == LONG) return telegram->dataSize + 3;
    return 0;
}

}  // namespace mbus
