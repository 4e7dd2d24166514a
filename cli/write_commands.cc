#include "cli/write_commands.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/bus_options.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "cli/write_run.h"
#include "line/line_text.h"
#include "mbus/hex_bytes.h"
#include "mbus/meter_time.h"
#include "mbus/write_codes.h"

namespace cli {
namespace {

constexpr int kMostConfirmSeconds = 600;

/// Reads the command line by `table` and runs the write that `makeWrite` builds from it.
int readAndRun(const OptionTable& table, int argc, char** argv, const WriteCommandOptions& options,
               const std::function<bus::MeterWrite()>& makeWrite,
               const bus::WriteOptions& writeOptions) {
    int status = 0;
    if (!readCommandLine(table, argc, argv, status)) return status;
    return runWrite(table.command(), options, makeWrite(), writeOptions);
}

/// One byte as two hexadecimal digits ("51", "0x51").
bool parseHexByte(const std::string& text, std::uint8_t& byte) {
    std::vector<unsigned char> bytes;
    std::string ignored;
    if (text.find_first_of(" ,#\t") != std::string::npos ||
        !mbus::readHexBytes(text, bytes, ignored) || bytes.size() != 1)
        return false;
    byte = bytes[0];
    return true;
}

}  // namespace

int runSetAddressCommand(int argc, char** argv) {
    WriteCommandOptions options;
    bus::WriteOptions writeOptions;
    int address = 0;
    OptionTable table("set-address",
                      ("Gives the meter a new primary address (SND_UD, CI 51: DIF 01 VIF "
                       "7A M). Nothing is sent when\nanother meter answers SND_NKE at M; "
                       "after the 0xE5 the meter must answer REQ_UD2 at M.\n"),
                      kWriteExitStatuses);
    table.add(writeCommandRows(options));
    table.add({"--to", "M",
               [&address](const std::string& text) {
                   if (parseNumber(text, 0, bus::kMaxPrimaryAddress, address)) return std::string();
                   return "--to takes a primary address from 0 to 250, not " + text;
               },
               "the new primary address, 0 to 250", nullptr, true});
    table.add(
        flagOption("--force", writeOptions.force, "writes even when another meter answers at M"));
    return readAndRun(
        table, argc, argv, options, [&] { return bus::MeterWrite::primaryAddressOf(address); },
        writeOptions);
}

int runSetBaudCommand(int argc, char** argv) {
    WriteCommandOptions options;
    bus::WriteOptions writeOptions;
    int rate = 0;
    OptionTable table(
        "set-baud",
        ("Switches the meter to another rate (SND_UD, CI B8 to BF), acknowledged at the "
         "old rate; the\nline then switches and a reading at the new rate must answer "
         "within the meter's window.\nWhen none does, the line goes back to the old rate "
         "and says whether the meter is still there.\n"),
        kWriteExitStatuses);
    table.add(writeCommandRows(options));
    table.add({"--to", "RATE",
               [&rate](const std::string& text) {
                   std::uint8_t ci = 0;
                   if (line::parseBaudRate(text, rate) && mbus::write::ciOfBaudRate(rate, ci))
                       return std::string();
                   return "--to takes 300, 600, 1200, 2400, 4800, 9600, 19200 or 38400, not " +
                          text;
               },
               "the new rate: 300 600 1200 2400 4800 9600 19200 38400", nullptr, true});
    table.add({"--confirm-within", "S",
               [&writeOptions](const std::string& text) {
                   int seconds = 0;
                   if (!parseNumber(text, 1, kMostConfirmSeconds, seconds))
                       return "--confirm-within takes seconds from 1 to 600, not " + text;
                   writeOptions.confirmWithinMs = seconds * 1000;
                   return std::string();
               },
               "how long the meter is read at the new rate (default 10 s)"});
    return readAndRun(
        table, argc, argv, options, [&] { return bus::MeterWrite::baudRateOf(rate); },
        writeOptions);
}

int runSetClockCommand(int argc, char** argv) {
    WriteCommandOptions options;
    std::string when = "now";
    mbus::MeterTime time{};
    OptionTable table("set-clock",
                      ("Sets the meter's date and time (SND_UD, CI 51: DIF 04 VIF 6D, type "
                       "F); the reading after it\nmust show the new time, within the "
                       "minute.\n"),
                      kWriteExitStatuses);
    table.add(writeCommandRows(options));
    table.add({"--to", "now|YYYY-MM-DDTHH:MM",
               [&when, &time](const std::string& text) {
                   when = text;
                   if (text == "now" || mbus::parseMeterTime(text, time)) return std::string();
                   return "--to takes now or a time YYYY-MM-DDTHH:MM (2000 to 2099), not " + text;
               },
               "the time to set (default now, the local time)"});
    return readAndRun(table, argc, argv, options,
                      [&] {
                          // "now" is taken as late as possible, just before the port is opened.
                          if (when == "now")
                              time = mbus::localMeterTime(std::chrono::system_clock::now());
                          return bus::MeterWrite::clockOf(time);
                      },
                      {});
}

int runSetIdCommand(int argc, char** argv) {
    WriteCommandOptions options;
    bus::WriteOptions writeOptions;
    std::string digits;
    OptionTable table("set-id",
                      ("Gives the meter a new identification (SND_UD, CI 51: DIF 0C VIF 79, "
                       "8 BCD digits). Nothing is\nsent when another meter answers the "
                       "selection of the new secondary address; afterwards the\nmeter must "
                       "be selectable by it.\n"),
                      kWriteExitStatuses);
    table.add(writeCommandRows(options));
    table.add({"--to", "NNNNNNNN",
               [&digits](const std::string& text) {
                   bus::SecondaryAddress address;
                   if (bus::parseIdentification(text, address)) {
                       digits = text;
                       return std::string();
                   }
                   return "--to takes eight decimal digits, not " + text;
               },
               "the new identification, eight decimal digits", nullptr, true});
    table.add(flagOption("--force", writeOptions.force,
                         "writes even when another meter answers to the new address"));
    return readAndRun(
        table, argc, argv, options, [&] { return bus::MeterWrite::identificationOf(digits); },
        writeOptions);
}

int runResetCommand(int argc, char** argv) {
    WriteCommandOptions options;
    int subcode = -1;
    OptionTable table("reset",
                      ("Resets the meter's application (SND_UD, CI 50, with the subcode "
                       "when given); the meter must\nanswer a reading after it.\n"),
                      kWriteExitStatuses);
    table.add(writeCommandRows(options));
    table.add({"--subcode", "XX",
               [&subcode](const std::string& text) {
                   std::uint8_t byte = 0;
                   if (!parseHexByte(text, byte))
                       return "--subcode takes one byte as two hexadecimal digits, not " + text;
                   subcode = byte;
                   return std::string();
               },
               "the reset's subcode byte"});
    return readAndRun(table, argc, argv, options, [&] { return bus::MeterWrite::reset(subcode); },
                      {});
}

int runSendCommand(int argc, char** argv) {
    WriteCommandOptions options;
    std::uint8_t ci = 0;
    bus::Bytes data;
    OptionTable table("send",
                      ("Sends one SND_UD with the CI and data bytes given, after SND_NKE "
                       "or the selection, and prints\nthe answer: 0xE5, a frame (decoded), "
                       "or silence. Nothing is read before or after it.\n"),
                      kWriteExitStatuses);
    table.add(writeCommandRows(options));
    table.add({"--ci", "XX",
               [&ci](const std::string& text) {
                   if (parseHexByte(text, ci)) return std::string();
                   return "--ci takes one byte as two hexadecimal digits, not " + text;
               },
               "the CI field", nullptr, true});
    table.takeArguments(
        "HEX",
        [&data](const std::string& text) {
            std::string why;
            if (mbus::readHexBytes(text, data, why)) return std::string();
            return why;
        },
        "the data bytes, as hexadecimal pairs");
    return readAndRun(table, argc, argv, options, [&] { return bus::MeterWrite::raw(ci, data); },
                      {});
}

}  // namespace cli
