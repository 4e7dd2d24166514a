#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "modbus/meter_registers.h"

namespace modbus {

/// A Modbus TCP frame (ADU): the 7-byte MBAP header (transaction, protocol 0, length, unit),
/// then the PDU of at most 253 bytes.
constexpr std::size_t kHeaderSize = 7;
constexpr std::size_t kMaxFrameSize = 260;
/// The most registers one read may ask for; the reply's 250 data bytes fill a PDU.
constexpr int kMaxReadRegisters = 125;

/// The exception codes a request gets.
enum class ExceptionCode : std::uint8_t {
    IllegalFunction = 0x01,        ///< anything but reading holding or input registers
    IllegalDataAddress = 0x02,     ///< registers outside the record block and the meter block
    IllegalDataValue = 0x03,       ///< a count of 0 or above 125
    TargetFailedToRespond = 0x0B,  ///< no meter at the unit, or one not read since the start
};

/// How many bytes of the frame whose first `size` bytes are at `frame` are still to come, as
/// its header's length says; none when those bytes already show it malformed (a protocol other
/// than 0, a length below 2 or above 254, more bytes than the length gives).
std::optional<std::size_t> bytesStillOwed(const std::uint8_t* frame, std::size_t size);

/// What the server does with one request frame.
struct Answer {
    /// The frame is malformed: the connection is closed and nothing is sent.
    bool close = false;
    std::array<std::uint8_t, kMaxFrameSize> bytes{};
    std::size_t size = 0;
};

/// The answer to the whole request frame at `frame`, from `meters` as they are at Unix time
/// `nowSeconds` (which gives the age register). Functions 3 and 4 read the same registers:
/// 2k and 2k+1 record k's value, 10000-10008 the meter block. In this order: a frame that is
/// not exactly one whole frame, or a read whose PDU is not 5 bytes, closes; any other function
/// is 0x01; a count outside 1-125 0x03; a unit with nothing to serve 0x0B; registers not all
/// within one block 0x02.
Answer answerRequest(const std::uint8_t* frame, std::size_t size, const ServedMeters& meters,
                     std::int64_t nowSeconds);

}  // namespace modbus
