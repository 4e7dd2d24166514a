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
#include "app/core/scan_request_builder.h"
#include "bus/telegram_sequence.h"
#include "cli/bus_options.h"
#include "cli/bus_read.h"
#include "cli/exit_status.h"
#include "cli/line_options.h"
#include "cli/meter_selection.h"
#include "cli/option_reader.h"
#include "cli/read_outcome.h"
#include "cli/reply_dump.h"
#include "scan/scan_worker.h"
#include "text/ansi_text.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: duvaro-cli read --port PORT [--baud RATE] [--parity none|odd|even] --id NUMBER\n"
    "                       [--timeout MS] [--no-echo-check] [--show-reply]\n"
    "                       [--max-telegrams N] [--xml FILE] [--xls FILE]\n"
    "                       [--format table|json|csv | --explain]\n"
    "  PORT    a device path such as /dev/ttyUSB0, COM1..COM99 (see the profile's [Ports]),\n"
    "          or a gateway: tcp://HOST:PORT (raw) or rfc2217://HOST:PORT ([v6]:PORT)\n"
    "  RATE    300 600 1200 2400 4800 9600 19200 38400 56000 57600 115200 (default 2400)\n"
    "  parity  default even; NUMBER is the meter's 8 digit identification number (or its 7\n"
    "          digits without the leading zero)\n"
    "  --timeout  silence in ms before a reply is given up (default: the profile's\n"
    "             [Duvaro] ReplyTimeout, else 1500); raise it for slow gateways\n"
    "  --no-echo-check  keep bytes that repeat the request (a converter that echoes is\n"
    "             recognised by default)\n"
    "  --show-reply  writes each telegram's bytes to standard error in hexadecimal, after a\n"
    "             # comment line, as duvaro-cli decode reads them\n"
    "  --xml   writes the decoded XML document (UTF-8); --xls writes the point table\n"
    "  the first telegram is read as the dialog reads it; while the meter says more records\n"
    "  follow, the next ones as the bus master does, up to --max-telegrams (default 16)\n"
    "  --format json and csv give each record's meaning besides the dialog's texts (storage,\n"
    "          tariff, subunit, quantity, the value scaled to its unit); --explain shows\n"
    "          every reply byte by byte instead, also one that is not correct\n"
    "       duvaro-cli read --port PORT (--address N | --id 16HEX | --id NUMBER) [--baud "
    "RATE|auto]\n"
    "                       [--max-telegrams N] [--xml FILE] [--xls FILE] [--format ... | "
    "--explain]\n"
    "  over the bus master: --address reads primary address N (SND_NKE, then REQ_UD2); --id\n"
    "  16HEX selects the whole secondary address (F for any nibble); every telegram is read\n"
    "  while the meter says more records follow, up to --max-telegrams (default 16); --xml\n"
    "  FILE takes the first telegram, FILE-2, FILE-3 ... the later ones; --baud auto tries\n"
    "  2400 9600 300 1200 4800 19200 38400\n";

struct ReadOptions {
    std::string port;
    int baudRate = 2400;
    int parity = 2;
    std::string id;
    bool haveId = false;
    std::string xmlPath;
    std::string xlsPath;
    app::ReportFormat format = app::ReportFormat::Table;
    bool haveFormat = false;
    bool explain = false;
    /// The bus master reads instead of the scan: --address, a 16-character --id or --baud auto.
    bool overBus = false;
    int address = -1;
    int maxTelegrams = bus::kDefaultMaxTelegrams;
    int timeoutMs = 0;  ///< 0: the profile's, else the default
    bool echoCheck = true;
    bool showReply = false;
};

constexpr OptionName kReadOptions[] = {
    {"--port", true},
    {"--baud", true},
    {"--parity", true},
    {"--id", true},
    {"--address", true},
    {"--xml", true},
    {"--xls", true},
    {"--format", true},
    {"--timeout", true},
    {"--max-telegrams", true},
    {"--no-echo-check", false},
    {"--show-reply", false},
    {"--explain", false},
};

int usageError(const std::string& problem) { return reportUsageError("read", problem, kUsage); }

