#include "cli/read_command.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/core/line_choices.h"
#include "app/core/meter_number.h"
#include "app/core/meter_reading.h"
#include "app/core/reading_report.h"
#include "cli/exit_status.h"
#include "cli/option_reader.h"
#include "cli/read_outcome.h"
#include "scan/ansi_text.h"
#include "scan/scan_worker.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: duvaro-cli read --port PORT [--baud RATE] [--parity none|odd|even] --id NUMBER\n"
    "                       [--xml FILE] [--xls FILE] [--format table|json|csv]\n"
    "  PORT    a device path such as /dev/ttyUSB0, or COM1..COM99 (see the profile's [Ports])\n"
    "  RATE    300 600 1200 2400 4800 9600 19200 38400 56000 57600 115200 (default 2400)\n"
    "  parity  default even; NUMBER is the meter's 8 digit identification number (or its 7\n"
    "          digits without the leading zero)\n"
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
    port.meterId = app::selectionNumber(meterId);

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

    FinishedScan finished{status,
                          options.port,
                          line::LineSettings{.baudRate = options.baudRate,
                                             .parity = static_cast<line::Parity>(options.parity)},
                          std::move(xmlText),
                          std::move(identification),
                          std::move(points)};
    return finishReading(finished, ReadOutputs{options.xmlPath, options.xlsPath, options.format});
}

}  // namespace cli
