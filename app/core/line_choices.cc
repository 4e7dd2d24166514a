/*
 * Translates list positions into a port name and a baud rate. A position is the only link to its
 * rate, so reordering the table changes what an index means.
 */
#include "app/core/line_choices.h"

#include <iterator>

#include "app/core/port_names.h"

namespace app {
namespace {

constexpr int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

}  // namespace

std::span<const int> baudRates() { return kBaudRates; }

std::string portNameForIndex(int comIndex) { return comPortName(comIndex + 1); }

int baudRateForIndex(int baudIndex) {
    if (baudIndex < 0 || baudIndex >= static_cast<int>(std::size(kBaudRates))) return 0;
    return kBaudRates[baudIndex];
}

}  // namespace app