// Reads "--name VALUE" and "--name=VALUE"; returns 0 to go on, else the exit status.
int parseOptions(const std::vector<std::string>& args, ReadOptions& options, bool& help) {
    std::string problem;
    const OptionsRead read = readOptions(
        args, {std::begin(kReadOptions), std::end(kReadOptions)},
        [&](const std::string& name, const std::string& value) -> std::string {
            if (name == "--port") {
                options.port = value;
            } else if (name == "--baud") {
                if (value == "auto") {
                    options.baudRate = 0;
                    options.overBus = true;
                } else if (!parseBaudRate(value, options.baudRate)) {
                    return "unsupported baud rate " + value;
                }
            } else if (name == "--address") {
                if (!parseNumber(value, 0, bus::kMaxPrimaryAddress, options.address))
                    return "a primary address is a number from 0 to 250: " + value;
                options.overBus = true;
            } else if (name == "--max-telegrams") {
                if (!parseNumber(value, 1, 1000, options.maxTelegrams))
                    return "--max-telegrams takes a number from 1 to 1000";
            } else if (name == "--parity") {
                if (!parseParity(value, options.parity)) return "unknown parity " + value;
            } else if (name == "--id") {
                options.id = value;
                options.haveId = true;
                if (value.size() == 16) options.overBus = true;
            } else if (name == "--xml") {
                options.xmlPath = value;
            } else if (name == "--xls") {
                options.xlsPath = value;
            } else if (name == "--format") {
                if (!app::parseReportFormat(value, options.format))
                    return "unknown format " + value;
                options.haveFormat = true;
            } else if (name == "--timeout") {
                if (!app::parseReplyTimeout(value, options.timeoutMs))
                    return "--timeout needs milliseconds from 1 to " +
                           std::to_string(app::kMaxReplyTimeoutMs) + ", not " + value;
            } else if (name == "--no-echo-check") {
                options.echoCheck = false;
            } else if (name == "--show-reply") {
                options.showReply = true;
            } else if (name == "--explain") {
                options.explain = true;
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
    if (options.address >= 0 && options.haveId)
        return usageError("--address and --id exclude each other");
    if (!options.haveId && options.address < 0) return usageError("--id or --address is required");
    // Both would write standard output, where only one of them can be read.
    if (options.explain && options.haveFormat)
        return usageError("--explain and --format exclude each other");
    return 0;
}

// The bus master's read for the options; 0 with `request` filled, else the exit status.
int busReadRequest(const ReadOptions& options, BusReadRequest& request) {
    request.port = options.port;
    request.baudRate = options.baudRate;
    request.parity = options.parity;
    request.maxTelegrams = options.maxTelegrams;
    request.timeoutMs = options.timeoutMs;
    request.echoCheck = options.echoCheck;
    request.showReply = options.showReply;
    request.xmlPath = options.xmlPath;
    request.xlsPath = options.xlsPath;
    request.format = options.format;
    request.explain = options.explain;
    if (options.address >= 0) {
        request.target = bus::MeterTarget::primary(options.address);
        return 0;
    }
    bus::SecondaryAddress address;
    std::string id;
    if (!parseMeterSelection(options.id, id) ||
        (!bus::parseSecondaryAddress(id, address) && !bus::parseIdentification(id, address)))
        return usageError("--id takes 7 or 8 digits or 16 hexadecimal characters: " + options.id);
    request.target = bus::MeterTarget::secondary(address);
    return 0;
}

/// The CLI side of a scan: the worker posts into a queue that the main thread waits on.
class CliScanOwner final : public scan::ScanOwner {
  public:
    void post(scan::ScanMessage message, scan::ScanResult result) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.emplace_back(message, std::move(result));
        }
        posted_.notify_one();
    }

    /// Blocks until the worker has posted a message and returns the oldest one.
    std::pair<scan::ScanMessage, scan::ScanResult> waitMessage() {
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait(lock, [this] { return !messages_.empty(); });
        auto message = std::move(messages_.front());
        messages_.pop_front();
        return message;
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::pair<scan::ScanMessage, scan::ScanResult>> messages_;
};

// The telegrams after the one the scan brought, from the meter it left selected, over the
// worker's line (still open and configured); reported as a read over the bus master is.
int readLaterTelegrams(const ReadOptions& options, const scan::ScanRequest& scanRequest,
                       line::ByteLine& line, const std::vector<unsigned char>& firstTelegram) {
    BusReadRequest request;
    if (int status = busReadRequest(options, request); status != 0) return status;
    // The same patience as the scan's own exchange, which this line needed.
    request.timeoutMs = scanRequest.replyTimeoutMs;
    bus::BusMaster master(line, busReadSettings(request));
    // The scan's REQ_UD2 carries the FCB clear (10 5B FD 58 16).
    const bus::MeterReadout readout =
        master.readFollowingTelegrams(request.target, firstTelegram, false);
    return reportBusReadout(request, readout);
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
    if (options.overBus) {
        BusReadRequest request;
        if (int status = busReadRequest(options, request); status != 0) return status;
        return runBusRead(request);
    }
    const std::u16string meterId = text::ansiToUtf16(options.id);
    // A number that gives no selection frame is refused before the port is touched.
    if (!app::isMeterNumber(meterId)) {
        std::fprintf(stderr, "%s (the meter number must have 7 or 8 digits: %s)\n",
                     text::utf16ToAnsi(app::meterNumberMessage()).c_str(), options.id.c_str());
        return kExitUsage;
    }

    app::ReadingChoice choice;
    choice.portName = options.port;
    choice.settings.baudRate = options.baudRate;
    choice.settings.parity = static_cast<line::Parity>(options.parity);
    choice.meterId = app::selectionNumber(meterId);
    choice.replyTimeoutMs = options.timeoutMs;
    choice.echoCheck = options.echoCheck;

    // The owner outlives the worker, which is shut down before either goes.
    CliScanOwner owner;
    app::MeterIdentification identification;
    app::PointList points;
    scan::ScanResult result;
    const scan::ScanRequest scanRequest = app::scanRequestFor(choice);
    {
        scan::ScanWorker worker(&owner, scanRequest);
        worker.start();
        for (;;) {
            auto [message, posted] = owner.waitMessage();
            if (message == scan::SCAN_XML_READY) {
                points.clear();
                app::readMeterDocument(posted.xmlText, identification, points);
            } else if (message == scan::SCAN_DONE) {
                result = std::move(posted);
                break;
            }
        }
        worker.shutDown();
        for (const std::string& warning : result.warnings)
            std::fprintf(stderr, "duvaro-cli read: warning: %s\n", warning.c_str());
        // The dialog reads one telegram; a meter that says more records follow is read on
        // while the worker's line still holds it selected.
        if (result.status == scan::ScanStatus::Success && worker.line() != nullptr &&
            bus::moreRecordsFollow(result.replyBytes))
            return readLaterTelegrams(options, scanRequest, *worker.line(), result.replyBytes);
    }
    if (options.showReply) printReplyBytes("read", 1, result.replyBytes);

    FinishedScan finished{result.status,
                          options.port,
                          std::move(result.xmlText),
                          result.lineError,
                          std::move(identification),
                          std::move(points),
                          {}};
    if (!result.replyBytes.empty()) finished.replies.push_back(std::move(result.replyBytes));
    return finishReading(
        finished, ReadOutputs{options.xmlPath, options.xlsPath, options.format, options.explain});
}

}  // namespace cli
