#include "cli/read_command.h"

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/core/line_choices.h"
#include "app/core/meter_number.h"
#include "app/core/meter_reading.h"
#include "app/core/point_table.h"
#include "app/core/reading_report.h"
#include "app/core/string_table.h"
#include "cli/option_reader.h"
#include "scan/ansi_text.h"
#include "scan/scan_worker.h"

namespace cli {
namespace {

constexpr int kExitUsage = 64;
constexpr int kExitCannotCreate = 73;

constexpr const char* kUsage =
    "usage: duvaro-cli read --port PORT [--baud RATE] [--parity none|odd|even] --id NUMBER\n"
    "                       [--xml FILE] [--xls FILE] [--format table|json|csv]\n"
    "  PORT    a device path such as /dev/ttyUSB0, or COM1..COM99 (see the profile's [Ports])\n"
    "  RATE    300 600 1200 2400 4800 9600 19200 38400 56000 57600 115200 (default 2400)\n"
    "  parity  default even; NUMBER is the meter's 7 or 8 digit identification number\n"
    "  --xml   writes the decoded XML document (UTF-8); --xls writes the point table\n";

struct ReadOptions {
    std::string port;
    int baudRate = 2400;
    int parity = 2;
    std::string id;
    bool haveId = false;
    std::string xmlPath;
    std::string xlsPath;
    app::ReportFormat format = app::ReportFormat::Table;
};

int usageError(const std::string& problem) {
    std::fprintf(stderr, "duvaro-cli read: %s\n%s", problem.c_str(), kUsage);
    return kExitUsage;
}

bool parseBaudRate(const std::string& text, int& rate) {
    for (int candidate : app::baudRates()) {
        if (text == std::to_string(candidate)) {
            rate = candidate;
            return true;
        }
    }
    return false;
}

bool parseParity(const std::string& text, int& parity) {
    const char* const names[] = {"none", "odd", "even"};
    for (int code = 0; code < 3; ++code) {
        if (text == names[code]) {
            parity = code;
            return true;
        }
    }
    return false;
}

// Reads "--name VALUE" and "--name=VALUE"; returns 0 to go on, else the exit status.
int parseOptions(const std::vector<std::string>& args, ReadOptions& options, bool& help) {
    std::string problem;
    const OptionsRead read = readOptions(
        args,
        [&](const std::string& name, const std::string& value) -> std::string {
            if (name == "--port") {
                options.port = value;
            } else if (name == "--baud") {
                if (!parseBaudRate(value, options.baudRate))
                    return "unsupported baud rate " + value;
            } else if (name == "--parity") {
                if (!parseParity(value, options.parity)) return "unknown parity " + value;
            } else if (name == "--id") {
                options.id = value;
                options.haveId = true;
            } else if (name == "--xml") {
                options.xmlPath = value;
            } else if (name == "--xls") {
                options.xlsPath = value;
            } else if (name == "--format") {
                if (!app::parseReportFormat(value, options.format))
                    return "unknown format " + value;
            } else {
                return "unknown option " + name;
            }
            return {};
        },
        problem);
    if (read == OptionsRead::Help) {
        help = true;
        return 0;
    }
    if (read == OptionsRead::Problem) return usageError(problem);
    if (options.port.empty()) return usageError("--port is required");
    if (!options.haveId) return usageError("--id is required");
    return 0;
}

/// The CLI side of a scan: the worker posts into a queue that the main thread waits on.
class CliScanOwner final : public scan::ScanOwner {
  public:
    scan::SerialPort& serialPort() override { return port_; }
    std::u16string& xmlText() override { return xmlText_; }

    void post(scan::ScanMessage message, int status) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.emplace_back(message, status);
        }
        posted_.notify_one();
    }

    /// Blocks until the worker has posted a message and returns the oldest one.
    std::pair<scan::ScanMessage, int> waitMessage() {
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait(lock, [this] { return !messages_.empty(); });
        std::pair<scan::ScanMessage, int> message = messages_.front();
        messages_.pop_front();
        return message;
    }

