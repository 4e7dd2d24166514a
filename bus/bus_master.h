#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "bus/bus_exchange.h"
#include "bus/primary_scan.h"
#include "bus/probes.h"
#include "bus/secondary_search.h"
#include "bus/telegram_sequence.h"
#include "line/byte_line.h"
#include "mbus/read_outcome.h"

namespace bus {

/// How a bus master talks on its line.
struct BusSettings {
    /// Rate, parity, reply window, repetitions of unanswered requests, echo check.
    BusTiming timing;
    /// Repetitions of a silent selection (or SND_NKE) during a search or scan: silence is the
    /// common answer there, so by default none.
    int searchRetries = 0;
    /// Telegrams a readout takes at most while the meter says more records follow.
    int maxTelegrams = kDefaultMaxTelegrams;
    /// Garbled answers (collisions, damaged frames, noise) in a row, without an
    /// acknowledgement or a sound frame between, after which a search or scan stops: meters
    /// that collide still acknowledge their selection cleanly, so such a line has none to find.
    int maxGarbledInARow = 20;
};

/// Which meter to read: by its primary address (SND_NKE, then REQ_UD2 to it) or by a
/// selection of its secondary address (wildcards allowed; then REQ_UD2 to 253).
struct MeterTarget {
    bool byPrimary = false;
    int primaryAddress = 0;
    SecondaryAddress secondaryAddress;

    static MeterTarget primary(int address);
    static MeterTarget secondary(const SecondaryAddress& address);

    /// The frame that opens its link and resets its FCB: SND_NKE to its primary address, or the
    /// selection of its secondary address.
    Bytes openingFrame() const;
    /// Where its frames go once it is opened: its primary address, or 253 (the selected meter).
    std::uint8_t frameAddress() const;
    /// How its replies are judged: alone at a primary address, or shared by whoever the
    /// selection named.
    ReplyContext replyContext() const;
};

/// The result of reading one meter, as a value.
struct MeterReadout {
    /// `Stopped` when the stop token was triggered; `LineFailed` also when the line refused
    /// the rate (`settingsRefused`).
    mbus::ReadOutcome status = mbus::ReadOutcome::NoAnswer;
    /// What went wrong, for a person; empty for Ok.
    std::string message;
    /// The telegrams as received, in order (a MeterError reply included).
    std::vector<Bytes> telegrams;
    /// The decoded XML document (UTF-8) of each telegram, in the same order.
    std::vector<std::string> xmlDocuments;
    /// More records would follow, but the limit of telegrams was reached.
    bool cutByLimit = false;
    /// The meter sent a telegram it had sent before (it ignores the FCB); the readout stopped.
    bool repeatedTelegram = false;
    /// The meter's address from its first reply header (CI 0x72 whole, CI 0x73 its number).
    bool hasSecondary = false;
    SecondaryAddress secondary;
    /// The A field of its reply, -1 when none came.
    int primaryAddress = -1;
    /// The application error of a MeterError, else -1.
    int errorCode = -1;
    /// The rate the readout ran at.
    int baudRate = 0;
    /// LineFailed because the line refused the rate and parity, before anything was sent.
    bool settingsRefused = false;
};

/// The rates `readMeterAnyRate` tries, in order: 2400, 9600, 300, 1200, 4800, 19200, 38400.
const std::vector<int>& autoBaudRates();

/// Told of every exchange a master makes: the request and what came back (`reply.bytes` as
/// received, empty for silence).
using FrameLog = std::function<void(const Bytes& request, const BusExchange& answer)>;

/// The bus master: reads meters and searches the bus over one line of any kind. The line
/// must be open; the master sets its rate and parity. One thread uses a master at a time.
class BusMaster {
  public:
    BusMaster(line::ByteLine& line, const BusSettings& settings);

