/*
 * Reads meters and searches the bus through one line, with every request passing through `send`,
 * which counts it, keeps the text of a line failure and feeds the frame log. A readout opens the
 * link, then loops over data requests; `takeTelegram` checks and stores a reply, and the
 * `TelegramSequence` decides whether another is asked for. Searches and scans hand probes an
 * exchange function that shares a `halted` flag with the progress callback, which is how a dead or
 * noisy line ends them. The baud rate in the settings also sets the reply windows, so it and the
 * line's real rate must change together.
 */
#include "bus/bus_master.h"

#include "bus/probes.h"
#include "mbus/decode_reply.h"

namespace bus {
namespace {

// In a long frame byte 6 is the CI field, after two start bytes, two length bytes, C and A. The
// size test comes first because a short frame has just five bytes.
bool isSelection(const Bytes& request) { return request.size() > 6 && request[6] == kCiSelection; }

}  // namespace

// The address is taken unchecked; `readMeter` rejects one out of range before it builds a frame.
MeterTarget MeterTarget::primary(int address) {
    MeterTarget target;
    target.byPrimary = true;
    target.primaryAddress = address;
    return target;
}

// `byPrimary` keeps its default of false, which is what marks the target as a selection.
MeterTarget MeterTarget::secondary(const SecondaryAddress& address) {
    MeterTarget target;
    target.secondaryAddress = address;
    return target;
}

Bytes MeterTarget::openingFrame() const {
    return byPrimary ? sndNke(frameAddress()) : selectionFrame(secondaryAddress);
}

// The cast keeps the low eight bits, so 256 would turn into address 0; the range check in
// `readMeter` has to run before this.
std::uint8_t MeterTarget::frameAddress() const {
    return byPrimary ? static_cast<std::uint8_t>(primaryAddress) : kSelectedAddress;
}

// A selection with wildcards can match several meters, so its replies are judged as possibly
// overlapping.
ReplyContext MeterTarget::replyContext() const {
    return byPrimary ? ReplyContext::Single : ReplyContext::Shared;
}

// The list is built on the first call and then shared. The closing message of `readMeterAnyRate`
// spells out the same rates as text, so a change here needs one there.
const std::vector<int>& autoBaudRates() {
    static const std::vector<int> rates = {2400, 9600, 300, 1200, 4800, 19200, 38400};
    return rates;
}

// The line is held by reference and must outlive the master, while the settings are copied. The
// line itself is not touched until a configuring call is made.
BusMaster::BusMaster(line::ByteLine& line, const BusSettings& settings)
    : line_(line), settings_(settings) {}

// `failure_` is written on refusal alone; success leaves an earlier text in place.
bool BusMaster::configureLine() {
    line::LineSettings lineSettings;
    lineSettings.baudRate = settings_.timing.baudRate;
    lineSettings.parity = settings_.timing.parity;
    if (line_.configure(lineSettings)) return true;
    failure_ = line_.lastError().message;
    return false;
}

bool BusMaster::setBaudRate(int baudRate) {
    settings_.timing.baudRate = baudRate;
    return configureLine();
}

BusExchange BusMaster::exchange(const Bytes& request, ReplyContext context, std::stop_token stop) {
    return send(request, context, settings_.timing.repetitions, stop);
}

BusExchange BusMaster::send(const Bytes& request, ReplyContext context, int repetitions,
                            std::stop_token stop) {
    // Counted before sending, so an exchange that fails on the line counts too.
    ++exchanges_;
    BusExchange result =
        exchangeFrame(line_, request, context, settings_.timing, repetitions, stop);
    // Garbage is not a line failure here, so it leaves `failure_` as it was.
    if (result.lineFailed()) failure_ = line::exchangeError(result.status, line_).message;
    // The log also hears of failed exchanges, and runs after `failure_` is set, so a handler can
    // already read the reason.
    if (frameLog_) frameLog_(request, result);
    return result;
}

MeterReadout BusMaster::readMeter(const MeterTarget& target, std::stop_token stop) {
    MeterReadout readout;
    failure_.clear();
    readout.baudRate = settings_.timing.baudRate;
    const int repetitions = settings_.timing.repetitions;
    // Tested before anything is sent, so a bad address costs no bus time and never reaches the
    // narrowing cast in `frameAddress`.
    if (target.byPrimary && !isPrimaryAddress(target.primaryAddress)) {
        readout.status = mbus::ReadOutcome::BadReply;
        readout.message = "a primary address is 0 to 250";
        return readout;
    }
    // SND_NKE resets the meter and its FCB; a selection does the same for the one it names.
    BusExchange opening = send(target.openingFrame(), target.replyContext(), repetitions, stop);
    // This must precede the look at `reply.kind`: after a line failure the reply is still a
    // default one, and garbage would otherwise pass for a collision of meters.
    if (opening.lineFailed() || opening.garbage()) return lineFailed(opening, readout);
    // The status needs no assignment, since a fresh readout already says NoAnswer.
    if (opening.reply.kind == ReplyKind::Silence) {
        readout.message = target.byPrimary ? "no acknowledgement of SND_NKE"
                                           : "no acknowledgement of the selection";
        return readout;
    }
    // At a primary address a wrong answer is a bad reply; after a selection it counts as a
    // collision, since several meters may have matched.
    if (opening.reply.kind != ReplyKind::Ack) {
        readout.status =
            target.byPrimary ? mbus::ReadOutcome::BadReply : mbus::ReadOutcome::Collision;
        readout.message = std::string("the ") + (target.byPrimary ? "reset" : "selection") +
                          " was answered by a " + replyKindName(opening.reply.kind) +
                          " instead of 0xE5";
        return readout;
    }
    TelegramSequence sequence(settings_.maxTelegrams);
    readTelegrams(target, sequence, readout, stop);
    return readout;
}

MeterReadout BusMaster::readFollowingTelegrams(const MeterTarget& target,
                                               const Bytes& firstTelegram, bool firstFcb,
                                               std::stop_token stop) {
    MeterReadout readout;
    failure_.clear();
    readout.baudRate = settings_.timing.baudRate;
    TelegramSequence sequence(settings_.maxTelegrams, firstFcb);
    // The bytes were received elsewhere, so no line error is known and false is passed.
    const BusReply first =
        classifyReply(firstTelegram.data(), firstTelegram.size(), false, target.replyContext());
    if (first.kind != ReplyKind::Frame && first.kind != ReplyKind::MeterError) {
        readout.status = mbus::ReadOutcome::BadReply;
        readout.message =
            std::string("telegram 1 is a ") + replyKindName(first.kind) + ", not a sound reply";
        return readout;
    }
    // Handing the first telegram to `takeTelegram` lets the sequence see it before `readTelegrams`
    // asks for the next FCB.
    if (!takeTelegram(first, target, sequence, readout, 1)) return readout;
    readTelegrams(target, sequence, readout, stop);
    return readout;
}

// Stopped is tested first, then garbage; whatever remains is a broken line. Noise, for example,
// ends as BadReply, a failed write as LineFailed.
MeterReadout& BusMaster::lineFailed(const BusExchange& exchange, MeterReadout& readout) {
    // A line that broke, or one that sends what no reply can be: the same text as a read of
    // the dialog's kind gives for the same fault.
    readout.status = exchange.status == line::ExchangeStatus::Stopped ? mbus::ReadOutcome::Stopped
                     : exchange.garbage()                             ? mbus::ReadOutcome::BadReply
                                          : mbus::ReadOutcome::LineFailed;
    readout.message = line::exchangeError(exchange.status, line_).message;
    return readout;
}

void BusMaster::readTelegrams(const MeterTarget& target, TelegramSequence& sequence,
                              MeterReadout& readout, std::stop_token stop) {
    const int repetitions = settings_.timing.repetitions;
    const ReplyContext context = target.replyContext();
    const std::uint8_t address = target.frameAddress();
    // Separate from the repetitions inside `send`, which cover silence. With 2 repetitions, two
    // damaged replies are asked for again and the third ends the readout.
    int corruptLeft = repetitions;
    bool ackRepeated = false;
    for (;;) {
        // The FCB is read anew on each pass, but the sequence changes in `takeTelegram` alone, so
        // a retry after a damaged reply or a lone acknowledgement repeats the same request.
        BusExchange data = send(reqUd2(address, sequence.fcb()), context, repetitions, stop);
        if (data.lineFailed() || data.garbage()) {
            lineFailed(data, readout);
            return;
        }
        const BusReply& reply = data.reply;
        // Numbered from what the sequence has accepted, so a retry keeps its number.
        const int telegram = static_cast<int>(sequence.telegrams().size()) + 1;
        switch (reply.kind) {
            case ReplyKind::Silence:
                readout.status = mbus::ReadOutcome::NoAnswer;
                readout.message =
                    "no reply to the data request for telegram " + std::to_string(telegram);
                return;
            case ReplyKind::Ack:
                // Some meters acknowledge first and send their data on the next request.
                if (!ackRepeated) {
                    // One acknowledgement is forgiven per telegram. A damaged reply in between
                    // does not renew this, so acknowledgement, damage, acknowledgement ends as
                    // AckOnly.
                    ackRepeated = true;
                    continue;
                }
                readout.status = mbus::ReadOutcome::AckOnly;
                readout.message = "the data request was answered by a lone 0xE5";
                return;
            case ReplyKind::Corrupt:
                // The same FCB asks the meter for the same telegram again.
                if (corruptLeft-- > 0) continue;
                readout.status = mbus::ReadOutcome::BadReply;
                readout.message = "telegram " + std::to_string(telegram) + " arrived damaged";
                return;
            case ReplyKind::Collision:
                readout.status = mbus::ReadOutcome::Collision;
                readout.message = "several meters answered the data request at once";
                return;
            case ReplyKind::Frame:
            case ReplyKind::MeterError:
                // Leaves the switch alone, while the `continue` statements above restart the loop.
                break;
        }
        if (!takeTelegram(reply, target, sequence, readout, telegram)) return;
        // Both allowances start afresh once a telegram is accepted, so faults in a long readout do
        // not add up.
        corruptLeft = repetitions;
        ackRepeated = false;
    }
}

// The order matters: the sender is checked, then the decoding, and only then is anything stored or
// shown to the sequence. A reply that fails either check leaves the readout's telegrams untouched.
bool BusMaster::takeTelegram(const BusReply& reply, const MeterTarget& target,
                             TelegramSequence& sequence, MeterReadout& readout, int telegram) {
    // A reply without a secondary address in its header cannot be compared and passes.
    if (!target.byPrimary && reply.hasSecondary &&
        !fitsMask(reply.secondary, target.secondaryAddress)) {
        readout.status = mbus::ReadOutcome::BadReply;
        readout.message = "the reply came from " + formatSecondaryAddress(reply.secondary) +
                          ", which the selection does not name";
        return false;
    }
    std::string xml;
    if (!mbus::decodeReplyXml(reply.bytes.data(), static_cast<int>(reply.bytes.size()), xml)) {
        readout.status = mbus::ReadOutcome::BadReply;
        readout.message = std::string("telegram ") + std::to_string(telegram) +
                          " does not decode: " + mbus::decoderErrorText();
        return false;
    }
    // The empty list marks the first reply, so this must run before the telegram is pushed. Later
    // telegrams do not change the meter's identity.
    if (readout.telegrams.empty()) {
        readout.hasSecondary = reply.hasSecondary;
        readout.secondary = reply.secondary;
        readout.primaryAddress = reply.address;
    }
    // An error reply is kept for the caller but bypasses the sequence, as nothing can follow it.
    if (reply.kind == ReplyKind::MeterError) {
        readout.telegrams.push_back(reply.bytes);
        readout.xmlDocuments.push_back(xml);
        readout.status = mbus::ReadOutcome::MeterError;
        readout.errorCode = reply.errorCode;
        readout.message = std::string("the meter reports an error: ") +
                          mbus::applicationErrorText(reply.errorCode);
        return false;
    }
    SequenceStep step = sequence.accept(reply.bytes);
    // The repeat is not stored and the readout still counts as Ok. If the reply to request 3 is a
    // repeat, the message names telegram 2.
    if (step == SequenceStep::Repeated) {
        readout.repeatedTelegram = true;
        readout.status = mbus::ReadOutcome::Ok;
        readout.message = "the meter sent telegram " + std::to_string(telegram - 1) +
                          " again (it ignores the FCB); the readout stops there";
        return false;
    }
    readout.telegrams.push_back(reply.bytes);
    readout.xmlDocuments.push_back(xml);
    // Returns with the status still at its default; a later reply or fault sets it.
    if (step == SequenceStep::RequestNext) return true;
    readout.status = mbus::ReadOutcome::Ok;
    if (step == SequenceStep::Limit) {
        readout.cutByLimit = true;
        const int limit = settings_.maxTelegrams;
        readout.message = "more records follow, but the limit of " + std::to_string(limit) +
                          (limit == 1 ? " telegram" : " telegrams") + " is reached";
    }
    return false;
}

MeterReadout BusMaster::readMeterAnyRate(const MeterTarget& target, std::stop_token stop) {
    MeterReadout readout;
    for (int rate : autoBaudRates()) {
        // Set before the line is configured, as both the line settings and the reply windows are
        // taken from it.
        settings_.timing.baudRate = rate;
        if (!configureLine()) {
            // Drops what the previous rate left behind, so a refusal carries no stale message or
            // telegrams.
            readout = {};
            readout.status = mbus::ReadOutcome::LineFailed;
            readout.message = failure_;
            readout.baudRate = rate;
            readout.settingsRefused = true;
            return readout;
        }
        readout = readMeter(target, stop);
        switch (readout.status) {
            case mbus::ReadOutcome::NoAnswer:
            case mbus::ReadOutcome::BadReply:
            case mbus::ReadOutcome::Collision:
                continue;  // a wrong rate hears silence or garbage
            // Besides sound answers this covers Stopped and LineFailed, where trying another rate
            // would not help.
            default:
                return readout;
        }
    }
    // The readout is that of the last rate tried, with its status kept and just the message
    // replaced; line and settings stay at that rate.
    readout.message = "no rate of 2400, 9600, 300, 1200, 4800, 19200, 38400 gave a sound answer";
    return readout;
}

// The returned function refers to this master and to the caller's `halted`, so it must not outlive
// either.
RequestExchange BusMaster::searchExchange(std::stop_token stop, bool& halted) {
    garbledInARow_ = 0;
    return [this, stop, &halted](const Bytes& request, ReplyContext context) {
        if (halted) return BusReply{};  // the rest of a probe after the line gave out
        // Byte 1 is the C field in a short frame but a length in a long one, so a request needs at
        // least two bytes. Selections and SND_NKE mostly meet silence and get the search's own
        // retry count; data requests keep the normal one.
        int repetitions = isSelection(request) || request[1] == kSndNke
                              ? settings_.searchRetries
                              : settings_.timing.repetitions;
        BusExchange exchange = send(request, context, repetitions, stop);
        if (exchange.lineFailed()) {
            halted = true;
            return BusReply{};
        }
        // Meters that collide still acknowledge their selection with one clean 0xE5; a line
        // that gives nothing but garbage has no meters to find.
        switch (exchange.reply.kind) {
            case ReplyKind::Ack:
            case ReplyKind::Frame:
            case ReplyKind::MeterError:
                garbledInARow_ = 0;
                break;
            case ReplyKind::Corrupt:
            case ReplyKind::Collision:
                // Incremented before the comparison, so with a limit of 20 the twentieth garbled
                // answer in a row halts.
                if (++garbledInARow_ >= settings_.maxGarbledInARow) {
                    halted = true;
                    failure_ = line_.description() + ": " + std::to_string(garbledInARow_) +
                               " garbled answers in a row (collisions, damaged frames or "
                               "noise) and no acknowledgement or sound frame between: noise "
                               "on the line or a wrong rate?";
                }
                break;
            // Silence neither adds to the run nor ends it: garbled, silent, garbled counts as two.
            case ReplyKind::Silence:
                break;
        }
        return exchange.reply;
    };
}

SearchResult BusMaster::searchSecondary(const SearchOptions& options,
                                        const SearchProgressHandler& progress,
                                        std::stop_token stop) {
    bool halted = false;
    failure_.clear();
    RequestExchange exchange = searchExchange(stop, halted);
    // The `bus::` prefix is needed because the member of the same name hides the free function.
    return bus::searchSecondary(
        [&](const SecondaryAddress& mask) { return probeSelection(exchange, mask); }, options,
        [&](const SearchProgress& state) {
            // Heard even as the search ends, so the handler learns of every meter it returns.
            const bool goOn = !progress || progress(state);
            // A halt does not interrupt the search by itself; the exchange answers with empty
            // replies until this callback returns false.
            return goOn && !halted && !stop.stop_requested();
        });
}

PrimaryScanResult BusMaster::scanPrimary(const PrimaryProgressHandler& progress,
                                         std::stop_token stop) {
    bool halted = false;
    failure_.clear();
    RequestExchange exchange = searchExchange(stop, halted);
    return bus::scanPrimary([&](int address) { return probePrimary(exchange, address); },
                            [&](const PrimaryProgress& state) {
                                // An empty handler counts as consent. The handler runs before the
                                // other conditions are looked at, so it also hears the state in
                                // which the scan ends.
                                const bool goOn = !progress || progress(state);
                                return goOn && !halted && !stop.stop_requested();
                            });
}

}  // namespace bus
