// A whole scan against the paced simulator: selection, 30 ms pause, data request, reply,
// decoding. Compares the scan time with the wire time of the bytes exchanged plus the pause.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "scan/scan_worker.h"
#include "sim/pty_meter.h"
#include "sim/samples.h"

namespace {

using Clock = std::chrono::steady_clock;

// With an even count, the median taken below is times[4], the fifth smallest of the eight, not the
// mean of the middle two.
constexpr int kRuns = 8;
constexpr double kPauseMs = 30.0;
constexpr double kTargetOverheadMs = 60.0;
constexpr std::size_t kSelectBytes = 17, kAckBytes = 1, kRequestBytes = 5;

// Receives what the worker posts and keeps just the final status; progress messages and the
// result's other contents are dropped.
class BenchOwner : public scan::ScanOwner {
  public:
    void post(scan::ScanMessage message, scan::ScanResult result) override {
        if (message == scan::SCAN_DONE) lastStatus = result.status;
    }
    // Starts as a failure, so a run that ends without posting SCAN_DONE is reported instead of
    // passing as a success.
    scan::ScanStatus lastStatus = scan::ScanStatus::BadReply;
};

/// Runs the scans at one rate; false when one of them did not succeed.
bool benchmarkRate(int baud, int parity) {
    sim::MeterConfig config;
    config.baudRate = baud;
    config.parity = parity;
    config.paced = true;
    sim::PtyMeter meter;
    std::string error;
    if (!meter.start(config, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return false;
    }
    std::size_t replyBytes = sim::findSample(sim::defaultSampleName())->reply.size();
    std::size_t wireBytes = kSelectBytes + kAckBytes + kRequestBytes + replyBytes;
    // A character is a start bit, eight data bits and a stop bit, plus one more bit with parity.
    // At 2400 baud with parity, the 23 bytes besides the reply take 1000 * 23 * 11 / 2400 = 105.4
    // ms.
    int bitsPerByte = parity == 0 ? 10 : 11;
    double wireMs = 1000.0 * static_cast<double>(wireBytes) * bitsPerByte / baud + kPauseMs;

    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh owner for each run keeps the status of an earlier success from hiding a later
        // failure.
        BenchOwner owner;
        scan::ScanRequest request;
        request.lineAddress = meter.devicePath();
        request.settings.baudRate = baud;
        request.settings.parity = static_cast<line::Parity>(parity);
        request.meterId = u"06479587";
        scan::ScanWorker worker(&owner, request);
        auto begin = Clock::now();
        worker.Run();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        // The status is read as soon as Run returns, so the outcome must have been posted by then.
        if (owner.lastStatus != scan::ScanStatus::Success) {
            std::fprintf(stderr, "scan at %d baud ended with %d\n", baud,
                         static_cast<int>(owner.lastStatus));
            return false;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    double median = times[times.size() / 2];
    double overhead = median - wireMs;
    std::printf(
        "%6d baud  %3zu bytes x %d bits  wire+pause %7.1f ms  scan median %7.1f ms "
        "(min %7.1f, max %7.1f)  overhead %5.1f ms  %s\n",
        baud, wireBytes, bitsPerByte, wireMs, median, times.front(), times.back(), overhead,
        overhead < kTargetOverheadMs ? "within target" : "OVER TARGET");
    return true;
}

}  // namespace

int main() {
    std::printf("whole scan against the paced simulator, %d runs each, target overhead < %.0f ms\n",
                kRuns, kTargetOverheadMs);
    // A failure at 2400 skips 9600. Missing the target overhead is only printed and leaves the
    // exit code at 0.
    bool ok = benchmarkRate(2400, 2) && benchmarkRate(9600, 2);
    return ok ? 0 : 1;
}