    /// Sets the line to the settings' rate and parity; false with `failure()` set when the
    /// line refuses them.
    bool configureLine();
    /// Sets the settings' rate to `baudRate` and the line to it; false with `failure()` set
    /// when the line refuses it (the settings then keep the new rate).
    bool setBaudRate(int baudRate);
    /// One request, repeated as the timing says while nothing answers, its reply judged in
    /// `context`; a line failure sets `failure()`.
    BusExchange exchange(const Bytes& request, ReplyContext context, std::stop_token stop = {});
    /// Every exchange from now on is told to `log` (none when empty).
    void setFrameLog(FrameLog log) { frameLog_ = std::move(log); }
    /// True when the line's rate can be set from here (see `line::ByteLine::carriesSettings`).
    bool lineCarriesSettings() const { return line_.carriesSettings(); }
    /// The line, for the words of its faults.
    const line::ByteLine& line() const { return line_; }
    /// Reads one meter, every telegram of it (FCB toggled while more records follow).
    MeterReadout readMeter(const MeterTarget& target, std::stop_token stop = {});
    /// Goes on with a readout whose first telegram was asked for elsewhere: `target` selected
    /// and `firstTelegram` received for a REQ_UD2 with FCB `firstFcb` (the dialog's scan, which
    /// reads one telegram only). Asks for the telegrams after it as `readMeter` does, up to
    /// `maxTelegrams` in all; the readout holds `firstTelegram` first. Nothing is sent when
    /// the first telegram says no more records follow, or the limit is 1.
    MeterReadout readFollowingTelegrams(const MeterTarget& target, const Bytes& firstTelegram,
                                        bool firstFcb, std::stop_token stop = {});
    /// `readMeter` at each rate of `autoBaudRates` until one gives a sound answer (Ok,
    /// MeterError or AckOnly); the line and the settings keep that rate.
    MeterReadout readMeterAnyRate(const MeterTarget& target, std::stop_token stop = {});
    /// The wildcard search (see `bus::searchSecondary`). A line failure, a stop, or
    /// `maxGarbledInARow` garbled answers in a row end it with `stopped` set; `failure()` then
    /// says why (empty for a stop).
    SearchResult searchSecondary(const SearchOptions& options,
                                 const SearchProgressHandler& progress = {},
                                 std::stop_token stop = {});
    /// The primary scan of 0-250 (see `bus::scanPrimary`); ends like `searchSecondary`.
    PrimaryScanResult scanPrimary(const PrimaryProgressHandler& progress = {},
                                  std::stop_token stop = {});

    const BusSettings& settings() const { return settings_; }
    /// The latest line failure, or why a search gave up on the line, for a person; empty when
    /// none. Each readout, search and scan starts it empty.
    const std::string& failure() const { return failure_; }
    /// Exchanges made so far (a request and its repetitions count once).
    int exchanges() const { return exchanges_; }

  private:
    BusExchange send(const Bytes& request, ReplyContext context, int repetitions,
                     std::stop_token stop);
    /// Sets `readout` to the line's failure in `exchange` and returns it.
    MeterReadout& lineFailed(const BusExchange& exchange, MeterReadout& readout);
    /// Asks for telegram after telegram with REQ_UD2 until the sequence or a fault ends the
    /// readout, which then holds its status.
    void readTelegrams(const MeterTarget& target, TelegramSequence& sequence, MeterReadout& readout,
                       std::stop_token stop);
    /// Takes the reply (a Frame or a MeterError) as telegram number `telegram`; true when the
    /// next one is to be asked for, false when the readout ended (its status set).
    bool takeTelegram(const BusReply& reply, const MeterTarget& target, TelegramSequence& sequence,
                      MeterReadout& readout, int telegram);
    /// An exchange for the search and scan: a line failure stops them through `halted`.
    RequestExchange searchExchange(std::stop_token stop, bool& halted);

    line::ByteLine& line_;
    BusSettings settings_;
    std::string failure_;
    int exchanges_ = 0;
    int garbledInARow_ = 0;
    FrameLog frameLog_;
};

}  // namespace bus
