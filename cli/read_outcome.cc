#include "cli/read_outcome.h"

#include <cctype>
#include <cstdio>

#include "app/core/port_problem.h"
#include "app/core/reading_check.h"
#include "app/core/string_table.h"
#include "cli/exit_status.h"
#include "cli/output_files.h"
#include "cli/reading_file.h"
#include "scan/ansi_text.h"
#include "scan/frame_buffer.h"

namespace cli {
namespace {

// The COM number of "COMn", "COMn:" or "\\.\COMn" (any case), or 0 for a device path.
int comNumber(const std::string& port) {
    std::string name = port;
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (name.size() < 4 || name.size() > 5) return 0;
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    }
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The dialog's text for a failed scan, with an English gloss and the cause for the terminal.
void reportScanFailure(const FinishedScan& scan) {
    const std::string& port = scan.port;
    std::u16string text;
    std::string gloss = "the scan failed";
    if (scan.status == scan::STATUS_PORT_FAILED) {
        const int number = comNumber(port);
        if (number > 0) {
            text = app::scanResultMessage(scan.status, number - 1);
        } else {
            // A device path has no COM number; the port is named by its path instead.
            text = app::loadString(127);
            text.replace(text.find(u"%d"), 2, scan::ansiToUtf16(port));
        }
        gloss = "cannot open the serial port: " +
                app::describePortFailure(port, app::probePort(port, scan.settings));
        std::fprintf(stderr, "%s (%s)\n", scan::utf16ToAnsi(text).c_str(), gloss.c_str());
        return;
    }
    text = app::scanResultMessage(scan.status, 0);
    switch (scan.status) {
        case scan::STATUS_TIMEOUT:
            gloss = "no answer from the meter in time";
            break;
        case scan::STATUS_BAD_REPLY:
            gloss = "the meter's reply is not correct";
            break;
        case scan::STATUS_FUNCTION_CODE:
            gloss = "function code error";
            break;
        case scan::STATUS_ACK_ONLY:
            gloss = "the meter answered the data request with a lone E5 only";
            break;
    }
    std::fprintf(stderr, "%s (%s: %s)\n", scan::utf16ToAnsi(text).c_str(), gloss.c_str(),
                 port.c_str());
}

int exitStatusFor(int status) {
    if (status == scan::STATUS_SUCCESS) return kExitSuccess;
    if (status == scan::STATUS_PORT_FAILED) return kExitPortFailed;
    return status;
}

}  // namespace

int finishReading(const FinishedScan& scan, const ReadOutputs& outputs) {
    if (scan.status != scan::STATUS_SUCCESS) {
        reportScanFailure(scan);
        return exitStatusFor(scan.status);
    }
    bool written = true;
    if (!outputs.xmlPath.empty()) {
        written = writeXmlFile("read", outputs.xmlPath, scan.xmlText);
    }
    const app::ReadingCheck check = app::checkReading(scan.xmlText);
    if (check.kind == app::ReadingKind::MeterError) {
        // The meter answered, but with a refusal: there is no point table to make.
        std::fprintf(stderr, "duvaro-cli read: %s\n", meterErrorText(check.detail).c_str());
        return kExitMeterError;
    }
    if (!outputs.xlsPath.empty()) written = writeXlsFile(outputs.xlsPath, scan.points) && written;
    const std::string report = app::formatReading(scan.identification, scan.points, outputs.format);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return written ? kExitSuccess : kExitCannotCreate;
}

}  // namespace cli
