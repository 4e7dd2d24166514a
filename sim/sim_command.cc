#include "sim/sim_command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>

#include "line/line_address.h"
#include "line/line_text.h"
#include "mbus/hex_bytes.h"
#include "sim/samples.h"
#include "sim/tcp_meter.h"

namespace sim {
namespace {

constexpr int kExitUsage = 64;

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
    if (text.empty() || text.size() > maxDigits) return false;
    int read = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        read = read * 10 + (c - '0');
    }
    value = read;
    return true;
}

bool parseMilliseconds(const std::string& text, int& ms) { return parseDigits(text, 6, ms); }

// --meter METER or --bus FILE.
bool addBusMeters(const std::string& option, const std::string& value,
                  std::vector<BusMeterDescription>& descriptions, std::string& error) {
    std::string why;
    if (option == "--meter") {
        BusMeterDescription description;
        if (!parseBusMeterDescription(value, description, why)) {
            error = "--meter: " + why;
            return false;
        }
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

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                     std::string& error) {
    bool baudGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
            options.meter.reply.clear();
            if (!mbus::readHexBytes(content, options.meter.reply, why)) {
                error = text + ": " + why;
                return false;
            }
            if (options.meter.reply.empty()) {
                error = text + ": no bytes";
                return false;
            }
        } else if (arg == "--id") {
            if (!value(text)) return false;
            unsigned char id[4];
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
            baudGiven = true;
        } else if (arg == "--parity") {
            if (!value(text)) return false;
            line::Parity parity = line::Parity::Even;
            if (!line::parseParity(text, parity)) {
                error = "--parity needs none, odd or even";
                return false;
            }
            options.meter.parity = static_cast<int>(parity);
        } else if (arg == "--meter" || arg == "--bus") {
            if (!value(text)) return false;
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
    if (!options.meter.sample.empty() && !options.meter.reply.empty()) {
        error = "--sample and --reply exclude each other";
        return false;
    }
    bool singleMeter =
        !options.meter.sample.empty() || !options.meter.reply.empty() || !options.meter.id.empty();
    if (singleMeter && !options.meter.busMeters.empty()) {
        error = "--meter and --bus exclude --sample, --reply and --id";
        return false;
    }
    if (options.rfc2217 && !options.tcp) {
        error = "--rfc2217 needs --tcp";
        return false;
    }
    if (options.tcp && !options.linkPath.empty()) {
        error = "--link names a pseudo-terminal; there is none with --tcp";
        return false;
    }
    if (baudGiven && !options.meter.paced && !options.rfc2217) {
        error = "--baud only sets the pace or the RFC 2217 line; give --paced or --rfc2217 with it";
        return false;
    }
    return true;
}

std::string simUsage() {
    std::string text =
        "usage: duvaro-sim [--link PATH | --tcp HOST:PORT [--rfc2217]] [--sample NAME | --reply "
        "HEXFILE]\n"
        "                  [--id NUMBER] [--baud RATE] [--parity none|odd|even] [--paced]\n"
        "                  [--fault MODE] [--echo] [--latency MS]\n"
        "       duvaro-sim [--meter SAMPLE[:ID[:PRIMARY[:MANUFACTURER]]] ...] [--bus FILE] "
        "[--list]\n"
        "                  with the same line options: a bus of several meters\n"
        "Simulates a wired M-Bus meter on a pseudo-terminal and prints its device path, or\n"
        "behind a TCP gateway and prints its URL (e.g. tcp://127.0.0.1:40123).\n"
        "  --link PATH     also make a symbolic link PATH to the device\n"
        "  --tcp HOST:PORT listen there (port 0: a free one), one client at a time\n"
        "  --rfc2217       speak the RFC 2217 COM port option; the meter answers only while\n"
        "                  the client's baud rate and parity are its own (--baud, --parity)\n"
        "  --sample NAME   answer with a built-in meter (default: heat)\n"
        "  --reply HEXFILE answer REQ_UD2 with the bytes of the file (hex pairs, # comments)\n"
        "  --id NUMBER     the identification number to answer to (default: the reply's)\n"
        "  --baud RATE     the line rate for --paced and --rfc2217 (default 2400)\n"
        "  --parity P      the line's parity (default even: 11 bits a byte)\n"
        "  --paced         send bytes at the pace of the line\n"
        "  --fault MODE    misbehave as below\n"
        "  --echo          send every request back before answering, as some converters do\n"
        "  --latency MS    wait MS milliseconds before each answer\n"
        "  --meter METER   one meter of a bus (repeat it): a sample, its number (up to eight\n"
        "                  hexadecimal digits), its primary address (empty: 0) and its maker\n"
        "                  (three letters), e.g. heat:12345678::ELS\n"
        "  --bus FILE      the meters of a bus, one METER a line, # comments\n"
        "  --list          print each meter's secondary address and primary address on stderr\n"
        "samples:\n";
    for (const Sample& sample : samples())
        text += "  " + sample.name + ": " + sample.description + "\n";
    text += "fault modes:\n";
    for (const auto& [name, description] : faultModeNames())
        text += "  " + name + ": " + description + "\n";
    return text;
}

int runSimulator(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    SimOptions options;
    std::string error;
    if (!parseSimOptions(args, options, error)) {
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (options.list) {
        MeterBus bus;
        if (buildMeterBus(options.meter, bus, error)) std::cerr << bus.listing() << std::flush;
    }
    if (options.tcp) {
        TcpMeter gateway;
        if (!gateway.start(options.meter, options.tcpHost, options.tcpPort, options.rfc2217,
                           error)) {
            std::cerr << "duvaro-sim: " << error << "\n";
            return 1;
        }
        std::cout << gateway.url() << std::endl;
        for (;;) {
            int signal = sigwaitinfo(&stopSignals, nullptr);
            if (signal == SIGTERM || signal == SIGINT) break;
        }
        gateway.stop();
        return 0;
    }

    PtyMeter meter;
    if (!meter.start(options.meter, error)) {
        std::cerr << "duvaro-sim: " << error << "\n";
        return 1;
    }
    if (!options.linkPath.empty()) {
        struct stat existing {};
        // Replace an old link, never a file that is not one.
        if (::lstat(options.linkPath.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
            ::unlink(options.linkPath.c_str());
        if (::symlink(meter.devicePath().c_str(), options.linkPath.c_str()) != 0) {
            std::cerr << "duvaro-sim: cannot link " << options.linkPath << ": "
                      << std::strerror(errno) << "\n";
            return 1;
        }
    }
    std::cout << meter.devicePath() << std::endl;

    timespec step{0, 100'000'000};
    while (!meter.hungUp()) {
        int signal = sigtimedwait(&stopSignals, nullptr, &step);
        if (signal == SIGTERM || signal == SIGINT) break;
    }
    meter.stop();
    if (!options.linkPath.empty()) ::unlink(options.linkPath.c_str());
    return 0;
}

}  // namespace sim
