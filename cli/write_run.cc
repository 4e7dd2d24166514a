/*
 * Carries one write to one meter from parsed options to printed result and exit status. The rows
 * from writeCommandRows store into the caller's WriteCommandOptions, and runWrite then reads that
 * struct. A dry run ends after planning, before any port is opened; otherwise the bus session is
 * opened, the frame log is attached if asked for, and bus::writeMeter does the work. Plans, raw
 * answers and verified results go to standard output, while failures and shown frames go to
 * standard error.
 */
#include "cli/write_run.h"

#include <cstdio>

#include "cli/bus_options.h"
#include "cli/decode_formats.h"
#include "cli/exit_status.h"
#include "cli/line_options.h"
#include "cli/meter_selection.h"
#include "cli/stop_on_signal.h"
#include "cli/text_table.h"
#include "mbus/hex_bytes.h"

namespace cli {
namespace {

constexpr const char* kMeterGroup = "meter";

int exitStatusOf(bus::WriteStatus status) {
    switch (status) {
        case bus::WriteStatus::Verified:
            return kExitSuccess;
        case bus::WriteStatus::NotAcknowledged:
            return kExitTimeout;
        case bus::WriteStatus::NotVerified:
            return kExitNotVerified;
        case bus::WriteStatus::Refused:
            return kExitRefused;
        case bus::WriteStatus::LineFailed:
            return kExitBadReply;
        case bus::WriteStatus::Stopped:
            return kExitInterrupted;
    }
    // Reached only by a value outside the enumerators, which then counts as a failure and not as
    // success.
    return kExitBadReply;
}

/// A reply as --show-frames and a raw send show it: "acknowledgement: E5", "silence".
std::string replyText(const bus::BusReply& reply) {
    std::string text = bus::replyKindName(reply.kind);
    if (!reply.bytes.empty()) text += ": " + mbus::hexBytesText(reply.bytes);
    return text;
}

void printPlan(const bus::MeterTarget& target, const bus::MeterWrite& write,
               const std::vector<bus::PlannedFrame>& frames) {
    std::vector<std::vector<std::string>> rows = {{"Step", "Frame", "Bytes"}};
    for (const bus::PlannedFrame& frame : frames)
        rows.push_back(
            {frame.step, bus::describeRequest(frame.bytes), mbus::hexBytesText(frame.bytes)});
    std::string text =
        "dry run, nothing sent: " + bus::describeWrite(write) + " to " +
        (target.byPrimary ? "primary address " + std::to_string(target.primaryAddress)
                          : bus::formatSecondaryAddress(target.secondaryAddress)) +
        "\n" + formatTable(rows);
    // A dry run reads nothing, so an address given with F nibbles is still shown with them; the
    // selection frame of the real write can therefore differ from the one in the table.
    if (!target.byPrimary)
        text += "(the write selects the whole secondary address that the first reading gives)\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

/// The answer to a raw send, on standard output: its kind and bytes, a frame's records too.
void printAnswer(const bus::BusReply& answer) {
    std::string text = "answer: " + replyText(answer) + "\n";
    if (answer.kind == bus::ReplyKind::Frame || answer.kind == bus::ReplyKind::MeterError) {
        std::string meaning, problem;
        // A frame that does not decode only changes the text; the exit status still comes from the
        // write's outcome.
        if (formatReplyMeaning(answer.bytes, DecodeFormat::Table, meaning, problem))
            text += meaning;
        else
            text += "(the frame does not decode: " + problem + ")\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

// The numbers are typed out here, so a change to exitStatusOf or to the exit constants has to be
// repeated in this text.
const char* const kWriteExitStatuses =
    "exit status: 0 written and verified, 1 the port cannot be opened, 2 no acknowledgement,\n"
    "3 the line broke or sent garbage, 6 acknowledged but not verified (the message says what\n"
    "the reading showed), 7 refused before sending (nothing written), 64 bad usage, 130 Ctrl-C\n";

// The setters keep a reference to `options`, so it must outlive the returned rows. A setter
// returns an empty string when it accepts the value and the message for the user when it does not.
std::vector<OptionRow> writeCommandRows(WriteCommandOptions& options) {
    OptionRow address = {"--address",
                         "N",
                         [&options](const std::string& text) {
                             int address = 0;
                             // With the limit of 250, "250" is stored and "251" gives the message,
                             // leaving the target as it was.
                             if (!parseNumber(text, 0, bus::kMaxPrimaryAddress, address))
                                 return "a primary address is a number from 0 to 250: " + text;
                             options.target = bus::MeterTarget::primary(address);
                             return std::string();
                         },
                         "the meter at primary address N (SND_NKE, then the write to N)",
                         kMeterGroup,
                         true};
    OptionRow id = {"--id",
                    "16HEX",
                    [&options](const std::string& text) {
                        if (parseMeterTarget(text, options.target)) return std::string();
                        return "--id takes 7 or 8 digits or 16 hexadecimal characters: " + text;
                    },
                    "the meter by its secondary address (F any nibble) or number: selected, "
                    "then written at 253",
                    kMeterGroup,
                    true};
    return {portOption(options.port),
            baudOption(options.baudRate),
            parityOption(options.parity),
            timeoutOption(options.timeoutMs),
            echoCheckOption(options.echoCheck),
            address,
            id,
            flagOption("--dry-run", options.dryRun,
                       "prints the frames it would send and sends nothing"),
            flagOption("--show-frames", options.showFrames,
                       "shows each frame sent (>) and received (<) on standard error")};
}

int runWrite(const char* command, const WriteCommandOptions& options, const bus::MeterWrite& write,
             const bus::WriteOptions& writeOptions) {
    if (options.dryRun) {
        std::vector<bus::PlannedFrame> frames;
        std::string problem;
        // A plan that cannot be made ends as bad usage (64), not as refused (7), and nothing has
        // touched the bus.
        if (!bus::planWrite(options.target, write, writeOptions.force, frames, problem)) {
            std::fprintf(stderr, "duvaro-cli %s: %s\n", command, problem.c_str());
            return kExitUsage;
        }
        printPlan(options.target, write, frames);
        return kExitSuccess;
    }
    bus::BusSettings settings;
    settings.timing.baudRate = options.baudRate;
    settings.timing.parity = static_cast<line::Parity>(options.parity);
    settings.timing.echoCheck = options.echoCheck;
    applyReplyTimeout(settings.timing, options.timeoutMs);
    // Declared before the session, so it is destroyed after it and the pointer handed to
    // openBusSession stays valid for the session's whole life.
    StopOnSignal stopper;
    BusSession session;
    if (int status = openBusSession(command, options.port, settings, true, session, &stopper);
        status != kExitSuccess)
        return status;
    // Attached before writeMeter runs so that its first frame is shown too. The callback gets
    // request and answer together, so the > line appears only once the exchange is over.
    if (options.showFrames) {
        session.master->setFrameLog([](const bus::Bytes& request, const bus::BusExchange& answer) {
            std::fprintf(stderr, "> %s: %s\n< %s\n", bus::describeRequest(request).c_str(),
                         mbus::hexBytesText(request).c_str(), replyText(answer.reply).c_str());
        });
    }
    const bus::WriteOutcome outcome =
        bus::writeMeter(*session.master, options.target, write, writeOptions, stopper.token());
    const bool raw = write.kind == bus::WriteKind::Raw;
    // Printed whatever the status, so a raw send that meets silence gives "answer: silence" here
    // and the failure line below as well; when nothing was sent there is no answer to show.
    if (raw && outcome.sent) printAnswer(outcome.answer);
    if (outcome.status == bus::WriteStatus::Verified) {
        if (!raw) std::printf("verified: %s\n", outcome.message.c_str());
    } else {
        std::fprintf(stderr, "duvaro-cli %s: %s: %s (%s)\n", command,
                     bus::writeStatusText(outcome.status), outcome.message.c_str(),
                     options.port.c_str());
    }
    return exitStatusOf(outcome.status);
}

}  // namespace cli
