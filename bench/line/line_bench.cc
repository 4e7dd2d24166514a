// A whole reading (selection, acknowledgement, 30 ms pause, data request, reply, decoding) with
// the unpaced simulator, once over a pseudo-terminal and once over raw TCP and RFC 2217 on
// loopback. Reports the median of each and what the network lines add to the pseudo-terminal.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scan/scan_worker.h"
#include "sim/pty_meter.h"
#include "sim/tcp_meter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 25;
constexpr double kTargetAddedMs = 5.0;

class BenchOwner : public scan::ScanOwner {
  public:
    void post(scan::ScanMessage message, scan::ScanResult result) override {
        if (message == scan::SCAN_DONE) status = result.status;
    }
    scan::ScanStatus status = scan::ScanStatus::BadReply;
};

/// The median of `kRuns` whole readings at `address`; negative when one failed.
double medianReadingMs(const std::string& address) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        BenchOwner owner;
        scan::ScanRequest request;
        request.lineAddress = address;
        request.meterId = u"06479587";
        const auto begin = Clock::now();
        {
            scan::ScanWorker worker(&owner, request);
            worker.Run();
        }  // the line closes with its worker, as at the next Search
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (owner.status != scan::ScanStatus::Success) {
            std::fprintf(stderr, "reading at %s ended with %d\n", address.c_str(),
                         static_cast<int>(owner.status));
            return -1;
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    sim::PtyMeter pty;
    sim::TcpMeter raw, rfc2217;
    std::string error;
    sim::MeterConfig meter;  // unpaced: the line's own cost is what is measured
    if (!pty.start(meter, error) || !raw.start(meter, "127.0.0.1", 0, false, error) ||
        !rfc2217.start(meter, "127.0.0.1", 0, true, error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    std::printf("whole reading, unpaced simulator, median of %d; target: TCP adds < %.0f ms\n",
                kRuns, kTargetAddedMs);
    const double ptyMs = medianReadingMs(pty.devicePath());
    const double rawMs = medianReadingMs(raw.url());
    const double rfcMs = medianReadingMs(rfc2217.url());
    if (ptyMs < 0 || rawMs < 0 || rfcMs < 0) return 1;
    std::printf("  pseudo-terminal  %7.2f ms\n", ptyMs);
    std::printf("  raw TCP          %7.2f ms  (adds %+.2f ms: %s)\n", rawMs, rawMs - ptyMs,
                rawMs - ptyMs < kTargetAddedMs ? "within target" : "OVER TARGET");
    std::printf(
        "  RFC 2217         %7.2f ms  (adds %+.2f ms; includes the settings' negotiation)\n", rfcMs,
        rfcMs - ptyMs);
    return rawMs - ptyMs < kTargetAddedMs ? 0 : 1;
}
