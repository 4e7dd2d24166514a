#include "cli/bus_read.h"

#include <cstdio>

#include "app/core/meter_reading.h"
#include "cli/bus_options.h"
#include "cli/exit_status.h"
#include "cli/output_files.h"
#include "cli/reply_dump.h"
#include "text/ansi_text.h"

namespace cli {
namespace {

// As `read` of one telegram exits for the same fault: 1 only for a line that cannot be used
// at all, 3 for one that breaks or sends garbage during the readout.
int exitStatusOf(const bus::MeterReadout& readout) {
    switch (readout.status) {
        case bus::ReadStatus::Ok:
            return kExitSuccess;
        case bus::ReadStatus::NoAnswer:
            return kExitTimeout;
        case bus::ReadStatus::BadReply:
        case bus::ReadStatus::Collision:
        case bus::ReadStatus::Stopped:
            return kExitBadReply;
        case bus::ReadStatus::MeterError:
            return kExitMeterError;
        case bus::ReadStatus::AckOnly:
            return kExitAckOnly;
        case bus::ReadStatus::LineFailed:
            return readout.settingsRefused ? kExitPortFailed : kExitBadReply;
    }
    return kExitBadReply;
}

}  // namespace

void readoutPoints(const bus::MeterReadout& readout, app::MeterIdentification& identification,
                   app::PointList& points) {
    for (const std::string& document : readout.xmlDocuments) {
        std::size_t first = points.size();
        app::readMeterDocument(text::ansiToUtf16(document), identification, points);
        for (std::size_t i = first; i < points.size(); ++i)
            points[i]->id = text::ansiToUtf16(std::to_string(i));
    }
}

bool writeTelegramDocuments(const char* command, const std::vector<std::string>& documents,
                            const std::string& path) {
    bool written = true;
    for (std::size_t i = 0; i < documents.size(); ++i) {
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
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

int runBusRead(const BusReadRequest& request) {
    bus::BusSettings settings;
    settings.timing.baudRate = request.baudRate > 0 ? request.baudRate : bus::autoBaudRates()[0];
    settings.timing.parity = static_cast<line::Parity>(request.parity);
    settings.maxTelegrams = request.maxTelegrams;
    settings.timing.echoCheck = request.echoCheck;
    applyReplyTimeout(settings.timing, request.timeoutMs);
    BusSession session;
    if (!openBusSession("read", request.port, settings, request.baudRate > 0, session))
        return kExitPortFailed;
    bus::BusMaster& master = *session.master;
    bus::MeterReadout readout;
    if (request.baudRate > 0) {
        readout = master.readMeter(request.target);
    } else {
        readout = master.readMeterAnyRate(request.target);
        if (readout.status != bus::ReadStatus::NoAnswer &&
            readout.status != bus::ReadStatus::LineFailed)
            std::fprintf(stderr, "duvaro-cli read: the meter answers at %d baud\n",
                         readout.baudRate);
    }

    if (request.showReply) {
        for (std::size_t t = 0; t < readout.telegrams.size(); ++t)
            printReplyBytes("read", static_cast<int>(t) + 1, readout.telegrams[t]);
    }
    const int status = exitStatusOf(readout);
    if (readout.status != bus::ReadStatus::Ok) {
        std::fprintf(stderr, "duvaro-cli read: %s: %s (%s)\n", bus::readStatusText(readout.status),
                     readout.message.c_str(), request.port.c_str());
        if (readout.status == bus::ReadStatus::MeterError && !request.xmlPath.empty() &&
            !writeTelegramDocuments("read", readout.xmlDocuments, request.xmlPath))
            return kExitCannotCreate;
        return status;
    }
    if (!readout.message.empty())
        std::fprintf(stderr, "duvaro-cli read: warning: %s\n", readout.message.c_str());

    app::MeterIdentification identification;
    app::PointList points;
    readoutPoints(readout, identification, points);
    bool written = true;
    if (!request.xmlPath.empty())
        written = writeTelegramDocuments("read", readout.xmlDocuments, request.xmlPath);
    if (!request.xlsPath.empty()) written = writeXlsFile(request.xlsPath, points) && written;
    const std::string report = app::formatReading(identification, points, request.format);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return written ? kExitSuccess : kExitCannotCreate;
}

}  // namespace cli
