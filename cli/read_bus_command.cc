#include "cli/read_bus_command.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/core/point_table.h"
#include "bus/bus_master.h"
#include "cli/bus_options.h"
#include "cli/bus_read.h"
#include "cli/bus_report.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "cli/stop_on_signal.h"
#include "text/ansi_text.h"
#include "xls/workbook.h"

namespace cli {
namespace {

constexpr const char* kSummary =
    "Finds the meters (secondary search unless --primary), reads each one and writes one\n"
    "workbook with a sheet per meter read, in the order found.\n";

/// One meter to read and how it went.
struct BusMeter {
    bus::MeterTarget target;
    std::string name;  ///< its secondary address, or "primary N"
    bool collision = false;
    bool attempted = false;
    bus::MeterReadout readout;
    app::PointList points;
    int sheet = 0;  ///< its sheet (from 1), 0 when it has none
};

std::vector<BusMeter> findMeters(bus::BusMaster& master, const BusOptions& options,
                                 std::stop_token stop, bool& complete) {
    std::vector<BusMeter> meters;
    if (options.primary) {
        bus::PrimaryScanResult result = master.scanPrimary({}, stop);
        complete = !result.stopped;
        for (const bus::PrimaryEntry& entry : result.entries) {
            BusMeter meter;
            meter.target = bus::MeterTarget::primary(entry.primary);
            meter.name = entry.hasSecondary ? bus::formatSecondaryAddress(entry.secondary)
                                            : "primary " + std::to_string(entry.primary);
            meter.collision = entry.collision;
            meters.push_back(std::move(meter));
        }
        return meters;
    }
    bus::SearchOptions search;
    search.mask = options.mask;
    search.hexDigits = options.hexDigits;
    bus::SearchResult result = master.searchSecondary(search, {}, stop);
    complete = !result.stopped;
    for (const bus::SecondaryAddress& mask : result.unresolved)
        std::fprintf(stderr, "duvaro-cli read-bus: meters still collide under %s; not read\n",
                     bus::formatSecondaryAddress(mask).c_str());
    for (const bus::FoundMeter& found : result.meters) {
        BusMeter meter;
        meter.target = bus::MeterTarget::secondary(found.secondary);
        meter.name = bus::formatSecondaryAddress(found.secondary);
        meters.push_back(std::move(meter));
    }
    return meters;
}

std::string outcomeText(const BusMeter& meter) {
    if (meter.collision) return "collision: several meters share this primary address";
    if (!meter.attempted) return "not read: the run was stopped";
    std::string text = bus::readStatusText(meter.readout.status);
    if (!meter.readout.message.empty()) text += ": " + meter.readout.message;
    return text;
}

bool saveWorkbook(const std::vector<BusMeter>& meters, int sheets, const std::string& path) {
    xls::Workbook workbook;
    workbook.create(sheets);
    for (const BusMeter& meter : meters) {
        if (meter.sheet == 0) continue;
        app::fillPointTable(workbook, meter.points, meter.sheet - 1);
        // Each sheet is named after its meter. Meters given the same secondary address share
        // no sheet name: the later one found by a primary scan goes by its primary address.
        if (!workbook.setSheetName(meter.sheet - 1, text::ansiToUtf16(meter.name)) &&
            meter.target.byPrimary)
            workbook.setSheetName(
                meter.sheet - 1,
                text::ansiToUtf16("primary " + std::to_string(meter.target.primaryAddress)));
    }
    if (workbook.saveAs(path)) return true;
    std::fprintf(stderr, "duvaro-cli read-bus: cannot write %s: %s\n", path.c_str(),
                 workbook.fileError().empty() ? "the workbook could not be built"
                                              : workbook.fileError().c_str());
    return false;
}

}  // namespace

int runReadBusCommand(int argc, char** argv) {
    BusOptions options;
    OptionTable table("read-bus", kSummary);
    OptionRow xls = textOption("--xls", "FILE", options.xlsPath, "the workbook to write");
    xls.required = true;
    table.add(busLineRows(options))
        .add(busSearchRows(options))
        .add(maxTelegramsOption(options.maxTelegrams))
        .add(xls)
        .add(textOption("--xml-dir", "DIR", options.xmlDir,
                        "gets each meter's documents as SECONDARY.xml (or primary-N.xml), later "
                        "telegrams as NAME-2.xml ..."));
    if (int status = 0; !readCommandLine(table, argc, argv, status)) return status;
    if (!options.xmlDir.empty()) {
        struct stat folder {};
        if (::stat(options.xmlDir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            std::fprintf(stderr, "duvaro-cli read-bus: --xml-dir %s is not a folder\n",
                         options.xmlDir.c_str());
            return kExitCannotCreate;
        }
    }
    StopOnSignal stopper;
    BusSession session;
    if (!openBusSession("read-bus", options.port, busSettings(options), true, session,
                        stopper.token()))
        return stopper.signalled() ? kExitInterrupted : kExitPortFailed;
    bus::BusMaster& master = *session.master;

    bool complete = false;
    std::vector<BusMeter> meters = findMeters(master, options, stopper.token(), complete);
    // Each readout starts the master's failure afresh: the search's is kept here.
    const std::string searchFailure = stopper.signalled() ? std::string() : master.failure();
    std::fprintf(stderr, "duvaro-cli read-bus: %zu meters found%s\n", meters.size(),
                 complete ? "" : " before the search stopped");
    if (!searchFailure.empty())
        std::fprintf(stderr, "duvaro-cli read-bus: the search stopped: %s\n",
                     searchFailure.c_str());
    int sheets = 0;
    bool allRead = true;
    for (BusMeter& meter : meters) {
        if (stopper.signalled()) break;
        if (meter.collision) {
            allRead = false;
            continue;
        }
        meter.attempted = true;
        meter.readout = master.readMeter(meter.target, stopper.token());
        std::fprintf(stderr, "%s: %s\n", meter.name.c_str(), outcomeText(meter).c_str());
        if (meter.readout.status != bus::ReadStatus::Ok) {
            allRead = false;
            continue;
        }
        app::MeterIdentification identification;
        readoutPoints(meter.readout, identification, meter.points);
        meter.sheet = ++sheets;
    }

    bool written = saveWorkbook(meters, sheets, options.xlsPath);
    std::vector<std::vector<std::string>> rows = {
        {"Meter", "Primary", "Sheet", "Records", "Outcome"}};
    for (const BusMeter& meter : meters) {
        const bus::MeterReadout& readout = meter.readout;
        if (!options.xmlDir.empty() && !readout.xmlDocuments.empty()) {
            std::string file = meter.target.byPrimary && meter.name.rfind("primary ", 0) == 0
                                   ? "primary-" + std::to_string(meter.target.primaryAddress)
                                   : meter.name;
            written = writeTelegramDocuments("read-bus", readout.xmlDocuments,
                                             options.xmlDir + "/" + file + ".xml") &&
                      written;
        }
        int primary = meter.target.byPrimary ? meter.target.primaryAddress : readout.primaryAddress;
        rows.push_back({meter.name, primary >= 0 ? std::to_string(primary) : "",
                        meter.sheet > 0 ? std::to_string(meter.sheet) : "",
                        std::to_string(meter.points.size()), outcomeText(meter)});
    }
    const std::string report = formatTable(rows);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    // A line that broke or gave nothing but garbage is a bad reply, as in `read`; each meter's
    // row says what happened to it.
    if (!searchFailure.empty() && !stopper.signalled()) return kExitBadReply;
    if (!written) return kExitCannotCreate;
    if (!complete || stopper.signalled()) return kExitInterrupted;
    return allRead ? kExitSuccess : kExitBadReply;
}

}  // namespace cli
