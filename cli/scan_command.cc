#include "cli/scan_command.h"

#include <chrono>
#include <cstdio>

#include "bus/bus_master.h"
#include "cli/bus_options.h"
#include "cli/bus_report.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "cli/stop_on_signal.h"

namespace cli {
namespace {

constexpr int kProgressEvery = 20;

constexpr const char* kSummary =
    "Finds the meters of a bus: every primary address, or a wildcard search by secondary\n"
    "address. Progress goes to standard error; Ctrl-C ends the search with what was found\n"
    "(exit 130).\n";

// The steady clock keeps the elapsed time right when the system time is changed during a scan.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes one line per colliding mask; the hint is left out when hex digits were already part of
// the search.
void printUnresolved(const std::vector<bus::SecondaryAddress>& unresolved, bool hexDigits) {
    for (const bus::SecondaryAddress& mask : unresolved) {
        std::fprintf(stderr,
                     "duvaro-cli scan: meters still collide under %s and cannot be told apart%s\n",
                     bus::formatSecondaryAddress(mask).c_str(),
                     hexDigits ? "" : " (--hex-digits may find them)");
    }
}

}  // namespace

int runScanCommand(int argc, char** argv) {
    BusOptions options;
    OptionTable table("scan", kSummary);
    table.add(busLineRows(options)).add(busSearchRows(options)).add(formatOption(options.format));
    if (int status = 0; !readCommandLine(table, argc, argv, status)) return status;
    StopOnSignal stopper;
    BusSession session;
    if (int status =
            openBusSession("scan", options.port, busSettings(options), true, session, &stopper);
        status != kExitSuccess)
        return status;
    bus::BusMaster& master = *session.master;

    const auto start = std::chrono::steady_clock::now();
    std::string report;
    bool stopped = false;
    if (options.primary) {
        bus::PrimaryScanResult result = master.scanPrimary(
            [&](const bus::PrimaryProgress& progress) {
                const int address = progress.primary;
                if ((address + 1) % kProgressEvery == 0 || address == bus::kMaxPrimaryAddress)
                    std::fprintf(stderr, "addresses tried %d, answered %d, %.1f s\n", address + 1,
                                 progress.found, secondsSince(start));
                return true;
            },
            stopper.token());
        report = formatPrimaryEntries(result.entries, options.format);
        stopped = result.stopped;
    } else {
        bus::SearchOptions search;
        search.mask = options.mask;
        search.hexDigits = options.hexDigits;
        bus::SearchResult result = master.searchSecondary(
            search,
            [&](const bus::SearchProgress& progress) {
                if (!progress.meter && progress.probes % kProgressEvery == 0)
                    std::fprintf(stderr, "selections %d, meters found %d, %.1f s, at %s\n",
                                 progress.probes, progress.found, secondsSince(start),
                                 bus::formatSecondaryAddress(progress.mask).c_str());
                return true;
            },
            stopper.token());
        std::fprintf(stderr, "selections %d, meters found %zu, %.1f s\n", result.probes,
                     result.meters.size(), secondsSince(start));
        printUnresolved(result.unresolved, options.hexDigits);
        if (result.gaveUp)
            std::fputs(
                "duvaro-cli scan: the bus answers like more meters than a bus holds; the "
                "search gave up\n",
                stderr);
        report = formatFoundMeters(result.meters, options.format);
        stopped = result.stopped;
    }
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    // A line that broke or gave nothing but garbage ends the search like a bad reply ends a
    // read: the line was there, what came over it was no answer.
    if (!master.failure().empty() && !stopper.signalled()) {
        std::fprintf(stderr, "duvaro-cli scan: the %s stopped: %s\n",
                     options.primary ? "scan" : "search", master.failure().c_str());
        return kExitBadReply;
    }
    if (stopped || stopper.signalled()) {
        std::fputs("duvaro-cli scan: stopped; the list holds what was found so far\n", stderr);
        return kExitInterrupted;
    }
    return kExitSuccess;
}

}  // namespace cli
