/*
 * Prepares one write to a listed meter, runs it on a worker thread and carries the outcome back
 * into the row. A request is built from the row and the search's settings, and its frames can be
 * shown as text before anything is sent. The worker then opens the port, writes and hands the
 * outcome to its callback on its own thread. The row changes only when that outcome is applied to
 * it.
 */
#include "app/core/meter_write_job.h"

#include "app/core/configured_bus.h"
#include "mbus/hex_bytes.h"

namespace app {

bool writeRequestFor(const FoundMeterRow& row, const BusSearchSettings& settings,
                     const bus::MeterWrite& write, MeterWriteRequest& request) {
    // Refused before `request` is touched. A collision has a primary address, but several meters
    // would answer a write to it.
    if (row.collision || (!row.hasSecondary && row.primary < 0)) return false;
    request.portName = settings.portName;
    // The row's rate comes first because an earlier write may have moved this meter: a row at 9600
    // from a search at 2400 is written at 9600. A rate of 0 falls back to the search's.
    request.baudRate = row.baudRate > 0 ? row.baudRate : settings.baudRate;
    request.parity = settings.parity;
    request.target = row.hasSecondary ? bus::MeterTarget::secondary(row.secondary)
                                      : bus::MeterTarget::primary(row.primary);
    request.write = write;
    return true;
}

std::string plannedFramesText(const MeterWriteRequest& request, std::string& problem) {
    std::vector<bus::PlannedFrame> frames;
    // Uses the same target, write and force option that the worker later passes on, so the preview
    // matches the request.
    if (!bus::planWrite(request.target, request.write, request.options.force, frames, problem))
        return {};
    std::string text;
    for (const bus::PlannedFrame& frame : frames)
        text += frame.step + ": " + bus::describeRequest(frame.bytes) + ": " +
                mbus::hexBytesText(frame.bytes) + "\n";
    return text;
}

void applyWriteOutcome(const bus::WriteOutcome& outcome, FoundMeterRow& row) {
    if (outcome.status != bus::WriteStatus::Verified || !outcome.known) return;
    if (outcome.hasSecondary && bus::isWholeAddress(outcome.secondary)) {
        // Rebuilding the whole row keeps its columns, number and stored address in step with each
        // other.
        row = foundMeterRow(outcome.secondary, true, outcome.primaryAddress, outcome.baudRate);
        return;
    }
    // A reply without the whole address: only the primary address and the rate move.
    row.primary = outcome.primaryAddress;
    // The primary address is the last column; the other columns keep what the search found.
    row.columns.back() = row.primary >= 0 ? std::to_string(row.primary) : std::string();
    row.baudRate = outcome.baudRate;
}

std::string writeOutcomeTitle(bus::WriteStatus status) {
    switch (status) {
        case bus::WriteStatus::Verified:
            return "写入并已验证";
        case bus::WriteStatus::NotAcknowledged:
            return "表未应答写入";
        case bus::WriteStatus::NotVerified:
            return "已应答, 但未能验证";
        case bus::WriteStatus::Refused:
            return "未发送";
        case bus::WriteStatus::LineFailed:
            return "线路出错";
        case bus::WriteStatus::Stopped:
            return "已停止";
    }
    return "";
}

MeterWriteWorker::MeterWriteWorker(MeterWriteRequest request, Done done)
    : request_(std::move(request)), done_(std::move(done)) {}

MeterWriteWorker::~MeterWriteWorker() { join(); }

void MeterWriteWorker::start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void MeterWriteWorker::join() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    // Waits for the callback as well, so the callback must not call join() or wait for the thread
    // that does.
    thread_.join();
}

void MeterWriteWorker::run(std::stop_token stop) {
    ConfiguredBus bus;
    bus::WriteOutcome outcome;
    if (!openConfiguredBus(request_.portName, request_.baudRate, request_.parity, bus,
                           outcome.message, stop)) {
        // The open call has already put its cause into outcome.message, which stays there even
        // when the status is Stopped.
        outcome.status =
            stop.stop_requested() ? bus::WriteStatus::Stopped : bus::WriteStatus::LineFailed;
        done_(outcome);
        return;
    }
    done_(bus::writeMeter(*bus.master, request_.target, request_.write, request_.options, stop));
}

}  // namespace app