  private:
    scan::SerialPort port_;
    std::u16string xmlText_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::pair<scan::ScanMessage, int>> messages_;
};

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

// The dialog's text for a failed scan, with an English gloss for the terminal.
void reportScanFailure(int status, const std::string& port) {
    std::u16string text;
    const char* gloss = "the scan failed";
    if (status == scan::STATUS_PORT_FAILED) {
        const int number = comNumber(port);
        if (number > 0) {
            text = app::scanResultMessage(status, number - 1);
        } else {
            // A device path has no COM number; the port is named by its path instead.
            text = app::loadString(127);
            text.replace(text.find(u"%d"), 2, scan::ansiToUtf16(port));
        }
        gloss = "cannot open the serial port";
    } else {
        text = app::scanResultMessage(status, 0);
        switch (status) {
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
    }
    std::fprintf(stderr, "%s (%s: %s)\n", scan::utf16ToAnsi(text).c_str(), gloss, port.c_str());
}

int exitStatusFor(int status) {
    if (status == scan::STATUS_SUCCESS) return 0;
    if (status == scan::STATUS_PORT_FAILED) return 1;
    return status;
}

bool writeXmlFile(const std::string& path, const std::u16string& xmlText) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = scan::utf16ToAnsi(xmlText);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (file.good()) return true;
    std::fprintf(stderr, "duvaro-cli read: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
}

bool writeXlsFile(const std::string& path, const app::PointList& points) {
    if (app::savePointTable(points, path)) return true;
    std::fprintf(stderr, "%s (could not write the workbook %s)\n",
                 scan::utf16ToAnsi(app::exportFailedMessage(scan::ansiToUtf16(path))).c_str(),
                 path.c_str());
    return false;
}

}  // namespace

int runReadCommand(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ReadOptions options;
    bool help = false;
    if (int status = parseOptions(args, options, help); status != 0) return status;
    if (help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::u16string meterId = scan::ansiToUtf16(options.id);
    // A number that gives no selection frame is refused before the port is touched.
    if (!app::isMeterNumber(meterId)) {
        std::fprintf(stderr, "%s (the meter number must have 7 or 8 digits: %s)\n",
                     scan::utf16ToAnsi(app::meterNumberMessage()).c_str(), options.id.c_str());
        return kExitUsage;
    }

    // The owner outlives the worker, which is shut down before either goes.
    CliScanOwner owner;
    scan::SerialPort& port = owner.serialPort();
    port.portName = options.port;
    port.baudRate = options.baudRate;
    port.parity = static_cast<std::int16_t>(options.parity);
    port.meterId = meterId;

    app::MeterIdentification identification;
    app::PointList points;
    std::u16string xmlText;
    int status = scan::STATUS_BAD_REPLY;
    {
        scan::ScanWorker worker(&owner);
        worker.start();
        for (;;) {
            const auto [message, value] = owner.waitMessage();
            if (message == scan::SCAN_XML_READY) {
                // The worker wrote the text before posting and does not touch it again.
                xmlText = owner.xmlText();
                points.clear();
                app::readMeterDocument(xmlText, identification, points);
            } else if (message == scan::SCAN_DONE) {
                status = value;
                break;
            }
        }
        worker.shutDown();
    }
    port.close();

    if (status != scan::STATUS_SUCCESS) {
        reportScanFailure(status, options.port);
        return exitStatusFor(status);
    }
    const std::string report = app::formatReading(identification, points, options.format);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    bool written = true;
    if (!options.xmlPath.empty()) written = writeXmlFile(options.xmlPath, xmlText) && written;
    if (!options.xlsPath.empty()) written = writeXlsFile(options.xlsPath, points) && written;
    return written ? 0 : kExitCannotCreate;
}

}  // namespace cli
