#pragma once

#include <optional>
#include <string>
#include <vector>

#include "poll/poll_line.h"
#include "poll/reading_output.h"

namespace poll {

/// A meter pinned to a Modbus unit, named as a line names its meters: by its identification
/// (eight digits) or whole secondary address, or by its primary address on the line `port`.
struct ModbusPin {
    std::string selection;
    std::optional<int> primaryAddress;
    std::string port;  ///< the line of a primary address
    int unit = 0;
};

/// True when `pin` names the meter that `source` reads: the same secondary address, a
/// secondary address or an identification that begins with the pin's eight digits, or the
/// same primary address on the same line.
bool pinNames(const ModbusPin& pin, const ReadingSource& source);

/// "06479587 on /dev/ttyUSB0", "primary address 5 on /dev/ttyUSB0".
std::string meterText(const ReadingSource& source);

/// Which unit serves which meter: units 1, 2, ... in the order the meters are given and then
/// found, skipping pinned units; a pinned meter gets its pin.
class ModbusUnits {
  public:
    /// One unit and its meter.
    struct Entry {
        int unit = 0;
        ReadingSource source;
    };

    /// Gives a unit to each meter of `lines` in turn. `pins` hold no unit twice.
    ModbusUnits(const std::vector<PollLine>& lines, std::vector<ModbusPin> pins);

    /// The unit of the meter `source` names. A meter not met before (one a bus search found)
    /// gets one now, and `assigned` is set; 0 when every unit is taken.
    int unitOf(const ReadingSource& source, bool& assigned);
    /// The meters with a unit, in the order they got it.
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    int assign(const ReadingSource& source);

    std::vector<ModbusPin> pins_;
    std::vector<bool> pinUsed_;
    std::vector<bool> taken_;
    std::vector<Entry> entries_;
};

}  // namespace poll
