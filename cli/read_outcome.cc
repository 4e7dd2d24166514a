#include "cli/read_outcome.h"

#include <cstdio>

#include "app/core/port_names.h"
#include "app/core/port_problem.h"
#include "app/core/reading_check.h"
#include "app/core/string_table.h"
#include "cli/decode_formats.h"
#include "cli/exit_status.h"
#include "cli/output_files.h"
#include "cli/reading_file.h"
#include "line/line_address.h"
#include "scan/frame_buffer.h"
#include "text/ansi_text.h"

namespace cli {
namespace {

// The dialog's text for a failed scan, with an English gloss and the cause for the terminal.
void reportScanFailure(const FinishedScan& scan) {
    const std::string& port = scan.port;
    std::u16string text;
    std::string gloss = "the scan failed";
    if (scan.status == scan::ScanStatus::PortFailed) {
        const int number = app::comNumber(port);
        if (number > 0) {
            text = app::scanResultMessage(scan.status, number - 1);
        } else {
            // A device path has no COM number; the port is named by its path instead.
            text = app::loadString(127);
            text.replace(text.find(u"%d"), 2, text::ansiToUtf16(port));
        }
        // A gateway is no serial port; its message says it could not be reached.
        const bool gateway = line::isNetworkAddress(app::resolvePortName(port));
        gloss =
            std::string(gateway ? "cannot reach the gateway: " : "cannot open the serial port: ") +
            app::describePortFailure(port, scan.lineError);
        std::fprintf(stderr, "%s (%s)\n", text::utf16ToAnsi(text).c_str(), gloss.c_str());
        return;
    }
    text = app::scanResultMessage(scan.status, 0);
    switch (scan.status) {
        case scan::ScanStatus::Timeout:
            gloss = "no answer from the meter in time";
            break;
        case scan::ScanStatus::BadReply:
            gloss = "the meter's reply is not correct";
            break;
        case scan::ScanStatus::FunctionCode:
            gloss = "function code error";
            break;
        case scan::ScanStatus::AckOnly:
            gloss = "the meter answered the data request with a lone E5 only";
            break;
        case scan::ScanStatus::PortFailed:
        case scan::ScanStatus::Success:
            break;
    }
    // A line that broke (a gateway that hung up) is the cause, not the meter; its message
    // names the line.
    if (scan.lineError.fault != line::LineFault::None) {
        std::fprintf(stderr, "%s (%s)\n", text::utf16ToAnsi(text).c_str(),
                     scan.lineError.message.c_str());
        return;
    }
    std::fprintf(stderr, "%s (%s: %s)\n", text::utf16ToAnsi(text).c_str(), gloss.c_str(),
                 port.c_str());
}

void writeStandardOutput(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int finishReading(const FinishedScan& scan, const ReadOutputs& outputs) {
    if (scan.status != scan::ScanStatus::Success) {
        if (outputs.explain) writeStandardOutput(explainReplies(scan.replies));
        reportScanFailure(scan);
        return exitStatusOf(scan::readOutcomeOf(scan.status),
                            scan.status == scan::ScanStatus::PortFailed);
    }
    bool written = true;
    if (!outputs.xmlPath.empty()) {
        written = writeXmlFile("read", outputs.xmlPath, scan.xmlText);
    }
    const app::ReadingCheck check = app::checkReading(scan.xmlText);
    if (check.kind == app::ReadingKind::MeterError) {
        // The meter answered, but with a refusal: there is no point table to make.
        if (outputs.explain) writeStandardOutput(explainReplies(scan.replies));
        std::fprintf(stderr, "duvaro-cli read: %s\n", meterErrorText(check.detail).c_str());
        // Exit 4 says the XML file holds the refusal; a file not written is lost output.
        return written ? kExitMeterError : kExitCannotCreate;
    }
    if (!outputs.xlsPath.empty()) written = writeXlsFile(outputs.xlsPath, scan.points) && written;
    writeStandardOutput(
        outputs.explain
            ? explainReplies(scan.replies)
            : app::formatReading(scan.identification, scan.points,
                                 app::telegramMeanings(scan.replies, scan.points.size(),
                                                       app::FollowMarkers::DroppedBetweenTelegrams),
                                 outputs.format));
    return written ? kExitSuccess : kExitCannotCreate;
}

}  // namespace cli
