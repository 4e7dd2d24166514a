#pragma once

#include <string>

#include "cli/option_table.h"

namespace cli {

/// One of the rates the dialog offers (`app::baudRates`), as decimal text; false (and `rate`
/// unchanged) for anything else.
bool parseBaudRate(const std::string& text, int& rate);

/// "none", "odd" or "even" as the dialog's parity code 0, 1 or 2; false (and `parity`
/// unchanged) for anything else.
bool parseParity(const std::string& text, int& parity);

/// The line options every command that talks to meters takes, one row each, with the same
/// words everywhere.
/// --port PORT: a device, COMn or a gateway; required.
OptionRow portOption(std::string& port);
/// --baud RATE: one of `app::baudRates` ("unsupported baud rate X" else); with `autoAllowed`
/// also "auto", which sets `rate` to 0.
OptionRow baudOption(int& rate, bool autoAllowed = false);
/// --parity none|odd|even ("unknown parity X" else).
OptionRow parityOption(int& parity);
/// --window MS: the milliseconds added to the bus's reply window, 0 to 60000.
OptionRow windowOption(int& extraWindowMs);
/// --timeout MS: the silence before a reply is given up, 1 to `app::kMaxReplyTimeoutMs`.
OptionRow timeoutOption(int& timeoutMs);
/// --no-echo-check: clears `echoCheck`.
OptionRow echoCheckOption(bool& echoCheck);

}  // namespace cli
