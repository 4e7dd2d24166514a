#include "cli/poll_command.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "cli/exit_status.h"
#include "cli/modbus_map.h"
#include "cli/poll_options.h"
#include "cli/stop_on_signal.h"
#include "history/history_database.h"
#include "history/history_lock.h"
#include "modbus/modbus_server.h"
#include "poll/history_output.h"
#include "poll/modbus_output.h"
#include "poll/outbox_output.h"
#include "poll/poll_engine.h"
#include "poll/round_clock.h"
#include "publish/outbox_publisher.h"

namespace cli {
namespace {

void report(const std::string& text) {
    std::fprintf(stderr, "duvaro-cli poll: %s\n", text.c_str());
}

// The history becomes this process's alone, and is known sound, before anything is written.
bool openHistory(const std::string& path, history::HistoryLock& lock,
                 history::HistoryDatabase& database) {
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    std::string error;
    if (!lock.acquire(path, error)) {
        report(error);
        return false;
    }
    if (bool damaged = false; !history::checkHistoryFile(path, error, &damaged)) {
        if (damaged) {
            report("the history " + path + " is damaged (" + error +
                   "); poll leaves it as it is: move it aside to start a new one, or recover "
                   "its readings with sqlite3's .recover");
        } else {
            // A full disk or a failing one: the file may be sound, and nothing is written.
            report("cannot check the history " + path + " (" + error + ")");
        }
        return false;
    }
    if (database.open(path, error)) return true;
    report(error);
    return false;
}

// What the run did, as an exit status: a lost reading or a unit map not written first, then
// the signal that ended the run; after the last of --count rounds, a line that never worked,
// a line whose meters never answered, readings still queued for the broker.
int exitStatusOf(const poll::PollSummary& summary, int signal, const PollOptions& options,
                 int mapFailures, poll::PollLog& log) {
    int status = kExitSuccess;
    const auto keepFirst = [&status](int candidate) {
        if (status == kExitSuccess) status = candidate;
    };
    if (summary.lost > 0) {
        report(std::to_string(summary.lost) + " of " + std::to_string(summary.readings) +
               " readings were not stored; the log names each");
        keepFirst(kExitCannotCreate);
    }
    if (mapFailures > 0) {
        report("the Modbus unit map " + options.modbus->mapPath + " could not be written " +
               std::to_string(mapFailures) + " times; the log says why");
        keepFirst(kExitCannotCreate);
    }
    if (summary.stopped) {
        if (summary.lost == 0) {
            log.line(signal == SIGINT ? "interrupted; every reading taken is stored"
                                      : "stopped; every reading taken is stored");
        }
        keepFirst(signal == SIGINT ? kExitInterrupted : kExitSuccess);
        return status;
    }
    for (const poll::LineSummary& line : summary.lines) {
        if (!line.worked) {
            report("the line " + line.port + " could not be used in any round");
            keepFirst(kExitPortFailed);
        }
    }
    for (const poll::LineSummary& line : summary.lines) {
        if (line.worked && !line.answered) {
            report("no meter on " + line.port + " answered in any round");
            keepFirst(kExitTimeout);
        }
    }
    if (summary.pending < 0) {
        report("the readings still queued for the broker could not be counted after " +
               poll::secondsText(options.drainTimeout) +
               " (the history did not answer); any left are sent at the next start");
        keepFirst(kExitQueued);
    } else if (summary.pending != 0) {
        report(std::to_string(summary.pending) + " readings still queued for the broker after " +
               poll::secondsText(options.drainTimeout) + "; they are sent at the next start");
        keepFirst(kExitQueued);
    }
    return status;
}

}  // namespace

int runPollCommand(int argc, char** argv) {
    PollOptions options;
    std::string problem;
    int refusal = kExitUsage;
    if (!parsePollOptions(std::vector<std::string>(argv + 1, argv + argc), options, problem,
                          refusal)) {
        std::fprintf(stderr, "duvaro-cli poll: %s\n%s", problem.c_str(),
                     refusal == kExitUsage ? pollUsage().c_str() : "");
        return refusal;
    }
    if (options.help) {
        std::fputs(pollUsage().c_str(), stdout);
        return 0;
    }
    for (const PollLine& line : options.lines) {
        if (line.targets.empty() && line.search == BusSearch::None) {
            std::fprintf(stderr, "duvaro-cli poll: the line %s names no meters\n%s",
                         line.port.c_str(), pollUsage().c_str());
            return kExitUsage;
        }
    }
    // Before the publisher's thread: every thread then leaves the signals to it.
    StopOnSignal stopper;
    history::HistoryLock lock;
    history::HistoryDatabase database;
    if (!openHistory(options.databasePath, lock, database)) return kExitCannotCreate;

    poll::PollLog log(options.plainLog);
    std::unique_ptr<publish::OutboxPublisher> publisher;
    if (options.mqtt) {
        publisher = std::make_unique<publish::OutboxPublisher>(
            *options.mqtt, options.databasePath,
            [&log](const std::string& line) { log.line(line); });
        std::string error;
        if (!publisher->start(error)) {
            report(error);
            return kExitCannotCreate;
        }
        const std::int64_t queued = database.outboxCount();
        if (queued > 0)
            log.line("resuming the outbox: " + std::to_string(queued) + " readings queued");
    }
    poll::HistoryOutput history(database, publisher != nullptr);
    std::optional<poll::OutboxOutput> outbox;
    std::vector<poll::ReadingOutput*> outputs = {&history};
    if (publisher) outputs.push_back(&outbox.emplace(*publisher, database, options.drainTimeout));

    // The server answers from the store alone; the output fills it as readings come.
    modbus::SnapshotStore registers;
    std::optional<modbus::ModbusServer> server;
    std::optional<poll::ModbusOutput> modbusOutput;
    if (options.modbus) {
        const ModbusSettings& settings = *options.modbus;
        server.emplace(registers, [&log](const std::string& line) { log.line(line); });
        std::string error;
        if (!server->start(settings.listen, error)) {
            report(error);
            return kExitCannotCreate;
        }
        log.line("modbus: serving Modbus TCP at " + modbus::listenAddressText(server->address()));
        poll::ModbusOutput::MapWriter writeMap;
        if (!settings.mapPath.empty()) {
            writeMap = [&settings](const std::vector<poll::ModbusMapRow>& rows, std::string& why) {
                return writeModbusMap(settings.mapPath, rows, why);
            };
        }
        modbusOutput.emplace(registers, poll::ModbusUnits(options.lines, settings.pins),
                             settings.order, log, writeMap);
        if (!modbusOutput->start(error)) {
            report("cannot write the Modbus unit map " + settings.mapPath + ": " + error);
            return kExitCannotCreate;
        }
        outputs.push_back(&*modbusOutput);
    }

    const poll::PollPlan plan{options.lines, options.every, options.count, options.rescan};
    const poll::PollSummary summary =
        poll::runPoll(plan, poll::makeBusMeterReader, outputs, log, stopper.token());
    if (server) server->stop();
    if (publisher) publisher->stop();
    return exitStatusOf(summary, stopper.signalNumber(), options,
                        modbusOutput ? modbusOutput->mapFailures() : 0, log);
}

}  // namespace cli
