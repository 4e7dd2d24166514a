#include "cli/read_bus_command.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/core/point_table.h"
#include "app/core/reading_report.h"
#include "bus/bus_master.h"
#include "cli/bus_options.h"
#include "cli/bus_read.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "cli/stop_on_signal.h"
#include "cli/text_table.h"
#include "files/make_folder.h"
#include "text/ansi_text.h"
#include "text/json_writer.h"
#include "xls/workbook.h"

namespace cli {
namespace {

constexpr const char* kSummary =
    "Finds the meters (secondary search unless --primary), reads each one and writes one\n"
    "workbook with a sheet per meter read, in the order found. The table on standard output\n"
    "says how each meter went; --format json or csv writes instead every meter's outcome and\n"
    "records, with what each record means (then --xls is not required).\n";

/// One meter to read and how it went.
struct BusMeter {
    bus::MeterTarget target;
    std::string name;  ///< its secondary address, or "primary N"
    bool collision = false;
    bool attempted = false;
    bus::MeterReadout readout;
    app::MeterIdentification identification;
    app::PointList points;
    app::RecordMeanings meanings;
    int sheet = 0;  ///< its sheet (from 1), 0 when it has none
};

// Sets `complete` to false when the search was stopped; the meters found up to then are returned
// all the same.
std::vector<BusMeter> findMeters(bus::BusMaster& master, const BusOptions& options,
                                 std::stop_token stop, bool& complete) {
    std::vector<BusMeter> meters;
    if (options.primary) {
        bus::PrimaryScanResult result = master.scanPrimary({}, stop);
        complete = !result.stopped;
        for (const bus::PrimaryEntry& entry : result.entries) {
            BusMeter meter;
            meter.target = bus::MeterTarget::primary(entry.primary);
            // Only the name takes the secondary address. The target stays primary, so the read
            // still goes to the primary address that the scan found.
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
    std::string text(mbus::outcomeText(meter.readout.status));
    if (!meter.readout.message.empty()) text += ": " + meter.readout.message;
    return text;
}

// How a meter went, as the history and the payloads name it.
mbus::ReadOutcome outcomeOf(const BusMeter& meter) {
    if (meter.collision) return mbus::ReadOutcome::Collision;
    if (!meter.attempted) return mbus::ReadOutcome::Stopped;
    return meter.readout.status;
}

int primaryOf(const BusMeter& meter) {
    return meter.target.byPrimary ? meter.target.primaryAddress : meter.readout.primaryAddress;
}

// One object per meter: "meter", "primary", "outcome", "message" and then the members of
// `read --format json`.
std::string metersJson(const std::vector<BusMeter>& meters) {
    text::JsonWriter json;
    json.beginArray();
    for (const BusMeter& meter : meters) {
        json.beginObject().key("meter").string(meter.name).key("primary");
        if (primaryOf(meter) >= 0) {
            json.integer(primaryOf(meter));
        } else {
            json.null();
        }
        json.key("outcome").string(mbus::outcomeName(outcomeOf(meter)));
        json.key("message").string(outcomeText(meter));
        app::writeReadingMembers(json, meter.identification, meter.points, meter.meanings);
        json.endObject();
    }
    json.endArray();
    return json.text() + "\n";
}

// One table: the meter's columns, then those of `read --format csv`; a meter without records
// has one row with its outcome alone.
std::string metersCsv(const std::vector<BusMeter>& meters) {
    std::string out = "meter,primary,outcome," + app::readingCsvHeader() + "\n";
    for (const BusMeter& meter : meters) {
        const std::string prefix =
            app::csvField(meter.name) + "," +
            (primaryOf(meter) >= 0 ? std::to_string(primaryOf(meter)) : std::string()) + "," +
            std::string(mbus::outcomeName(outcomeOf(meter))) + ",";
        if (meter.points.empty()) {
            const std::string header = app::readingCsvHeader();
            out += prefix + std::string(std::count(header.begin(), header.end(), ','), ',') + "\n";
        }
        out += app::readingCsvRows(meter.identification, meter.points, meter.meanings, prefix);
    }
    return out;
}

bool saveWorkbook(const std::vector<BusMeter>& meters, int sheets, const std::string& path) {
    xls::Workbook workbook;
    workbook.create(sheets);
    for (const BusMeter& meter : meters) {
        // Sheet numbers count from 1 while the workbook's indexes count from 0, hence the `- 1`
        // below; 0 marks a meter without a sheet.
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
    table.add(busLineRows(options))
        .add(busSearchRows(options))
        .add(maxTelegramsOption(options.maxTelegrams))
        .add(textOption("--xls", "FILE", options.xlsPath,
                        "the workbook to write (required unless --format is json or csv)"))
        .add(textOption("--xml-dir", "DIR", options.xmlDir,
                        "gets each meter's documents as SECONDARY.xml (or primary-N.xml), later "
                        "telegrams as NAME-2.xml ...; the folder is made if it is not there"))
        .add(formatOption(options.format));
    if (int status = 0; !readCommandLine(table, argc, argv, status)) return status;
    const bool listReadings = options.format != app::ReportFormat::Table;
    if (options.xlsPath.empty() && !listReadings)
        return table.usageError("--xls is required (or --format json|csv)");
    // Made before the bus is touched, as mkdir -p would: a folder that cannot be had costs no
    // search.
    if (std::string why; !options.xmlDir.empty() && !files::makeFolders(options.xmlDir, why)) {
        std::fprintf(stderr, "duvaro-cli read-bus: --xml-dir: %s\n", why.c_str());
        return kExitCannotCreate;
    }
    StopOnSignal stopper;
    BusSession session;
    if (int status =
            openBusSession("read-bus", options.port, busSettings(options), true, session, &stopper);
        status != kExitSuccess)
        return status;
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
        if (meter.readout.status != mbus::ReadOutcome::Ok) {
            allRead = false;
            continue;
        }
        readoutPoints(meter.readout, meter.identification, meter.points);
        meter.meanings = app::telegramMeanings(meter.readout.telegrams, meter.points.size(),
                                               app::FollowMarkers::DroppedBetweenTelegrams);
        meter.sheet = ++sheets;
    }

    bool written = options.xlsPath.empty() || saveWorkbook(meters, sheets, options.xlsPath);
    std::vector<std::vector<std::string>> rows = {
        {"Meter", "Primary", "Sheet", "Records", "Outcome"}};
    std::set<std::string> files;
    for (const BusMeter& meter : meters) {
        const bus::MeterReadout& readout = meter.readout;
        if (!options.xmlDir.empty() && !readout.xmlDocuments.empty()) {
            // As with the sheets, a meter of a primary scan whose secondary address an earlier
            // one has goes by its primary address: its documents would replace the other's.
            std::string file = meter.name;
            if (meter.target.byPrimary &&
                (meter.name.starts_with("primary ") || files.count(meter.name) != 0))
                file = "primary-" + std::to_string(meter.target.primaryAddress);
            files.insert(file);
            written = writeTelegramDocuments("read-bus", readout.xmlDocuments,
                                             options.xmlDir + "/" + file + ".xml") &&
                      written;
        }
        const int primary = primaryOf(meter);
        rows.push_back({meter.name, primary >= 0 ? std::to_string(primary) : "",
                        meter.sheet > 0 ? std::to_string(meter.sheet) : "",
                        std::to_string(meter.points.size()), outcomeText(meter)});
    }
    const std::string report = options.format == app::ReportFormat::Json  ? metersJson(meters)
                               : options.format == app::ReportFormat::Csv ? metersCsv(meters)
                                                                          : formatTable(rows);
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
