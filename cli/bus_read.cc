/*
 * Runs one reading of a meter over the bus and turns the result into files, a report and an exit
 * status. The request becomes bus settings, the settings open a session, and the session's master
 * fills a readout. From there reportBusReadout works on the readout alone and no longer needs the
 * line. The report goes to stdout; warnings and failures go to stderr, so stdout can be piped.
 */
#include "cli/bus_read.h"

#include <cstdio>

#include "app/core/meter_reading.h"
#include "cli/bus_options.h"
#include "cli/decode_formats.h"
#include "cli/exit_status.h"
#include "cli/output_files.h"
#include "cli/reply_dump.h"
#include "text/ansi_text.h"

namespace cli {
void readoutPoints(const bus::MeterReadout& readout, app::MeterIdentification& identification,
                   app::PointList& points) {
    app::readTelegramDocuments(readout.xmlDocuments, identification, points);
}

bool writeTelegramDocuments(const char* command, const std::vector<std::string>& documents,
                            const std::string& path) {
    bool written = true;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The write stands left of && so that it runs even after an earlier one failed: one bad
        // file does not cost the later telegrams theirs, yet the result stays false.
        written = writeXmlFile(command, telegramFileName(path, static_cast<int>(i) + 1),
                               text::ansiToUtf16(documents[i])) &&
                  written;
    }
    return written;
}

std::string telegramFileName(const std::string& path, int number) {
    if (number <= 1) return path;
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot counts as an extension only inside the file name and not at its start. "out.d/reading"
    // has its dot at 3 before the slash at 5, so telegram 2 goes to "out.d/reading-2"; "a/.xml"
    // gives "a/.xml-2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

int reportBusReadout(const BusReadRequest& request, const bus::MeterReadout& readout) {
    if (request.showReply) {
        for (std::size_t t = 0; t < readout.telegrams.size(); ++t)
            printReplyBytes("read", static_cast<int>(t) + 1, readout.telegrams[t]);
    }
    const int status = exitStatusOf(readout.status, readout.settingsRefused);
    const std::string explanation = request.explain ? explainReplies(readout.telegrams) : "";
    if (readout.status != mbus::ReadOutcome::Ok) {
        std::fwrite(explanation.data(), 1, explanation.size(), stdout);
        std::fprintf(stderr, "duvaro-cli read: %s: %s (%s)\n", mbus::outcomeText(readout.status),
                     readout.message.c_str(), request.port.c_str());
        // A meter's error still comes with documents worth keeping. If they cannot be written, the
        // file status 73 replaces the meter's 4.
        if (readout.status == mbus::ReadOutcome::MeterError && !request.xmlPath.empty() &&
            !writeTelegramDocuments("read", readout.xmlDocuments, request.xmlPath))
            return kExitCannotCreate;
        return status;
    }
    // A message beside an Ok outcome is only a warning, and the readout is still reported in full.
    if (!readout.message.empty())
        std::fprintf(stderr, "duvaro-cli read: warning: %s\n", readout.message.c_str());

    // The points are needed even with `explain`, because the workbook is built from them.
    app::MeterIdentification identification;
    app::PointList points;
    readoutPoints(readout, identification, points);
    bool written = true;
    if (!request.xmlPath.empty())
        written = writeTelegramDocuments("read", readout.xmlDocuments, request.xmlPath);
    if (!request.xlsPath.empty()) written = writeXlsFile(request.xlsPath, points) && written;
    const std::string report =
        request.explain
            ? explanation
            : app::formatReading(identification, points,
                                 app::telegramMeanings(readout.telegrams, points.size(),
                                                       app::FollowMarkers::DroppedBetweenTelegrams),
                                 request.format);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return written ? kExitSuccess : kExitCannotCreate;
}

bus::BusSettings busReadSettings(const BusReadRequest& request) {
    bus::BusSettings settings;
    settings.timing.baudRate = request.baudRate > 0 ? request.baudRate : bus::autoBaudRates()[0];
    settings.timing.parity = static_cast<line::Parity>(request.parity);
    settings.maxTelegrams = request.maxTelegrams;
    settings.timing.echoCheck = request.echoCheck;
    // This comes after the rate is set, since the window it widens is the one for that rate.
    applyReplyTimeout(settings.timing, request.timeoutMs);
    return settings;
}

int runBusRead(const BusReadRequest& request) {
    const bus::BusSettings settings = busReadSettings(request);
    BusSession session;
    // With rate 0 the line is not configured here, as readMeterAnyRate has yet to find the rate.
    if (int status = openBusSession("read", request.port, settings, request.baudRate > 0, session);
        status != kExitSuccess)
        return status;
    bus::BusMaster& master = *session.master;
    bus::MeterReadout readout;
    if (request.baudRate > 0) {
        readout = master.readMeter(request.target);
    } else {
        readout = master.readMeterAnyRate(request.target);
        // Other failures, such as a collision or a bad reply, still mean that something answered
        // at this rate, so it is named for them too.
        if (readout.status != mbus::ReadOutcome::NoAnswer &&
            readout.status != mbus::ReadOutcome::LineFailed)
            std::fprintf(stderr, "duvaro-cli read: the meter answers at %d baud\n",
                         readout.baudRate);
    }
    return reportBusReadout(request, readout);
}

}  // namespace cli
