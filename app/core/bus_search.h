#pragma once

#include <map>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "bus/secondary_address.h"

namespace app {

/// What a bus search runs on: the main dialog's port and line settings.
struct BusSearchSettings {
    std::string portName;
    int baudRate = 2400;
    int parity = 2;  ///< 0 none, 1 odd, 2 even
};

enum class BusSearchMethod { Primary, Secondary };

/// One meter found, or one primary address where several answered at once, as a row of the
/// list: the columns of `duvaro-cli scan` as texts.
struct FoundMeterRow {
    /// Secondary address, number, manufacturer, version, medium, primary address; a collision
    /// shows "冲突: 多个表" and the primary address only.
    std::vector<std::string> columns;
    /// The eight decimal digits the main dialog reads; empty when there are none.
    std::string number;
    /// The primary address, -1 when not known.
    int primary = -1;
    /// Several meters answered at `primary`.
    bool collision = false;
    /// The meter's whole secondary address, when its reply gave one.
    bool hasSecondary = false;
    bus::SecondaryAddress secondary;
    /// The rate it answers at (the search's, until a write moves it).
    int baudRate = 0;
};

/// The row of a meter: its secondary address as far as `known` (the columns of the parts that
/// are wildcards stay empty), its primary address (-1: none) and rate.
FoundMeterRow foundMeterRow(const bus::SecondaryAddress& address, bool known, int primary,
                            int baudRate);

/// How a search ended and what it found, for the status line.
struct BusSearchEnd {
    enum class Kind { Complete, Cancelled, Failed } kind = Kind::Complete;
    /// Failed: why, in Chinese with the line's own words in brackets.
    std::string cause;
    /// Rows listed.
    int rows = 0;
    /// Meters found, counting each collision as the two meters it takes at least.
    int meters = 0;
    /// Primary addresses at which several meters answered.
    std::vector<int> collidingAddresses;
    /// Selection masks under which a secondary search could not tell meters apart.
    int unresolved = 0;
};

/// The status line after a search: "搜索完成, 找到 3 个表", "已取消, 找到至少 3 个表 (地址 5
/// 冲突)", "搜索失败, 找到 0 个表". A collision makes the count "at least", so it is never
/// lower than the meters on the bus.
std::string busSearchSummary(const BusSearchEnd& end);

/// What the bus search dialog keeps for its next opening: the method chosen and, for each port
/// searched, the rows and status of its last search.
struct BusSearchMemory {
    struct PortSearch {
        std::vector<FoundMeterRow> rows;
        std::string summary;
    };
    BusSearchMethod method = BusSearchMethod::Secondary;
    std::map<std::string, PortSearch> ports;
};

/// Where a running search reports. Called on the search's own thread, in order; must hand
/// the news on and return at once.
class BusSearchListener {
  public:
    virtual ~BusSearchListener() = default;
    /// Primary scan: the address just probed (0-250).
    virtual void addressProbed(int primary) = 0;
    /// Secondary search: selections made and meters found so far.
    virtual void selectionsMade(int probes, int found) = 0;
    /// A row for the list, the moment its meter (or collision) is found.
    virtual void rowFound(const FoundMeterRow& row) = 0;
    /// The last call of a search.
    virtual void searchEnded(const BusSearchEnd& end) = 0;
};

/// One bus search on a thread of its own: opens the port, searches, reports to the listener
/// and ends. The listener must outlive the worker. Not copyable.
class BusSearchWorker {
  public:
    BusSearchWorker(BusSearchListener& listener, BusSearchSettings settings,
                    BusSearchMethod method);
    /// Stops a running search and waits for its thread.
    ~BusSearchWorker();
    BusSearchWorker(const BusSearchWorker&) = delete;
    BusSearchWorker& operator=(const BusSearchWorker&) = delete;

    /// Starts the search; does nothing on a second call.
    void start();
    /// Asks the search to stop; it ends at its next exchange, with what it found, as
    /// Cancelled.
    void stop();
    /// Stops the search and waits until it has ended (its last call, `searchEnded` with
    /// Cancelled, may come meanwhile); no call to the listener follows its return.
    void join();

  private:
    void run(std::stop_token stop);

    BusSearchListener& listener_;
    BusSearchSettings settings_;
    BusSearchMethod method_;
    std::jthread thread_;
};

}  // namespace app
