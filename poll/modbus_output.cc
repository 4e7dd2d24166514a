/*
 * Turns each reading into the registers of its meter's unit and serves them by publishing
 * snapshots. `take` gets the unit from `units_`, builds the new registers from the reading and the
 * unit's previous ones, and publishes a copy of `served_`. The map is rewritten from `served_` and
 * `secondaryAddresses_`, so both must be up to date before `mapRows` runs.
 */
#include "poll/modbus_output.h"

namespace poll {

bool ModbusOutput::start(std::string& error) {
    for (const ModbusUnits::Entry& entry : units_.entries())
        log_.line("modbus unit " + std::to_string(entry.unit) + ": " + meterText(entry.source));
    if (!writeMap_) return true;
    return writeMap_(mapRows(), error);
}

bool ModbusOutput::take(const ReadingSource& source, const app::Reading& reading, std::string&) {
    bool assigned = false;
    const int unit = units_.unitOf(source, assigned);
    if (unit == 0) {
        // The insert succeeds only the first time, so a meter without a unit is logged once and
        // not at every round.
        if (unserved_.insert(meterText(source)).second)
            log_.line("modbus: no unit is left for " + meterText(source) + "; all " +
                      std::to_string(modbus::kHighestUnit) + " serve other meters");
        return true;
    }
    if (assigned) log_.line("modbus unit " + std::to_string(unit) + ": " + meterText(source));
    const auto at = static_cast<std::size_t>(unit);
    // Keeps the old registers alive after their slot is replaced, since the comparison below still
    // needs them.
    const std::shared_ptr<const modbus::MeterRegisters> before = served_.units[at];
    served_.units[at] = modbus::meterRegisters(reading, before.get(), served_.order);
    store_.publish(std::make_shared<const modbus::ServedMeters>(served_));

    const bool good = reading.outcome == mbus::ReadOutcome::Ok;
    const bool changed =
        good && (before == nullptr || before->points != served_.units[at]->points ||
                 secondaryAddresses_[at] != reading.meter.secondaryAddress);
    if (good) secondaryAddresses_[at] = reading.meter.secondaryAddress;
    if (!changed || !writeMap_) return true;
    std::string why;
    if (!writeMap_(mapRows(), why)) {
        ++mapFailures_;
        log_.line("modbus: the unit map is not written: " + why);
    }
    return true;
}

std::vector<ModbusMapRow> ModbusOutput::mapRows() const {
    std::vector<ModbusMapRow> rows;
    for (std::size_t unit = 1; unit < served_.units.size(); ++unit) {
        if (served_.units[unit] == nullptr) continue;
        int reg = 0;
        for (const modbus::RecordPoint& point : served_.units[unit]->points) {
            // Each record takes two registers, so a unit's third record starts at register 4.
            rows.push_back({static_cast<int>(unit), reg, secondaryAddresses_[unit], point});
            reg += 2;
        }
    }
    return rows;
}

}  // namespace poll
