/*
 * Matches meters to Modbus units, first by pin and then by the lowest free number. The constructor
 * reserves the pinned units and assigns the meters given; `unitOf` looks a meter up in `entries_`
 * and falls back to `assign` for a new one. A unit once given is never taken back.
 */
#include "poll/modbus_units.h"

#include "modbus/meter_registers.h"

namespace poll {
namespace {

bool sameMeter(const ReadingSource& a, const ReadingSource& b) {
    // Primary addresses count only when neither meter has a selection.
    return a.port == b.port && a.target.selection == b.target.selection &&
           (!a.target.selection.empty() || a.target.primaryAddress == b.target.primaryAddress);
}

}  // namespace

bool pinNames(const ModbusPin& pin, const ReadingSource& source) {
    const std::string& selection = source.target.selection;
    if (!pin.selection.empty()) {
        // A pin of 06479587 names the meter 064795872D2C0804. A selection pin ignores the port.
        if (pin.selection.size() == 8) return selection.starts_with(pin.selection);
        return selection == pin.selection;
    }
    return selection.empty() && pin.port == source.port &&
           pin.primaryAddress == source.target.primaryAddress;
}

std::string meterText(const ReadingSource& source) {
    const std::string meter =
        source.target.selection.empty()
            ? "primary address " + std::to_string(source.target.primaryAddress.value_or(0))
            : source.target.selection;
    return meter + " on " + source.port;
}

ModbusUnits::ModbusUnits(const std::vector<PollLine>& lines, std::vector<ModbusPin> pins)
    : pins_(std::move(pins)), pinUsed_(pins_.size(), false), taken_(modbus::kHighestUnit + 1) {
    taken_[0] = true;
    // Pinned units are reserved before any meter is assigned; with a pin on unit 1, the first
    // unpinned meter gets unit 2 even if the pinned meter comes later.
    for (const ModbusPin& pin : pins_) taken_[static_cast<std::size_t>(pin.unit)] = true;
    for (const PollLine& line : lines) {
        for (const PollTarget& target : line.targets) assign({line.port, target});
    }
}

int ModbusUnits::unitOf(const ReadingSource& source, bool& assigned) {
    assigned = false;
    for (const Entry& entry : entries_) {
        if (sameMeter(entry.source, source)) return entry.unit;
    }
    const int unit = assign(source);
    assigned = unit != 0;
    return unit;
}

int ModbusUnits::assign(const ReadingSource& source) {
    int unit = 0;
    for (std::size_t i = 0; i < pins_.size() && unit == 0; ++i) {
        // A pin serves one meter. A second one that it also names gets a free unit instead.
        if (pinUsed_[i] || !pinNames(pins_[i], source)) continue;
        pinUsed_[i] = true;
        unit = pins_[i].unit;
    }
    for (int free = 1; unit == 0 && free <= modbus::kHighestUnit; ++free) {
        if (taken_[static_cast<std::size_t>(free)]) continue;
        taken_[static_cast<std::size_t>(free)] = true;
        unit = free;
    }
    if (unit != 0) entries_.push_back({unit, source});
    return unit;
}

}  // namespace poll
