/*
 * Judges a raw request frame and builds the reply bytes, without sockets or state of its own.
 * `bytesStillOwed` reads only the header, so the server can use it on a partial frame to learn how
 * much to read, and `answerRequest` uses it again to insist on exactly one whole frame. After that
 * the checks run from the function code to the register range, and each relies on the ones before
 * it for the bytes it reads.
 */
#include "modbus/request_answer.h"

#include <algorithm>

namespace modbus {
namespace {

constexpr std::uint8_t kReadHoldingRegisters = 0x03;
constexpr std::uint8_t kReadInputRegisters = 0x04;
constexpr std::uint8_t kExceptionFlag = 0x80;
// The length field counts the unit byte and the PDU.
constexpr std::size_t kMinLength = 2;
// The unit byte is counted both in the header and in the length, hence the 1: 260 - 7 + 1 = 254.
constexpr std::size_t kMaxLength = kMaxFrameSize - kHeaderSize + 1;
// Unit 1, function 1, address 2 and count 2 bytes.
constexpr std::size_t kReadLength = 6;

// Modbus sends the high byte first: 0x27 0x10 gives 10000.
std::uint16_t wordAt(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

void putWord(std::uint8_t* bytes, std::uint16_t word) {
    bytes[0] = static_cast<std::uint8_t>(word >> 8);
    bytes[1] = static_cast<std::uint8_t>(word & 0xFF);
}

// The reply's header: the request's transaction and unit, protocol 0, the length of `pdu`
// bytes of PDU.
void startReply(const std::uint8_t* request, std::size_t pdu, Answer& answer) {
    std::copy(request, request + 2, answer.bytes.begin());
    putWord(&answer.bytes[2], 0);
    // The unit byte adds 1: an exception's PDU of 2 bytes gives length 3 in a frame of 9 bytes.
    putWord(&answer.bytes[4], static_cast<std::uint16_t>(pdu + 1));
    answer.bytes[6] = request[6];
    answer.size = kHeaderSize + pdu;
}

Answer exception(const std::uint8_t* request, ExceptionCode code) {
    Answer answer;
    startReply(request, 2, answer);
    // An exception repeats the function with its top bit set, so 0x03 comes back as 0x83.
    answer.bytes[7] = static_cast<std::uint8_t>(request[7] | kExceptionFlag);
    answer.bytes[8] = static_cast<std::uint8_t>(code);
    return answer;
}

// Register `address` of the meter block.
std::uint16_t meterBlockWord(const MeterRegisters& meter, int address, WordOrder order,
                             std::int64_t nowSeconds) {
    const auto seconds = static_cast<std::uint32_t>(meter.lastGoodSeconds.value_or(0));
    switch (address - kMeterBlockStart) {
        case 0:
        case 1:
            return wordsOf(meter.identification, order)[address - kMeterBlockStart];
        case 2:
            return meter.manufacturer;
        case 3:
            return meter.versionAndMedium;
        case 4:
        case 5:
            return wordsOf(seconds, order)[address - kMeterBlockStart - 4];
        case 6: {
            if (!meter.lastGoodSeconds) return kAgeCeiling;
            // A clock set back after the reading would give a negative age, which shows as 0; an
            // age of 100000 s shows as 65535.
            const std::int64_t age = std::max<std::int64_t>(nowSeconds - *meter.lastGoodSeconds, 0);
            return static_cast<std::uint16_t>(std::min<std::int64_t>(age, kAgeCeiling));
        }
        case 7:
            return meter.outcome;
        default:
            break;
    }
    // Only offset 8, the record count, gets here, because `answerRequest` admits no address
    // outside the block.
    return static_cast<std::uint16_t>(
        std::min<std::size_t>(meter.points.size(), std::uint16_t{0xFFFF}));
}

}  // namespace

std::optional<std::size_t> bytesStillOwed(const std::uint8_t* frame, std::size_t size) {
    if (size >= 4 && wordAt(frame + 2) != 0) return std::nullopt;
    // The length field ends at byte 6, so until then only the bytes that complete it can be named.
    if (size < 6) return 6 - size;
    const std::size_t length = wordAt(frame + 4);
    if (length < kMinLength || length > kMaxLength) return std::nullopt;
    // The length counts from after its own field: a read with length 6 is 12 bytes whole, so with
    // 8 received 4 are owed.
    const std::size_t whole = 6 + length;
    if (size > whole) return std::nullopt;
    return whole - size;
}

Answer answerRequest(const std::uint8_t* frame, std::size_t size, const ServedMeters& meters,
                     std::int64_t nowSeconds) {
    const std::optional<std::size_t> owed = bytesStillOwed(frame, size);
    if (!owed || *owed != 0 || size < kHeaderSize + 1) return {.close = true};
    const std::uint8_t function = frame[7];
    if (function != kReadHoldingRegisters && function != kReadInputRegisters)
        return exception(frame, ExceptionCode::IllegalFunction);
    // Checked after the function, since other functions have PDUs of other sizes and still get
    // their exception. From here on bytes 8 to 11 are known to exist.
    if (wordAt(frame + 4) != kReadLength) return {.close = true};
    const int address = wordAt(frame + 8);
    const int count = wordAt(frame + 10);
    if (count < 1 || count > kMaxReadRegisters)
        return exception(frame, ExceptionCode::IllegalDataValue);
    // The unit is one byte and `units` has 256 entries, so the index is always in range.
    const MeterRegisters* meter = meters.units[frame[6]].get();
    if (meter == nullptr) return exception(frame, ExceptionCode::TargetFailedToRespond);
    // One past the last register; as an int it cannot wrap, even for address 65535.
    const int end = address + count;
    // With three records there are 6 words: address 4 with count 2 ends at 6 and fits, address 5
    // ends at 7 and does not.
    const bool inRecords = end <= static_cast<int>(meter->recordWords.size());
    const bool inMeterBlock =
        address >= kMeterBlockStart && end <= kMeterBlockStart + kMeterBlockSize;
    if (!inRecords && !inMeterBlock) return exception(frame, ExceptionCode::IllegalDataAddress);

    Answer answer;
    startReply(frame, 2 + 2 * static_cast<std::size_t>(count), answer);
    answer.bytes[7] = function;
    // At most 250, as the count was limited to 125 above, so it fits its byte.
    answer.bytes[8] = static_cast<std::uint8_t>(2 * count);
    for (int i = 0; i < count; ++i) {
        const int at = address + i;
        const std::uint16_t word = inRecords ? meter->recordWords[static_cast<std::size_t>(at)]
                                             : meterBlockWord(*meter, at, meters.order, nowSeconds);
        putWord(&answer.bytes[9 + 2 * static_cast<std::size_t>(i)], word);
    }
    return answer;
}

}  // namespace modbus
