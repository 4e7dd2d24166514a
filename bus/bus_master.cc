#include "bus/bus_master.h"

#include "bus/probes.h"
#include "mbus/decode_reply.h"

namespace bus {
namespace {

bool isSelection(const Bytes& request) { return request.size() > 6 && request[6] == kCiSelection; }

}  // namespace

MeterTarget MeterTarget::primary(int address) {
    MeterTarget target;
    target.byPrimary = true;
    target.primaryAddress = address;
    return target;
}

MeterTarget MeterTarget::secondary(const SecondaryAddress& address) {
    MeterTarget target;
    target.secondaryAddress = address;
    return target;
}

const char* readStatusText(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
            return "ok";
        case ReadStatus::NoAnswer:
            return "no answer";
        case ReadStatus::BadReply:
            return "bad reply";
        case ReadStatus::Collision:
            return "collision";
        case ReadStatus::AckOnly:
            return "acknowledgement only";
        case ReadStatus::MeterError:
            return "meter error";
        case ReadStatus::LineFailed:
            return "line failed";
        case ReadStatus::Stopped:
            return "stopped";
    }
    return "";
}

const std::vector<int>& autoBaudRates() {
    static const std::vector<int> rates = {2400, 9600, 300, 1200, 4800, 19200, 38400};
    return rates;
}

BusMaster::BusMaster(line::ByteLine& line, const BusSettings& settings)
    : line_(line), settings_(settings) {}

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
    ++exchanges_;
    BusExchange result =
        exchangeFrame(line_, request, context, settings_.timing, repetitions, stop);
    if (result.lineFailed()) failure_ = line::exchangeError(result.status, line_).message;
    if (frameLog_) frameLog_(request, result);
    return result;
}

MeterReadout BusMaster::readMeter(const MeterTarget& target, std::stop_token stop) {
    MeterReadout readout;
    failure_.clear();
    readout.baudRate = settings_.timing.baudRate;
    const int repetitions = settings_.timing.repetitions;
    // A line that broke, or one that sends what no reply can be: the same text as a read of
    // the dialog's kind gives for the same fault.
    auto lineFailed = [&](const BusExchange& exchange) {
        readout.status = exchange.status == line::ExchangeStatus::Stopped ? ReadStatus::Stopped
                         : exchange.garbage()                             ? ReadStatus::BadReply
                                                                          : ReadStatus::LineFailed;
        readout.message = line::exchangeError(exchange.status, line_).message;
        return readout;
    };
    if (target.byPrimary && !isPrimaryAddress(target.primaryAddress)) {
        readout.status = ReadStatus::BadReply;
        readout.message = "a primary address is 0 to 250";
        return readout;
    }
    const ReplyContext context = target.byPrimary ? ReplyContext::Single : ReplyContext::Shared;
    const auto address =
        static_cast<std::uint8_t>(target.byPrimary ? target.primaryAddress : kSelectedAddress);

    // SND_NKE resets the meter and its FCB; a selection does the same for the one it names.
    BusExchange opening = target.byPrimary ? send(sndNke(address), context, repetitions, stop)
                                           : send(selectionFrame(target.secondaryAddress), context,
                                                  repetitions, stop);
    if (opening.lineFailed() || opening.garbage()) return lineFailed(opening);
    if (opening.reply.kind == ReplyKind::Silence) {
        readout.message = target.byPrimary ? "no acknowledgement of SND_NKE"
                                           : "no acknowledgement of the selection";
        return readout;
    }
    if (opening.reply.kind != ReplyKind::Ack) {
        readout.status = target.byPrimary ? ReadStatus::BadReply : ReadStatus::Collision;
        readout.message = std::string("the ") + (target.byPrimary ? "reset" : "selection") +
                          " was answered by a " + replyKindName(opening.reply.kind) +
                          " instead of 0xE5";
        return readout;
    }

    TelegramSequence sequence(settings_.maxTelegrams);
    int corruptLeft = repetitions;
    bool ackRepeated = false;
    for (;;) {
        BusExchange data = send(reqUd2(address, sequence.fcb()), context, repetitions, stop);
        if (data.lineFailed() || data.garbage()) return lineFailed(data);
        const BusReply& reply = data.reply;
        const int telegram = static_cast<int>(sequence.telegrams().size()) + 1;
        switch (reply.kind) {
            case ReplyKind::Silence:
                readout.status = ReadStatus::NoAnswer;
                readout.message =
                    "no reply to the data request for telegram " + std::to_string(telegram);
                return readout;
            case ReplyKind::Ack:
                // Some meters acknowledge first and send their data on the next request.
                if (!ackRepeated) {
                    ackRepeated = true;
                    continue;
                }
                readout.status = ReadStatus::AckOnly;
                readout.message = "the data request was answered by a lone 0xE5";
                return readout;
            case ReplyKind::Corrupt:
                // The same FCB asks the meter for the same telegram again.
                if (corruptLeft-- > 0) continue;
                readout.status = ReadStatus::BadReply;
                readout.message = "telegram " + std::to_string(telegram) + " arrived damaged";
                return readout;
            case ReplyKind::Collision:
                readout.status = ReadStatus::Collision;
                readout.message = "several meters answered the data request at once";
                return readout;
            case ReplyKind::Frame:
            case ReplyKind::MeterError:
                break;
        }
        if (!target.byPrimary && reply.hasSecondary &&
            !fitsMask(reply.secondary, target.secondaryAddress)) {
            readout.status = ReadStatus::BadReply;
            readout.message = "the reply came from " + formatSecondaryAddress(reply.secondary) +
                              ", which the selection does not name";
            return readout;
        }
        std::string xml;
        if (!mbus::decodeReplyXml(reply.bytes.data(), static_cast<int>(reply.bytes.size()), xml)) {
            readout.status = ReadStatus::BadReply;
            readout.message = std::string("telegram ") + std::to_string(telegram) +
                              " does not decode: " + mbus::decoderErrorText();
            return readout;
        }
        if (readout.telegrams.empty()) {
            readout.hasSecondary = reply.hasSecondary;
            readout.secondary = reply.secondary;
            readout.primaryAddress = reply.address;
        }
        if (reply.kind == ReplyKind::MeterError) {
            readout.telegrams.push_back(reply.bytes);
            readout.xmlDocuments.push_back(xml);
            readout.status = ReadStatus::MeterError;
            readout.errorCode = reply.errorCode;
            readout.message = std::string("the meter reports an error: ") +
                              mbus::applicationErrorText(reply.errorCode);
            return readout;
        }
        SequenceStep step = sequence.accept(reply.bytes);
        if (step == SequenceStep::Repeated) {
            readout.repeatedTelegram = true;
            readout.status = ReadStatus::Ok;
            readout.message = "the meter sent telegram " + std::to_string(telegram - 1) +
                              " again (it ignores the FCB); the readout stops there";
            return readout;
        }
        readout.telegrams.push_back(reply.bytes);
        readout.xmlDocuments.push_back(xml);
        corruptLeft = repetitions;
        ackRepeated = false;
        if (step == SequenceStep::RequestNext) continue;
        readout.status = ReadStatus::Ok;
        if (step == SequenceStep::Limit) {
            readout.cutByLimit = true;
            readout.message = "more records follow, but the limit of " +
                              std::to_string(settings_.maxTelegrams) + " telegrams is reached";
        }
        return readout;
    }
}

