#pragma once

#include <string>
#include <vector>

#include "app/core/meter_reading.h"
#include "app/core/reading_report.h"
#include "line/byte_line.h"
#include "scan/frame_buffer.h"

namespace cli {

/// A scan as `read` ends it: the scan status, what was asked for and what came back.
struct FinishedScan {
    scan::ScanStatus status = scan::ScanStatus::BadReply;
    std::string port;           ///< the port as given on the command line
    std::u16string xmlText;     ///< the decoded reading, when one arrived
    line::LineError lineError;  ///< why the line failed, naming it; fault None else
    app::MeterIdentification identification;
    app::PointList points;
    /// The meter's replies as received, also when they are not correct: their records give the
    /// points' meanings, and `--explain` shows their bytes.
    std::vector<std::vector<unsigned char>> replies;
};

/// Where `read` puts a reading.
struct ReadOutputs {
    std::string xmlPath;  ///< empty: no XML file
    std::string xlsPath;  ///< empty: no workbook
    app::ReportFormat format = app::ReportFormat::Table;
    /// The replies byte by byte (`explainReplies`) take the report's place.
    bool explain = false;
};

/// Reports the scan and writes its files; returns the exit status. Files come first, so a
/// closed standard output never costs the user one. A failed scan prints the dialog's text
/// with the cause on standard error (for the port, the device tried and the system's reason).
/// A meter's application error writes the XML file, which is the reading, but no workbook,
/// and exits with kExitMeterError (kExitCannotCreate when that file could not be written). With
/// `explain`, the replies that came are explained on standard output whatever the outcome.
int finishReading(const FinishedScan& scan, const ReadOutputs& outputs);

}  // namespace cli
