// Reads meters over the bus master, on any line the port names (a serial device, COMn,
// tcp:// or rfc2217://): by primary or secondary address, every telegram of a readout.
#include <chrono>

#include "app/core/bus_line.h"
#include "app/core/meter_reading.h"
#include "bus/bus_master.h"
#include "poll/meter_reader.h"

namespace poll {
namespace {

// A selection takes precedence over the primary address: 16 characters are a full secondary
// address, any other length an identification alone. With neither given, primary address 0 is
// read.
bus::MeterTarget busTarget(const PollTarget& target) {
    if (target.selection.empty())
        return bus::MeterTarget::primary(target.primaryAddress.value_or(0));
    bus::SecondaryAddress address;
    if (target.selection.size() == 16) {
        bus::parseSecondaryAddress(target.selection, address);
    } else {
        bus::parseIdentification(target.selection, address);
    }
    return bus::MeterTarget::secondary(address);
}

// Keeps one line open across reads and searches. `connect` opens it on first use and again after
// `disconnect`, so a failure costs the current call and the next one starts afresh.
class BusMeterReader final : public MeterReader {
  public:
    explicit BusMeterReader(const PollLine& line) : port_(line.port) {
        settings_.timing.baudRate = line.baudRate;
        // The parity is carried over by its numeric value, so both types must number the parities
        // alike.
        settings_.timing.parity = static_cast<line::Parity>(line.parity);
    }

    MeterRead read(const PollTarget& target, std::stop_token stop) override {
        MeterRead result;
        app::Reading& reading = result.reading;
        reading.time = std::chrono::system_clock::now();
        // Stands until a readout replaces it, so a failed connect is reported as a failed line.
        reading.outcome = mbus::ReadOutcome::LineFailed;
        if (!connect(result.problem, stop)) {
            // A stop during a gateway's connect or negotiation is no failure of the line.
            result.stopped = stop.stop_requested();
            return result;
        }
        const bus::MeterReadout readout = master_->readMeter(busTarget(target), stop);
        if (readout.status == mbus::ReadOutcome::Stopped) {
            result.stopped = true;
            return result;
        }
        result.problem = readout.message;
        reading.outcome = readout.status;
        // A broken line is opened afresh for the next meter.
        if (readout.status == mbus::ReadOutcome::LineFailed) disconnect();
        // Telegrams and documents are kept for every outcome but a stop. `readout` is an object of
        // its own, so they survive the `disconnect` above.
        reading.telegramCount = static_cast<int>(readout.telegrams.size());
        reading.telegrams = readout.telegrams;
        reading.xmlDocuments = readout.xmlDocuments;
        reading.records = app::recordsFromDocuments(reading.xmlDocuments);
        // Without a whole address `reading.meter` is left as it was made; `LinePoller` fills in an
        // identity when its secondary address is empty.
        if (readout.hasSecondary && bus::isWholeAddress(readout.secondary)) {
            app::identityFromSecondaryAddress(bus::formatSecondaryAddress(readout.secondary),
                                              reading.meter);
            // A negative address means none is known; the field then stays empty and `LinePoller`
            // puts in the one it asked for.
            if (readout.primaryAddress >= 0) reading.meter.primaryAddress = readout.primaryAddress;
        }
        return result;
    }

    // Fills `found` only after a completed scan, so it is empty whenever this returns false.
    bool search(BusSearch kind, std::stop_token stop, std::vector<PollTarget>& found,
                std::string& error) override {
        found.clear();
        if (!connect(error, stop)) {
            if (stop.stop_requested()) error = "stopped";
            return false;
        }
        if (kind == BusSearch::Primary) {
            const bus::PrimaryScanResult result = master_->scanPrimary({}, stop);
            if (result.stopped) return stopped(error);
            for (const bus::PrimaryEntry& entry : result.entries) {
                // Meters that share an address cannot be read by it; a secondary search finds them.
                if (entry.collision) continue;
                // The empty selection makes `busTarget` address the meter by its primary address.
                found.push_back({"", entry.primary});
            }
            return true;
        }
        const bus::SearchResult result = master_->searchSecondary(bus::SearchOptions{}, {}, stop);
        if (result.stopped) return stopped(error);
        for (const bus::FoundMeter& meter : result.meters) {
            PollTarget target;
            // Later reads select the meter by this address; the primary address, if known, only
            // completes its identity.
            target.selection = bus::formatSecondaryAddress(meter.secondary);
            if (meter.primary >= 0) target.primaryAddress = meter.primary;
            found.push_back(target);
        }
        return true;
    }

  private:
    /// `stop` ends the connect and every later negotiation of the line.
    bool connect(std::string& error, std::stop_token stop) {
        if (master_) return true;
        line_ = app::openBusLine(port_, error, stop);
        if (!line_) return false;
        master_ = std::make_unique<bus::BusMaster>(*line_, settings_);
        if (master_->configureLine()) return true;
        // Copied before `disconnect` destroys the master that holds the text.
        error = master_->failure();
        disconnect();
        return false;
    }

    // The master works on `*line_`, so it has to go before the line.
    void disconnect() {
        master_.reset();
        line_.reset();
    }

    // A scan can end early by request or because the line broke; a failure text tells the second
    // case, and only then is the line closed. Always false, so a search can return it directly.
    bool stopped(std::string& error) {
        error = master_->failure().empty() ? "stopped" : master_->failure();
        if (!master_->failure().empty()) disconnect();
        return false;
    }

    std::string port_;
    bus::BusSettings settings_;
    std::unique_ptr<line::ByteLine> line_;
    // Declared after `line_` so that it is destroyed first, as in `disconnect`.
    std::unique_ptr<bus::BusMaster> master_;
};

}  // namespace

std::unique_ptr<MeterReader> makeBusMeterReader(const PollLine& line) {
    return std::make_unique<BusMeterReader>(line);
}

}  // namespace poll