MeterReadout BusMaster::readMeterAnyRate(const MeterTarget& target, std::stop_token stop) {
    MeterReadout readout;
    for (int rate : autoBaudRates()) {
        settings_.timing.baudRate = rate;
        if (!configureLine()) {
            readout = {};
            readout.status = ReadStatus::LineFailed;
            readout.message = failure_;
            readout.baudRate = rate;
            readout.settingsRefused = true;
            return readout;
        }
        readout = readMeter(target, stop);
        switch (readout.status) {
            case ReadStatus::NoAnswer:
            case ReadStatus::BadReply:
            case ReadStatus::Collision:
                continue;  // a wrong rate hears silence or garbage
            default:
                return readout;
        }
    }
    readout.message = "no rate of 2400, 9600, 300, 1200, 4800, 19200, 38400 gave a sound answer";
    return readout;
}

RequestExchange BusMaster::searchExchange(std::stop_token stop, bool& halted) {
    garbledInARow_ = 0;
    return [this, stop, &halted](const Bytes& request, ReplyContext context) {
        if (halted) return BusReply{};  // the rest of a probe after the line gave out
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
                if (++garbledInARow_ >= settings_.maxGarbledInARow) {
                    halted = true;
                    failure_ = line_.description() + ": " + std::to_string(garbledInARow_) +
                               " garbled answers in a row (collisions, damaged frames or "
                               "noise) and no acknowledgement or sound frame between: noise "
                               "on the line or a wrong rate?";
                }
                break;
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
    return bus::searchSecondary(
        [&](const SecondaryAddress& mask) { return probeSelection(exchange, mask); }, options,
        [&](const SearchProgress& state) {
            // Heard even as the search ends, so the handler learns of every meter it returns.
            const bool goOn = !progress || progress(state);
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
                                const bool goOn = !progress || progress(state);
                                return goOn && !halted && !stop.stop_requested();
                            });
}

}  // namespace bus
