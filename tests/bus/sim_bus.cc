/*
 * Builds the two test buses and their helper data. PtyBus starts simulated meters behind a
 * pseudo-terminal, opens a serial line on its device and puts a bus master on that; SimBus does
 * without a line and hands requests straight to the meters' protocol, judging the joined answer as
 * a reply. A setup step that fails is recorded as a test failure.
 */
#include "tests/bus/sim_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace bus_test {

PtyBus::PtyBus(const std::vector<std::string>& descriptions, bus::BusSettings settings,
               sim::FaultMode fault) {
    sim::MeterConfig config;
    std::string error;
    EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
    config.baudRate = kFast;
    config.fault = fault;
    // The lock is shared with log(), which a test may call while the simulator is still writing.
    // The log and its mutex are declared before the meter and so outlive it.
    config.log = [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(line);
    };
    EXPECT_TRUE(meter_.start(config, error)) << error;
    line_ = std::make_unique<line::SerialLine>(meter_.devicePath());
    EXPECT_TRUE(line_->open());
    // Overrides any rate in the caller's settings, since master and meters must agree on it.
    settings.timing.baudRate = kFast;
    master_ = std::make_unique<bus::BusMaster>(*line_, settings);
    EXPECT_TRUE(master_->configureLine());
}

std::vector<std::string> PtyBus::log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

SimBus::SimBus(const std::vector<std::string>& descriptions) {
    sim::MeterConfig config;
    std::string error;
    EXPECT_TRUE(sim::parseBusMeterDescriptions(descriptions, config.busMeters, error)) << error;
    // No description would make the simulator's single default meter; a test bus may be empty.
    if (!descriptions.empty()) {
        EXPECT_TRUE(sim::buildMeterBus(config, bus_, error)) << error;
    }
}

// The returned function keeps a pointer to this SimBus, which must outlive it.
bus::RequestExchange SimBus::exchange() {
    return [this](const bus::Bytes& request, bus::ReplyContext context) {
        requests_.push_back(request);
        bus::Bytes wire;
        for (const sim::Transmission& piece : bus_.receive(request.data(), request.size()))
            wire.insert(wire.end(), piece.bytes.begin(), piece.bytes.end());
        return bus::classifyReply(wire.data(), wire.size(), false, context);
    };
}

std::vector<std::string> SimBus::secondaryAddresses() {
    std::vector<std::string> addresses;
    std::istringstream lines(bus_.listing());
    std::string line;
    while (std::getline(lines, line)) addresses.push_back(line.substr(0, line.find(' ')));
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

std::vector<std::string> randomNumbers(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> number(0, 99'999'999);
    std::set<std::string> seen;
    std::vector<std::string> numbers;
    // Numbers drawn twice are skipped, so the loop runs until `count` distinct ones are there, in
    // the order drawn.
    while (static_cast<int>(numbers.size()) < count) {
        char text[16];
        std::snprintf(text, sizeof text, "%08d", number(random));
        if (seen.insert(text).second) numbers.push_back(text);
    }
    return numbers;
}

}  // namespace bus_test
