#pragma once

#include <span>
#include <string>

namespace app {

/// The baud rates a user can choose, in the order of the dialog's list.
std::span<const int> baudRates();

/// The device name that Search gives the port for list index `comIndex`: "COM1:" to "COM9:",
/// "\\.\COM10" from COM10 on; an index below 0 gives "COM0:", which does not open.
std::string portNameForIndex(int comIndex);

/// The baud rate of list index `baudIndex` (0 is 300, 10 is 115200); 0 outside the list.
int baudRateForIndex(int baudIndex);

}  // namespace app
