#pragma once

#include <cstdint>

/// The bytes of the M-Bus link layer and the CI fields that the decoder, the bus master, the
/// command line and the simulator all recognise.
namespace mbus::frame {

constexpr std::uint8_t kShortStart = 0x10;  ///< a short frame: 10 C A CS 16
constexpr std::uint8_t kLongStart = 0x68;   ///< a long or control frame: 68 L L 68 ...
constexpr std::uint8_t kStop = 0x16;
constexpr std::uint8_t kAck = 0xE5;  ///< the single character that acknowledges

constexpr std::uint8_t kCiApplicationError = 0x70;
constexpr std::uint8_t kCiVariableData = 0x72;
constexpr std::uint8_t kCiFixedData = 0x73;

}  // namespace mbus::frame
