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
#include "cli/option_table.h"
#include "cli/read_outcome.h"
#include "cli/reply_dump.h"
#include "scan/scan_worker.h"
#include "text/ansi_text.h"

namespace cli {
namespace {

constexpr const char* kSummary =
    "Reads one meter. An eight-digit --id (or its 7 digits without the leading zero) reads the\n"
    "first telegram as the dialog does, and while the meter says more records follow, the next\n"
    "ones as the bus master does, up to --max-telegrams. --address N (SND_NKE, then REQ_UD2), a\n"
    "16-character --id (its whole secondary address, F for any nibble) or --baud auto read\n"
    "through the bus master; --xml FILE takes the first telegram, FILE-2, FILE-3 ... the later\n"
    "ones.\n";

// What read takes: the settings of a read over the bus master, which the scan uses too, and
// the meter as given.
struct ReadOptions {
    BusReadRequest request;  ///< its target is set from --address or --id once read
    std::string id;
    /// The bus master reads instead of the scan: --address, a 16-character --id or --baud auto.
    bool overBus = false;
    int address = -1;
};

constexpr const char* kMeterGroup = "meter";
constexpr const char* kOutputGroup = "output";

// The options of read, one row each; the bus master reads for --address, a 16-character --id
// and --baud auto.
OptionTable readTable(ReadOptions& options) {
    OptionTable table("read", kSummary);
    table.add({portOption(options.request.port), baudOption(options.request.baudRate, true),
               parityOption(options.request.parity)});
    table.add({"--id", "NUMBER|16HEX",
               [&options](const std::string& value) {
                   options.id = value;
                   if (value.size() == 16) options.overBus = true;
                   return std::string();
               },
               "the meter's 8 digit identification number, or its secondary address", kMeterGroup,
               true});
    table.add({"--address", "N",
               [&options](const std::string& value) {
                   if (!parseNumber(value, 0, bus::kMaxPrimaryAddress, options.address))
                       return "a primary address is a number from 0 to 250: " + value;
                   options.overBus = true;
                   return std::string();
               },
               "the meter at primary address N", kMeterGroup, true});
    table.add({"--max-telegrams", "N",
               [&options](const std::string& value) {
                   if (!parseNumber(value, 1, 1000, options.request.maxTelegrams))
                       return std::string("--max-telegrams takes a number from 1 to 1000");
                   return std::string();
               },
               "the most telegrams read while the meter says more records follow (default 16)"});
    // --format and --explain both write standard output, where only one of them can be read.
    table.add(
        {timeoutOption(options.request.timeoutMs),
         echoCheckOption(options.request.echoCheck),
         flagOption("--show-reply", options.request.showReply,
                    "writes each telegram's bytes to standard error in hexadecimal, after a # "
                    "comment line, as duvaro-cli decode reads them"),
         textOption("--xml", "FILE", options.request.xmlPath,
                    "writes the decoded XML document (UTF-8)"),
         textOption("--xls", "FILE", options.request.xlsPath, "writes the point table"),
         {"--format", "table|json|csv",
          [&options](const std::string& value) {
              if (app::parseReportFormat(value, options.request.format)) return std::string();
              return "unknown format " + value;
          },
          "how the reading is printed (default table); json and csv give each record's meaning "
          "besides the dialog's texts",
          kOutputGroup}});
    OptionRow explain = flagOption("--explain", options.request.explain,
                                   "shows every reply byte by byte instead, also one that is "
                                   "not correct");
    explain.group = kOutputGroup;
    table.add(explain);
    return table;
}

// The bus master's read for the options; 0 with `request` filled, else the exit status.
int busReadRequest(const ReadOptions& options, BusReadRequest& request) {
    request = options.request;
    if (options.address >= 0) {
        request.target = bus::MeterTarget::primary(options.address);
        return 0;
    }
    if (parseMeterTarget(options.id, request.target)) return 0;
    ReadOptions unused;  // the usage does not depend on the values
    return readTable(unused).usageError("--id takes 7 or 8 digits or 16 hexadecimal characters: " +
                                        options.id);
}

/// The CLI side of a scan: the worker posts into a queue that the main thread waits on.
class CliScanOwner final : public scan::ScanOwner {
  public:
    // Called from the worker's side. The inner block releases the mutex before the notification,
    // so the woken thread does not run straight into a lock that is still held.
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
        // The predicate covers spurious wake-ups as well as a message posted before the wait
        // began, whose notification nobody was there to receive. There is no time limit: the
        // caller depends on the worker posting.
        posted_.wait(lock, [this] { return !messages_.empty(); });
        auto message = std::move(messages_.front());
        messages_.pop_front();
        return message;
    }

  private:
    // Guards messages_, which both threads use.
    std::mutex mutex_;
    std::condition_variable posted_;
    // First in, first out, so the main thread handles the messages in the order in which they were
    // posted.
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
    ReadOptions options;
    if (int status = 0; !readCommandLine(readTable(options), argc, argv, status)) return status;
    if (options.request.baudRate == 0) options.overBus = true;  // --baud auto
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
    const BusReadRequest& settings = options.request;
    choice.portName = settings.port;
    choice.settings.baudRate = settings.baudRate;
    choice.settings.parity = static_cast<line::Parity>(settings.parity);
    choice.meterId = app::selectionNumber(meterId);
    choice.replyTimeoutMs = settings.timeoutMs;
    choice.echoCheck = settings.echoCheck;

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
    if (settings.showReply) printReplyBytes("read", 1, result.replyBytes);

    FinishedScan finished{result.status,
                          settings.port,
                          std::move(result.xmlText),
                          result.lineError,
                          std::move(identification),
                          std::move(points),
                          {}};
    if (!result.replyBytes.empty()) finished.replies.push_back(std::move(result.replyBytes));
    return finishReading(finished, ReadOutputs{settings.xmlPath, settings.xlsPath, settings.format,
                                               settings.explain});
}

}  // namespace cli
