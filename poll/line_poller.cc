/*
 * Polls the meters of one line in rounds: a bus search when one is due, then a read of each target
 * in turn. Each reading gets an identity, goes to `deliver_`, is counted in `summary_` and is
 * logged. `known_` carries identities from round to round, so a meter that falls silent is still
 * filed under the address it once gave.
 */
#include "poll/line_poller.h"

namespace poll {
namespace {

// Whom a reading is filed under when the meter never answered: what the poll asked for.
app::MeterIdentity placeholderIdentity(const PollTarget& target) {
    app::MeterIdentity identity;
    if (target.selection.size() == 16) {
        app::identityFromSecondaryAddress(target.selection, identity);
    } else if (!target.selection.empty()) {
        // The eight Fs fill the places of manufacturer, version and medium, which were not asked
        // for: "12345678" becomes "12345678FFFFFFFF".
        identity.secondaryAddress = target.selection + "FFFFFFFF";
        identity.id = target.selection;
        identity.version = 0xFF;
    } else {
        // Not a bus address, just a label to file under: primary address 5 gives "primary-5".
        identity.secondaryAddress = "primary-" + std::to_string(target.primaryAddress.value_or(0));
    }
    identity.primaryAddress = target.primaryAddress;
    return identity;
}

// The "#" keeps a primary address apart from a selection made of the same digits.
std::string targetKey(const PollTarget& target) {
    return target.selection.empty() ? "#" + std::to_string(target.primaryAddress.value_or(0))
                                    : target.selection;
}

}  // namespace

LinePoller::LinePoller(PollLine line, std::unique_ptr<MeterReader> reader, PollLog& log,
                       Deliver deliver)
    : line_(std::move(line)), reader_(std::move(reader)), log_(log), deliver_(std::move(deliver)) {
    // Read from the member, as the parameter has been moved from.
    summary_.port = line_.port;
}

void LinePoller::runRound(std::chrono::steady_clock::time_point roundStart,
                          const std::optional<std::chrono::milliseconds>& rescan,
                          std::stop_token stop) {
    // Comes before the loop because a search replaces `line_.targets`, which the loop walks by
    // reference.
    if (needsSearch(roundStart, rescan)) search(stop);
    for (const PollTarget& target : line_.targets) {
        if (stop.stop_requested()) return;
        readTarget(target, stop);
    }
}

// Until a search has succeeded, one is due in every round; after that only when a rescan interval
// is set and has passed. With an interval of 60 minutes, a search 50 minutes old is kept.
bool LinePoller::needsSearch(std::chrono::steady_clock::time_point now,
                             const std::optional<std::chrono::milliseconds>& rescan) const {
    if (line_.search == BusSearch::None) return false;
    if (!searched_) return true;
    return rescan && now - lastSearch_ >= *rescan;
}

void LinePoller::search(std::stop_token stop) {
    std::vector<PollTarget> found;
    std::string error;
    lastSearch_ = std::chrono::steady_clock::now();
    // On failure the earlier targets stay, so the round goes on with them.
    if (!reader_->search(line_.search, stop, found, error)) {
        if (!stop.stop_requested())
            log_.line(line_.port + " bus search failed: " + error + "; trying again next round");
        return;
    }
    searched_ = true;
    summary_.worked = true;
    log_.line(line_.port + " bus search found " + std::to_string(found.size()) + " meters");
    // Replaces the whole list, so a meter this search did not find is no longer polled.
    line_.targets = std::move(found);
}

void LinePoller::readTarget(const PollTarget& target, std::stop_token stop) {
    const auto started = std::chrono::steady_clock::now();
    MeterRead read = reader_->read(target, stop);
    // An interrupted read says nothing about the meter, so it is not delivered, counted or logged.
    if (read.stopped) return;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    app::Reading& reading = read.reading;
    const std::string key = targetKey(target);
    // The meter did not identify itself: its last known identity is used, or else one made from
    // what was asked.
    if (reading.meter.secondaryAddress.empty()) {
        const auto known = known_.find(key);
        reading.meter = known != known_.end() ? known->second : placeholderIdentity(target);
    } else {
        if (!reading.meter.primaryAddress) reading.meter.primaryAddress = target.primaryAddress;
        known_[key] = reading.meter;
    }
    const mbus::ReadOutcome outcome = reading.outcome;
    // Both flags stay true once set. A collision counts as worked and answered, no answer only as
    // worked.
    summary_.worked = summary_.worked || outcome != mbus::ReadOutcome::LineFailed;
    summary_.answered = summary_.answered || (outcome != mbus::ReadOutcome::LineFailed &&
                                              outcome != mbus::ReadOutcome::NoAnswer);
    // An empty text means delivered; any other is the reason it was not, and counts the reading as
    // lost.
    const std::string undelivered = deliver_({line_.port, target}, reading);
    ++summary_.readings;
    if (!undelivered.empty()) ++summary_.lost;
    // Logged last so that the line can include the delivery's result; `took` covers the read
    // alone.
    log_.reading(line_.port, reading, took, read.problem, undelivered);
}

}  // namespace poll
