/*
 * The command line of the simulator. parseSimOptions fills SimOptions from the arguments and then
 * checks which of them go together; runSimulator acts on the result. It blocks the stop signals,
 * sets up the log, starts a meter on a pseudo-terminal or behind TCP, prints where to reach it,
 * and waits for a signal or, on a pseudo-terminal, for the meter to hang up. The order matters:
 * the signal mask and the log have to be in place before the meter starts its thread.
 */
#include "sim/sim_command.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "line/line_address.h"
#include "line/line_text.h"
#include "mbus/hex_bytes.h"
#include "sim/device_link.h"
#include "sim/samples.h"
#include "sim/tcp_meter.h"

namespace sim {
namespace {

// For a command line that cannot be read; a simulator that fails to start returns 1 instead.
constexpr int kExitUsage = 64;

// False when the file cannot be opened. An empty file is read as an empty text, and it is up to
// the caller to refuse it.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

/// Reads up to `maxDigits` decimal digits and nothing else.
bool parseDigits(const std::string& text, std::size_t maxDigits, int& value) {
    // The length limit is also what keeps `read` from overflowing: callers allow 6 digits at most,
    // so 999999 is the largest value. Leading zeros count, so "0000005" is too long for 6.
    if (text.empty() || text.size() > maxDigits) return false;
    int read = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // "250" goes through 2 and 25 to 250.
        read = read * 10 + (c - '0');
    }
    // Set at the very end, so a refused text leaves the caller's value alone.
    value = read;
    return true;
}

bool parseMilliseconds(const std::string& text, int& ms) { return parseDigits(text, 6, ms); }

// In milliseconds this is 3,600,000, well within an int.
constexpr int kMostConfirmSeconds = 3600;

// --meter METER or --bus FILE.
bool addBusMeters(const std::string& option, const std::string& value,
                  std::vector<BusMeterDescription>& descriptions, std::string& error) {
    // The parsers give the bare reason; the option or the file name is put in front of it here.
    std::string why;
    if (option == "--meter") {
        BusMeterDescription description;
        if (!parseBusMeterDescription(value, description, why)) {
            error = "--meter: " + why;
            return false;
        }
        // Appended, so each further --meter adds a meter to the bus instead of replacing the last.
        descriptions.push_back(description);
        return true;
    }
    std::string content;
    if (!readFile(value, content)) {
        error = "cannot read " + value;
        return false;
    }
    if (!parseBusFile(content, descriptions, why)) {
        error = value + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

// Options are stored as they are read, so after false `options` may be partly filled and should
// not be used. Where an option that takes a single value is repeated, the last one wins. --help
// does not end the loop: a bad argument after it is still an error.
bool parseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                     std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and moves `i` past it, so the loop does not read it as an
        // option. It is taken whatever it looks like: in "--link --paced" the path is "--paced".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--paced") {
            options.meter.paced = true;
        } else if (arg == "--echo") {
            options.meter.echo = true;
        } else if (arg == "--rfc2217") {
            options.rfc2217 = true;
        } else if (arg == "--latency") {
            if (!value(text)) return false;
            if (!parseMilliseconds(text, options.meter.latencyMs)) {
                error = "--latency needs milliseconds (0 to 999999)";
                return false;
            }
        } else if (arg == "--tcp") {
            if (!value(text)) return false;
            // The port may be 0 here (a free one), which a client address may not be.
            const std::size_t colon = text.rfind(':');
            line::LineAddress address;
            std::string why;
            const bool anyPort = colon != std::string::npos && text.substr(colon + 1) == "0";
            const std::string probe = anyPort ? text.substr(0, colon + 1) + "1" : text;
            if (!line::parseLineAddress("tcp://" + probe, address, why)) {
                error = "--tcp needs HOST:PORT (an IPv6 address in brackets)";
                return false;
            }
            options.tcp = true;
            options.tcpHost = address.endpoint.host;
            options.tcpPort = anyPort ? 0 : address.endpoint.port;
        } else if (arg == "--link") {
            if (!value(options.linkPath)) return false;
        } else if (arg == "--sample") {
            if (!value(text)) return false;
            // Looked up here so that a wrong name is reported with its option; the name is what is
            // kept.
            if (findSample(text) == nullptr) {
                error = "unknown sample \"" + text + "\" (see --help)";
                return false;
            }
            options.meter.sample = text;
        } else if (arg == "--reply") {
            if (!value(text)) return false;
            std::string content, why;
            if (!readFile(text, content)) {
                error = "cannot read " + text;
                return false;
            }
            // A second --reply starts from an empty list again.
            options.meter.reply.clear();
            if (!mbus::readHexBytes(content, options.meter.reply, why)) {
                error = text + ": " + why;
                return false;
            }
            // An empty reply means "none given" to MeterConfig and to the checks at the end, so a
            // file of comments alone has to be refused here.
            if (options.meter.reply.empty()) {
                error = text + ": no bytes";
                return false;
            }
        } else if (arg == "--id") {
            if (!value(text)) return false;
            unsigned char id[4];
            // The four bytes are not used: the call is a check, and the configuration keeps the
            // number as text.
            if (!parseMeterNumber(text, id)) {
                error = "--id needs one to eight decimal digits";
                return false;
            }
            options.meter.id = text;
        } else if (arg == "--baud") {
            if (!value(text)) return false;
            if (!line::parseBaudRate(text, options.meter.baudRate)) {
                error = "--baud needs a positive rate";
                return false;
            }
        } else if (arg == "--baud-confirm") {
            if (!value(text)) return false;
            int seconds = 0;
            // Four digits allow up to 9999, so the range is checked as well. 0 is refused because
            // in the configuration it means that a change holds at once.
            if (!parseDigits(text, 4, seconds) || seconds < 1 || seconds > kMostConfirmSeconds) {
                error = "--baud-confirm needs seconds from 1 to 3600";
                return false;
            }
            // 30 seconds become 30000.
            options.meter.baudConfirmMs = seconds * 1000;
        } else if (arg == "--parity") {
            if (!value(text)) return false;
            line::Parity parity = line::Parity::Even;
            if (!line::parseParity(text, parity)) {
                error = "--parity needs none, odd or even";
                return false;
            }
            // Kept as a plain number, from which MeterResponder::byteTime counts 10 bits a byte
            // for 0 and 11 for anything else.
            options.meter.parity = static_cast<int>(parity);
        } else if (arg == "--meter" || arg == "--bus") {
            if (!value(text)) return false;
            // Both options fill the same list, so they can be mixed and repeated on one command
            // line.
            if (!addBusMeters(arg, text, options.meter.busMeters, error)) return false;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--fault") {
            if (!value(text)) return false;
            if (!parseFaultMode(text, options.meter.fault)) {
                error = "unknown fault mode \"" + text + "\" (see --help)";
                return false;
            }
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // These checks wait until all arguments are read, so the order of the options does not matter.
    // An empty field means the option was not given, which holds because the loop refuses an empty
    // sample name, reply or number.
    if (!options.meter.sample.empty() && !options.meter.reply.empty()) {
        error = "--sample and --reply exclude each other";
        return false;
    }
    bool singleMeter =
        !options.meter.sample.empty() || !options.meter.reply.empty() || !options.meter.id.empty();
    // One meter is described either by these three options or as part of a bus, where MeterConfig
    // would not use them.
    if (singleMeter && !options.meter.busMeters.empty()) {
        error = "--meter and --bus exclude --sample, --reply and --id";
        return false;
    }
    // RFC 2217 is spoken over the TCP connection, so it means nothing on a pseudo-terminal.
    if (options.rfc2217 && !options.tcp) {
        error = "--rfc2217 needs --tcp";
        return false;
    }
    if (options.tcp && !options.linkPath.empty()) {
        error = "--link names a pseudo-terminal; there is none with --tcp";
        return false;
    }
    return true;
}

// The options are fixed text, to be kept in step with parseSimOptions by hand, as is the default
// "heat" named in it. Samples and fault modes are listed from their tables, so a new one shows up
// by itself.
std::string simUsage() {
    std::string text =
        "usage: duvaro-sim [--link PATH | --tcp HOST:PORT [--rfc2217]] [--sample NAME | --reply "
        "HEXFILE]\n"
        "                  [--id NUMBER] [--baud RATE] [--parity none|odd|even] [--paced]\n"
        "                  [--baud-confirm S] [--fault MODE] [--echo] [--latency MS]\n"
        "       duvaro-sim [--meter SAMPLE[:ID[:PRIMARY[:MANUFACTURER]]] ...] [--bus FILE] "
        "[--list]\n"
        "                  with the same line options: a bus of several meters\n"
        "Simulates a wired M-Bus meter on a pseudo-terminal and prints its device path, or\n"
        "behind a TCP gateway and prints its URL (e.g. tcp://127.0.0.1:40123).\n"
        "  --link PATH     also make a symbolic link PATH to the device (e.g. /tmp/meter), so\n"
        "                  that --port PATH reaches this simulator and nothing else; it\n"
        "                  replaces only a link to a pseudo-terminal that is gone, and is\n"
        "                  removed at the end\n"
        "  --tcp HOST:PORT listen there (port 0: a free one), one client at a time\n"
        "  --rfc2217       speak the RFC 2217 COM port option (the client sets the rate and\n"
        "                  parity of the gateway's serial side; a raw one runs at --baud)\n"
        "  --sample NAME   answer with a built-in meter (default: heat)\n"
        "  --reply HEXFILE answer REQ_UD2 with the bytes of the file (hex pairs, # comments)\n"
        "  --id NUMBER     the identification number to answer to (default: the reply's)\n"
        "  --baud RATE     the meters' rate (default 2400): a meter answers only a line at\n"
        "                  its own rate, set through termios on the pseudo-terminal\n"
        "  --parity P      the line's parity (default even: 11 bits a byte; RFC 2217 only)\n"
        "  --baud-confirm S  after a baud rate change a meter goes back to its old rate when\n"
        "                  nothing comes to it at the new one within S seconds\n"
        "  --paced         send bytes at the pace of the line\n"
        "  --fault MODE    misbehave as below\n"
        "  --echo          send every request back before answering, as some converters do\n"
        "  --latency MS    wait MS milliseconds before each answer\n"
        "  --meter METER   one meter of a bus (repeat it): a sample, its number (up to eight\n"
        "                  hexadecimal digits), its primary address (empty: 0) and its maker\n"
        "                  (three letters), e.g. heat:12345678::ELS\n"
        "  --bus FILE      the meters of a bus, one METER a line, # comments\n"
        "  --list          print each meter's secondary address, primary address, rate and\n"
        "                  clock on stderr, at start and after each write it hears\n"
        "Each write a meter hears (SND_UD: primary address, identification, clock, baud\n"
        "rate, reset) is logged on stderr with what the meter did with it.\n"
        "samples:\n";
    for (const Sample& sample : samples())
        text += "  " + sample.name + ": " + sample.description + "\n";
    text += "fault modes:\n";
    for (const auto& [name, description] : faultModeNames())
        text += "  " + name + ": " + description + "\n";
    return text;
}

// Returns 0 after help, a stop signal or a hang-up, 1 when the meter or its link cannot be set up,
// and kExitUsage for bad options.
int runSimulator(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    SimOptions options;
    std::string error;
    if (!parseSimOptions(args, options, error)) {
        // Usage goes to stderr after an error and to stdout when asked for, so that --help can be
        // piped.
        std::cerr << "duvaro-sim: " << error << "\n" << simUsage();
        return kExitUsage;
    }
    if (options.help) {
        std::cout << simUsage();
        return 0;
    }
    // Block the stop signals before the serving thread starts, so only sigtimedwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // A closed terminal ends the simulator as Ctrl-C does, so its link goes with it.
    sigaddset(&stopSignals, SIGHUP);
    // Threads started later inherit this mask. A signal that comes while the meter is starting
    // stays pending until the first wait below takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (options.list) {
        MeterBus bus;
        // This bus serves for the listing alone. If it cannot be built, nothing is printed here:
        // PtyMeter::start builds its own from the same options and reports the error.
        if (buildMeterBus(options.meter, bus, error)) std::cerr << bus.listing() << std::flush;
    }
    // The serving thread logs, a line at a time and each whole, as the listing reads.
    options.meter.log = [](const std::string& line) { std::cerr << line + "\n" << std::flush; };
    // Both have to be set before start, because MeterResponder copies them when it is constructed.
    options.meter.listChanges = options.list;
    if (options.tcp) {
        TcpMeter gateway;
        if (!gateway.start(options.meter, options.tcpHost, options.tcpPort, options.rfc2217,
                           error)) {
            std::cerr << "duvaro-sim: " << error << "\n";
            return 1;
        }
        // Printed once the gateway has started, and flushed by endl, so a script that reads the
        // URL through a pipe gets it at once.
        std::cout << gateway.url() << std::endl;
        for (;;) {
            int signal = sigwaitinfo(&stopSignals, nullptr);
            // sigwaitinfo can also return -1 when it is interrupted; the loop then simply waits
            // again.
            if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) break;
        }
        gateway.stop();
        return 0;
    }

    PtyMeter meter;
    if (!meter.start(options.meter, error)) {
        std::cerr << "duvaro-sim: " << error << "\n";
        return 1;
    }
    // Removed on every way out below, as long as it still points at this meter's device.
    DeviceLink link;
    if (!options.linkPath.empty() && !link.make(options.linkPath, meter.devicePath(), error)) {
        std::cerr << "duvaro-sim: " << error << "\n";
        return 1;
    }
    // Printed after the link is made, so whoever waits for this line can already open either path.
    std::cout << meter.devicePath() << std::endl;

    // A tenth of a second. A hang-up raises no signal, so the wait has to end regularly for hungUp
    // to be asked; a timeout gives -1 and the loop goes round.
    timespec step{0, 100'000'000};
    while (!meter.hungUp()) {
        int signal = sigtimedwait(&stopSignals, nullptr, &step);
        if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) break;
    }
    // The link goes first, while the device it points to is still there; stop then closes the
    // pseudo-terminal.
    link.remove();
    // Needed after a hang-up too: the descriptors are closed by then, but the thread is still to
    // be joined.
    meter.stop();
    return 0;
}

}  // namespace sim
