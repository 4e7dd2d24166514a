#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "app/core/bus_search.h"
#include "bus/meter_writer.h"

namespace app {

/// One write to a meter of the bus search's list, as a value: where it runs and what it does.
struct MeterWriteRequest {
    std::string portName;
    int baudRate = 2400;  ///< the meter's rate (the row's)
    int parity = 2;       ///< 0 none, 1 odd, 2 even
    bus::MeterTarget target;
    bus::MeterWrite write;
    bus::WriteOptions options;
};

/// The write for the meter of `row` on the search's port: by its whole secondary address
/// when the row has one (no other meter can answer it), else by its primary address; at the
/// row's rate. False for a row that names no single meter (a collision, no address at all).
bool writeRequestFor(const FoundMeterRow& row, const BusSearchSettings& settings,
                     const bus::MeterWrite& write, MeterWriteRequest& request);

/// The frames the write would send, one line each ("SND_NKE to 5: 10 40 05 45 16"), for the
/// question before it is sent; empty with `problem` when it cannot be built.
std::string plannedFramesText(const MeterWriteRequest& request, std::string& problem);

/// What a write's outcome shows in the list: after a verified write the row takes the
/// meter's new primary address, rate and secondary address; otherwise it stays.
void applyWriteOutcome(const bus::WriteOutcome& outcome, FoundMeterRow& row);

/// The message after a write, in the dialog's words: "写入并已验证", "表未应答写入", "已应答,
/// 但未能验证", "未发送", "线路出错", "已停止".
std::string writeOutcomeTitle(bus::WriteStatus status);

/// One write on a thread of its own: opens the port, runs `bus::writeMeter`, hands the
/// outcome to `done` (on the write's thread) and ends. A port that cannot be opened ends as
/// LineFailed with the cause in the dialog's words. Not copyable.
class MeterWriteWorker {
  public:
    using Done = std::function<void(const bus::WriteOutcome& outcome)>;

    MeterWriteWorker(MeterWriteRequest request, Done done);
    /// Stops a running write at its next exchange and waits for its thread.
    ~MeterWriteWorker();
    MeterWriteWorker(const MeterWriteWorker&) = delete;
    MeterWriteWorker& operator=(const MeterWriteWorker&) = delete;

    /// Starts the write; does nothing on a second call.
    void start();
    /// Stops the write (it ends as Stopped) and waits until `done` has returned.
    void join();

  private:
    void run(std::stop_token stop);

    MeterWriteRequest request_;
    Done done_;
    std::jthread thread_;
};

}  // namespace app
