#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modbus/meter_registers.h"
#include "modbus/snapshot_store.h"
#include "poll/modbus_units.h"
#include "poll/poll_log.h"
#include "poll/reading_output.h"

namespace poll {

/// One row of the unit map: the two registers from `firstRegister` hold the record of `point`.
struct ModbusMapRow {
    int unit = 0;
    int firstRegister = 0;
    std::string secondaryAddress;
    modbus::RecordPoint point;
};

/// Serving over Modbus: each reading becomes the registers of its meter's unit, published to
/// the store that the server answers from. It never touches the bus; a request never waits for
/// a reading.
class ModbusOutput final : public ReadingOutput {
  public:
    /// Puts the whole unit map where it goes (a file); false with a readable `error`.
    using MapWriter =
        std::function<bool(const std::vector<ModbusMapRow>& rows, std::string& error)>;

    ModbusOutput(modbus::SnapshotStore& store, ModbusUnits units, modbus::WordOrder order,
                 PollLog& log, MapWriter writeMap = {})
        : store_(store), units_(std::move(units)), log_(log), writeMap_(std::move(writeMap)) {
        served_.order = order;
    }

    /// Logs the unit of each meter given ("modbus unit 1: 06479587 on /dev/ttyUSB0") and writes
    /// the map, which holds no rows before the first readings. False with `error` when it
    /// cannot be written.
    bool start(std::string& error);
    /// Serves the reading at its meter's unit; a meter found by a bus search gets a unit (and
    /// a log line) at its first reading. The map is written again when a unit's records change;
    /// a failure is logged and counted, and the reading still served.
    bool take(const ReadingSource& source, const app::Reading& reading,
              std::string& error) override;
    std::int64_t finish(std::stop_token) override { return 0; }

    /// The unit map as it stands: every record of every unit's last good reading.
    std::vector<ModbusMapRow> mapRows() const;
    /// How often the map could not be written during the run.
    int mapFailures() const { return mapFailures_; }

  private:
    modbus::SnapshotStore& store_;
    ModbusUnits units_;
    PollLog& log_;
    MapWriter writeMap_;
    /// What every unit serves now; each reading publishes a copy of it.
    modbus::ServedMeters served_;
    std::vector<std::string> secondaryAddresses_ =
        std::vector<std::string>(modbus::kHighestUnit + 1);
    std::set<std::string> unserved_;  ///< meters already logged as left without a unit
    int mapFailures_ = 0;
};

}  // namespace poll
