/*
 * Maps baud rates to the CI fields that switch a meter to them, and back, using one table for both
 * directions.
 */
#include "mbus/write_codes.h"

#include <array>

namespace mbus::write {
namespace {

constexpr std::uint8_t kCiFirstBaudRate = 0xB8;
// The position is the code: index 3 (2400) belongs to CI 0xBB, so reordering entries changes what
// is sent.
constexpr std::array<int, 8> kBaudRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

}  // namespace

std::span<const int> switchableBaudRates() { return kBaudRates; }

int baudRateOfCi(std::uint8_t ci) {
    if (ci < kCiFirstBaudRate || ci >= kCiFirstBaudRate + kBaudRates.size()) return 0;
    return kBaudRates[ci - kCiFirstBaudRate];
}

bool ciOfBaudRate(int rate, std::uint8_t& ci) {
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
        if (kBaudRates[i] == rate) {
            ci = static_cast<std::uint8_t>(kCiFirstBaudRate + i);
            return true;
        }
    }
    return false;
}

}  // namespace mbus::write
