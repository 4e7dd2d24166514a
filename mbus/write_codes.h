#pragma once

#include <cstdint>
#include <span>

/// The application writes of EN 13757-3 that a master sends in an SND_UD and a meter takes:
/// their CI fields and the records of a data send. The bus master builds them, the simulated
/// meters read them.
namespace mbus::write {

constexpr std::uint8_t kCiApplicationReset = 0x50;  ///< optionally followed by a subcode byte
constexpr std::uint8_t kCiDataSend = 0x51;          ///< followed by data records

/// The records a data send carries here, as DIF and VIF.
constexpr std::uint8_t kDifOneByte = 0x01;
constexpr std::uint8_t kVifPrimaryAddress = 0x7A;  ///< one byte: the new primary address
constexpr std::uint8_t kDifFourBytes = 0x04;
constexpr std::uint8_t kVifDateTime = 0x6D;  ///< four bytes: a type F date and time
constexpr std::uint8_t kDifEightDigits = 0x0C;
constexpr std::uint8_t kVifIdentification = 0x79;  ///< eight BCD digits, the new identification

/// The rates a meter can be switched to, in the order of their CI fields 0xB8 to 0xBF:
/// 300, 600, 1200, 2400, 4800, 9600, 19200, 38400.
std::span<const int> switchableBaudRates();
/// The rate that CI `ci` switches to; 0 for a CI outside 0xB8 to 0xBF.
int baudRateOfCi(std::uint8_t ci);
/// The CI that switches a meter to `rate`; false (and `ci` unchanged) for a rate without one.
bool ciOfBaudRate(int rate, std::uint8_t& ci);

}  // namespace mbus::write
