/*
 * Builds the option rows for the settings of a meter line, so that commands share names, limits
 * and wording. The parsers written here store into the caller's variable through a reference, so
 * the variable must outlive the row; they return an empty string on success and the message to
 * show otherwise. Defaults named in the help texts are not set here: without the option, the
 * variable keeps what the caller put in it.
 */
#include "cli/line_options.h"

#include <algorithm>

#include "app/core/line_choices.h"
#include "app/core/scan_request_builder.h"
#include "cli/bus_options.h"
#include "line/line_text.h"

namespace cli {
namespace {

constexpr int kMaxExtraWindowMs = 60000;

std::string rateList() {
    std::string text;
    for (int rate : app::baudRates()) text += (text.empty() ? "" : " ") + std::to_string(rate);
    return text;
}

}  // namespace

bool parseBaudRate(const std::string& text, int& rate) {
    int parsed = 0;
    if (!line::parseBaudRate(text, parsed)) return false;
    // A number that parses as a rate may still be one the dialog does not offer, so it must also
    // be in the list.
    const auto rates = app::baudRates();
    if (std::find(rates.begin(), rates.end(), parsed) == rates.end()) return false;
    rate = parsed;
    return true;
}

bool parseParity(const std::string& text, int& parity) {
    line::Parity parsed = line::Parity::Even;
    if (!line::parseParity(text, parsed)) return false;
    // The cast depends on line::Parity numbering none, odd and even as 0, 1 and 2.
    parity = static_cast<int>(parsed);
    return true;
}

OptionRow portOption(std::string& port) {
    OptionRow row = textOption("--port", "PORT", port,
                               "a device path such as /dev/ttyUSB0, COM1..COM99 (see the "
                               "profile's [Ports]), or a gateway: tcp://HOST:PORT (raw) or "
                               "rfc2217://HOST:PORT ([v6]:PORT)");
    row.required = true;
    return row;
}

OptionRow baudOption(int& rate, bool autoAllowed) {
    // autoAllowed is captured by value because the parameter is gone by the time the parser runs.
    return {"--baud", autoAllowed ? "RATE|auto" : "RATE",
            [&rate, autoAllowed](const std::string& text) {
                if (autoAllowed && text == "auto") {
                    // 0 stands for auto, so a caller that allows it must test for 0 before using
                    // the value as a rate.
                    rate = 0;
                    return std::string();
                }
                if (!parseBaudRate(text, rate)) return "unsupported baud rate " + text;
                return std::string();
            },
            rateList() + " (default 2400)" +
                (autoAllowed ? "; auto tries 2400 9600 300 1200 4800 19200 38400" : "")};
}

OptionRow parityOption(int& parity) {
    return {"--parity", "none|odd|even",
            [&parity](const std::string& text) {
                if (!parseParity(text, parity)) return "unknown parity " + text;
                return std::string();
            },
            "the line's parity (default even)"};
}

// At 2400 baud, 330 bit times take 137.5 ms, so the window starts from 187.5 ms and this value
// comes on top.
OptionRow windowOption(int& extraWindowMs) {
    return numberOption("--window", "MS", 0, kMaxExtraWindowMs, extraWindowMs,
                        "widens the reply window (330 bit times + 50 ms) for slow gateways");
}

OptionRow timeoutOption(int& timeoutMs) {
    return {"--timeout", "MS",
            [&timeoutMs](const std::string& text) {
                if (app::parseReplyTimeout(text, timeoutMs)) return std::string();
                return "--timeout needs milliseconds from 1 to " +
                       std::to_string(app::kMaxReplyTimeoutMs) + ", not " + text;
            },
            "the reply window is widened to at least MS, for slow gateways (default: the "
            "window of the rate)"};
}

OptionRow echoCheckOption(bool& echoCheck) {
    // The null value name marks an option without a value, so the parser ignores its text.
    return {"--no-echo-check", nullptr,
            [&echoCheck](const std::string&) {
                echoCheck = false;
                return std::string();
            },
            "keeps bytes that repeat the request (a converter that echoes is recognised by "
            "default)"};
}

}  // namespace cli
