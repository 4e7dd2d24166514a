/*
 * Runs one bus search on a worker thread and turns what it finds into list rows and a status text.
 * The worker opens the port, scans by primary address or searches by secondary address, and passes
 * rows to the listener from inside the master's callbacks while the search is under way. The
 * totals are taken from the result afterwards and go out with searchEnded, which also reports a
 * port that did not open. Listener calls arrive on the worker's thread, so a listener must not
 * join or destroy the worker from within one.
 */
#include "app/core/bus_search.h"

#include "app/core/configured_bus.h"
#include "bus/bus_master.h"
#include "mbus/identification.h"

namespace app {
namespace {

/// The least a collision hides: two meters answering at one address.
constexpr int kMetersPerCollision = 2;

// A collision passes its secondary address as unknown even when the entry has one, since it could
// not stand for all the meters there. That empties every column but the primary address, and the
// collision text then takes the first.
FoundMeterRow rowFor(const bus::PrimaryEntry& entry, int baudRate) {
    FoundMeterRow row = foundMeterRow(entry.secondary, entry.hasSecondary && !entry.collision,
                                      entry.primary, baudRate);
    if (entry.collision) {
        row.collision = true;
        row.columns[0] = "冲突: 多个表";
    }
    return row;
}

}  // namespace

FoundMeterRow foundMeterRow(const bus::SecondaryAddress& address, bool known, int primary,
                            int baudRate) {
    // A text is shown only when the address is known and this part of it is not a wildcard.
    auto part = [known](bool has, const std::string& text) {
        return known && has ? text : std::string();
    };
    FoundMeterRow row;
    // The order matters to other code: rowFor overwrites the first column for a collision, and
    // applyWriteOutcome updates the last as the primary address.
    row.columns = {
        part(true, bus::formatSecondaryAddress(address)),
        part(true, bus::identificationText(address)),
        part(address.manufacturer != bus::kAnyManufacturer,
             bus::manufacturerLetters(address.manufacturer)),
        part(address.version != bus::kAnyVersion, std::to_string(address.version)),
        part(address.medium != bus::kAnyMedium, mbus::mediumText(address.medium)),
        primary >= 0 ? std::to_string(primary) : std::string(),
    };
    row.primary = primary;
    row.baudRate = baudRate;
    // An address with wildcards still fills the columns it can, but is not kept as the row's
    // secondary address, because a later write would use it to pick out a single meter.
    row.hasSecondary = known && bus::isWholeAddress(address);
    if (row.hasSecondary) row.secondary = address;
    // The number the main dialog takes: eight decimal digits.
    if (known) {
        row.number = bus::identificationText(address);
        for (char c : row.number)
            if (c < '0' || c > '9') row.number.clear();
    }
    return row;
}

std::string busSearchSummary(const BusSearchEnd& end) {
    std::string text;
    switch (end.kind) {
        case BusSearchEnd::Kind::Complete:
            text = "搜索完成, 找到";
            break;
        case BusSearchEnd::Kind::Cancelled:
            text = "已取消, 找到";
            break;
        case BusSearchEnd::Kind::Failed:
            text = "搜索失败, 找到";
            break;
    }
    // Either sign of meters that could not be told apart makes the count a lower limit. One single
    // meter and a collision at address 5 count as 1 + 2 = 3, giving "搜索完成, 找到至少 3 个表 (地址 5 冲突)".
    const bool atLeast = !end.collidingAddresses.empty() || end.unresolved > 0;
    text += atLeast ? "至少 " : " ";
    text += std::to_string(end.meters) + " 个表";
    if (!end.collidingAddresses.empty()) {
        text += " (地址 ";
        for (std::size_t i = 0; i < end.collidingAddresses.size(); ++i) {
            if (i > 0) text += ", ";
            text += std::to_string(end.collidingAddresses[i]);
        }
        text += " 冲突)";
    } else if (end.unresolved > 0) {
        text += " (" + std::to_string(end.unresolved) + " 处冲突未能分开)";
    }
    return text;
}

BusSearchWorker::BusSearchWorker(BusSearchListener& listener, BusSearchSettings settings,
                                 BusSearchMethod method)
    : listener_(listener), settings_(std::move(settings)), method_(method) {}

BusSearchWorker::~BusSearchWorker() { join(); }

void BusSearchWorker::start() {
    // A thread that has finished stays joinable until it is joined, so this also prevents a
    // restart after the search has ended by itself.
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// Only a request, so it returns at once; before start() it has no effect.
void BusSearchWorker::stop() { thread_.request_stop(); }

void BusSearchWorker::join() {
    // Lets the destructor follow an explicit join(), and covers a worker that was never started.
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
}

void BusSearchWorker::run(std::stop_token stop) {
    BusSearchEnd end;
    // Lives until run() returns, so the port can still be held while searchEnded is being handled.
    // Wait for join() before opening the same port again.
    ConfiguredBus bus;
    std::string cause;
    if (!openConfiguredBus(settings_.portName, settings_.baudRate, settings_.parity, bus, cause,
                           stop)) {
        // A search cancelled while a gateway still connects ends as cancelled, not failed.
        if (stop.stop_requested()) {
            end.kind = BusSearchEnd::Kind::Cancelled;
        } else {
            end.kind = BusSearchEnd::Kind::Failed;
            end.cause = cause;
        }
        listener_.searchEnded(end);
        return;
    }
    bus::BusMaster& master = *bus.master;
    // Each meter is listed the moment the search finds it, so a long search shows its way and
    // a cancelled one keeps what it found; the rows come in the order of the result.
    bool stopped = false;
    if (method_ == BusSearchMethod::Primary) {
        const bus::PrimaryScanResult result = master.scanPrimary(
            [this](const bus::PrimaryProgress& progress) {
                listener_.addressProbed(progress.primary);
                if (progress.entry) listener_.rowFound(rowFor(*progress.entry, settings_.baudRate));
                return true;
            },
            stop);
        stopped = result.stopped;
        // Counted from the result, not in the callback. Meters at 1 and 7 with a collision at 5
        // give 3 rows and 1 + 1 + 2 = 4 meters.
        for (const bus::PrimaryEntry& entry : result.entries) {
            ++end.rows;
            if (entry.collision) {
                end.meters += kMetersPerCollision;
                end.collidingAddresses.push_back(entry.primary);
            } else {
                ++end.meters;
            }
        }
    } else {
        const bus::SearchResult result = master.searchSecondary(
            {},
            [this](const bus::SearchProgress& progress) {
                if (progress.meter) {
                    listener_.rowFound(foundMeterRow(progress.meter->secondary, true,
                                                     progress.meter->primary, settings_.baudRate));
                } else {
                    listener_.selectionsMade(progress.probes, progress.found);
                }
                return true;
            },
            stop);
        stopped = result.stopped;
        // Rows and meters are equal here because this method lists no collision rows.
        end.rows = end.meters = static_cast<int>(result.meters.size());
        // A stopped search leaves masks it had not narrowed yet; only a whole one's count.
        if (!stopped) end.unresolved = static_cast<int>(result.unresolved.size());
    }
    // A line failure outranks `stopped`, unless the user asked to stop: then the error is not
    // reported as the reason. A stop request that comes too late for the search to report it
    // leaves the kind at Complete. The counts gathered so far are kept in each case.
    if (!master.failure().empty() && !stop.stop_requested()) {
        end.kind = BusSearchEnd::Kind::Failed;
        end.cause = "线路在搜索中出错 (" + master.failure() + ")";
    } else if (stopped) {
        end.kind = BusSearchEnd::Kind::Cancelled;
    }
    listener_.searchEnded(end);
}

}  // namespace app
