#pragma once

#include <string>

#include "app/core/meter_reading.h"
#include "app/core/reading_report.h"
#include "bus/bus_master.h"

namespace cli {

/// A `read` over the bus master: by primary address, by a whole or wildcard secondary
/// address, every telegram of the meter, at a given rate or the first that answers.
struct BusReadRequest {
    std::string port;
    int baudRate = 2400;  ///< 0: try the rates of `bus::autoBaudRates`
    int parity = 2;
    bus::MeterTarget target;
    int maxTelegrams = bus::kDefaultMaxTelegrams;
    /// --timeout: the reply window is widened to at least this long; 0 keeps the standard one.
    int timeoutMs = 0;
    bool echoCheck = true;
    /// Each telegram's bytes go to standard error in hexadecimal.
    bool showReply = false;
    std::string xmlPath;
    std::string xlsPath;
    app::ReportFormat format = app::ReportFormat::Table;
    /// Every telegram byte by byte in place of the report, whatever the outcome.
    bool explain = false;
};

/// Reads the meter and reports it like `read` does: the records of all telegrams in order,
/// numbered on; `xmlPath` takes the first telegram's document, "NAME-2.EXT", "NAME-3.EXT" …
/// the later ones. A readout cut by the limit, or stopped at a repeated telegram, warns and
/// exits 0. Exit statuses: 0, 1 the port (it cannot be opened, or refuses the rate), 2 no
/// answer, 3 a bad reply, a collision, or a line that broke or sent garbage during the readout,
/// 4 the meter's error (its XML is written, no workbook), 5 acknowledgement only, 73 a file.
int runBusRead(const BusReadRequest& request);

/// The bus master's settings for the request: its rate (the first of `bus::autoBaudRates` for
/// auto), parity, echo check and limit of telegrams, the reply window widened to `timeoutMs`.
bus::BusSettings busReadSettings(const BusReadRequest& request);

/// Reports a readout as `runBusRead` does (the reply bytes with `showReply`, the warning or
/// the failure, the files, the reading on stdout) and returns its exit status.
int reportBusReadout(const BusReadRequest& request, const bus::MeterReadout& readout);

/// The records of every telegram of `readout` in order, numbered on across the telegrams
/// (the second telegram's first record follows the first telegram's last), without the "More
/// records follow" markers of the telegrams that more did follow (see
/// `app::readTelegramDocuments`), and the meter's identification fields.
void readoutPoints(const bus::MeterReadout& readout, app::MeterIdentification& identification,
                   app::PointList& points);

/// Writes each telegram's document: the first to `path`, the later ones as
/// `telegramFileName`. False (having said why on stderr) when one could not be written.
bool writeTelegramDocuments(const char* command, const std::vector<std::string>& documents,
                            const std::string& path);

/// The file for telegram `number` (from 1): `path` itself for the first, else the path with
/// "-number" before its extension ("reading.xml" → "reading-2.xml").
std::string telegramFileName(const std::string& path, int number);

}  // namespace cli
