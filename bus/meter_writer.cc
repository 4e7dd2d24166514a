#include "bus/meter_writer.h"

#include <chrono>
#include <cstdlib>

#include "mbus/meter_time.h"

namespace bus {
namespace {

using Clock = std::chrono::steady_clock;

bool sound(const MeterReadout& readout) {
    return readout.status == mbus::ReadOutcome::Ok ||
           readout.status == mbus::ReadOutcome::MeterError;
}

std::string targetText(const MeterTarget& target) {
    return target.byPrimary ? "primary address " + std::to_string(target.primaryAddress)
                            : formatSecondaryAddress(target.secondaryAddress);
}

/// `mask` with every wildcard that `known` fills filled.
SecondaryAddress narrowed(SecondaryAddress mask, const SecondaryAddress& known) {
    for (std::size_t i = 0; i < mask.digits.size(); ++i)
        if (mask.digits[i] == kAnyDigit) mask.digits[i] = known.digits[i];
    if (mask.manufacturer == kAnyManufacturer) mask.manufacturer = known.manufacturer;
    if (mask.version == kAnyVersion) mask.version = known.version;
    if (mask.medium == kAnyMedium) mask.medium = known.medium;
    return mask;
}

/// The readout's meter, for messages: its secondary address, or "a meter" when its reply
/// carries none.
std::string meterText(const MeterReadout& readout) {
    return readout.hasSecondary ? formatSecondaryAddress(readout.secondary) : "a meter";
}

std::string readoutText(const MeterReadout& readout) {
    std::string text = mbus::outcomeText(readout.status);
    if (!readout.message.empty()) text += " (" + readout.message + ")";
    return text;
}

/// One write, step by step. Each step returns false once the outcome is settled.
class WriteRun {
  public:
    WriteRun(BusMaster& master, const MeterTarget& target, const MeterWrite& write,
             const WriteOptions& options, std::stop_token stop)
        : master_(master),
          target_(target),
          write_(write),
          options_(options),
          stop_(stop),
          meter_(target) {}

    WriteOutcome run();

  private:
    bool identify();
    bool checkAddressFree();
    bool checkIdentificationFree();
    bool send();
    bool acknowledged(const BusExchange& exchange, const std::string& what);
    /// False, with the outcome settled, when the exchange was stopped or the line failed in it.
    bool heard(const BusExchange& exchange);
    void verifyAt(const MeterTarget& target, const std::string& shows);
    void verifyAddress();
    void verifyRate();
    void verifyClock();
    void verifyIdentification();
    /// The settled outcome of a reading that failed in a way no answer explains.
    bool failedReading(const MeterReadout& readout);
    void remember(const MeterReadout& readout);
    bool settle(WriteStatus status, std::string message) {
        outcome_.status = status;
        outcome_.message = std::move(message);
        return false;
    }

    BusMaster& master_;
    const MeterTarget& target_;
    const MeterWrite& write_;
    const WriteOptions& options_;
    std::stop_token stop_;
    /// The meter as the write addresses it: the target, narrowed by its first reading.
    MeterTarget meter_;
    MeterReadout before_;
    std::uint8_t ci_ = 0;
    Bytes data_;
    WriteOutcome outcome_;
};

void WriteRun::remember(const MeterReadout& readout) {
    outcome_.known = true;
    outcome_.hasSecondary = readout.hasSecondary;
    outcome_.secondary = readout.secondary;
    outcome_.primaryAddress = readout.primaryAddress;
    outcome_.baudRate = readout.baudRate;
}

bool WriteRun::failedReading(const MeterReadout& readout) {
    if (readout.status == mbus::ReadOutcome::Stopped)
        return settle(WriteStatus::Stopped, "stopped");
    if (readout.status == mbus::ReadOutcome::LineFailed)
        return settle(WriteStatus::LineFailed, readout.message);
    return true;
}

bool WriteRun::identify() {
    before_ = master_.readMeter(target_, stop_);
    if (!failedReading(before_)) return false;
    if (before_.status == mbus::ReadOutcome::NoAnswer)
        return settle(WriteStatus::NotAcknowledged,
                      "nothing written: the meter does not answer at " + targetText(target_) +
                          " (" + before_.message + ")");
    if (!sound(before_))
        return settle(WriteStatus::Refused, "nothing written: the reading of " +
                                                targetText(target_) + " gives " +
                                                readoutText(before_));
    remember(before_);
    if (!target_.byPrimary && before_.hasSecondary)
        meter_.secondaryAddress = narrowed(target_.secondaryAddress, before_.secondary);
    return true;
}

bool WriteRun::checkAddressFree() {
    const int address = write_.primaryAddress;
    if (options_.force || (target_.byPrimary && target_.primaryAddress == address) ||
        before_.primaryAddress == address)
        return true;
    const BusExchange reset =
        master_.exchange(sndNke(static_cast<std::uint8_t>(address)), ReplyContext::Shared, stop_);
    if (!heard(reset)) return false;
    if (reset.reply.kind == ReplyKind::Silence) return true;  // nobody there
    const MeterReadout there = master_.readMeter(MeterTarget::primary(address), stop_);
    if (!failedReading(there)) return false;
    const std::string answers =
        sound(there)
            ? meterText(there) + " answers there"
            : "something answers SND_NKE there, and its data request gives " + readoutText(there);
    return settle(WriteStatus::Refused, "nothing written: primary address " +
                                            std::to_string(address) + " is taken: " + answers +
                                            " (--force writes anyway)");
}

bool WriteRun::checkIdentificationFree() {
    const SecondaryAddress current = meter_.byPrimary ? before_.secondary : meter_.secondaryAddress;
    const SecondaryAddress renamed = renamedAddress(current, write_);
    if (options_.force || current.digits == renamed.digits) return true;
    const BusExchange selection =
        master_.exchange(selectionFrame(renamed), ReplyContext::Shared, stop_);
    if (!heard(selection)) return false;
    if (selection.reply.kind == ReplyKind::Silence) return true;  // nobody has it
    std::string answers =
        std::string("its selection is answered by a ") + replyKindName(selection.reply.kind);
    if (selection.reply.kind == ReplyKind::Ack) {
        answers = "a meter answers its selection";
        const BusExchange data =
            master_.exchange(reqUd2(kSelectedAddress, true), ReplyContext::Shared, stop_);
        if (!heard(data)) return false;
        if (data.reply.hasSecondary)
            answers = formatSecondaryAddress(data.reply.secondary) + " answers its selection";
    }
    // The other meter is left unselected, as it was.
    const BusExchange deselect =
        master_.exchange(sndNke(kSelectedAddress), ReplyContext::Shared, stop_);
    if (!heard(deselect)) return false;
    return settle(WriteStatus::Refused, "nothing written: " + formatSecondaryAddress(renamed) +
                                            " is taken: " + answers + " (--force writes anyway)");
}

bool WriteRun::heard(const BusExchange& exchange) {
    if (exchange.status == line::ExchangeStatus::Stopped)
        return settle(WriteStatus::Stopped, "stopped");
    if (exchange.lineFailed() || exchange.garbage())
        return settle(WriteStatus::LineFailed,
                      line::exchangeError(exchange.status, master_.line()).message);
    return true;
}

bool WriteRun::acknowledged(const BusExchange& exchange, const std::string& what) {
    if (!heard(exchange)) return false;
    if (exchange.reply.kind == ReplyKind::Ack) return true;
    if (exchange.reply.kind == ReplyKind::Silence)
        return settle(WriteStatus::NotAcknowledged, "no acknowledgement of " + what);
    return settle(
        WriteStatus::NotAcknowledged,
        what + " was answered by a " + replyKindName(exchange.reply.kind) + " instead of 0xE5");
}

bool WriteRun::send() {
    const std::uint8_t address = meter_.frameAddress();
    const ReplyContext context = meter_.replyContext();
    const BusExchange opening = master_.exchange(meter_.openingFrame(), context, stop_);
    if (!acknowledged(opening,
                      meter_.byPrimary
                          ? "SND_NKE to " + std::to_string(address)
                          : "the selection of " + formatSecondaryAddress(meter_.secondaryAddress)))
        return false;
    // After SND_NKE or a selection the first frame with FCV carries the FCB set.
    const BusExchange written = master_.exchange(sndUd(address, true, ci_, data_), context, stop_);
    if (!heard(written)) return false;
    outcome_.sent = true;
    outcome_.answer = written.reply;
    const std::string what = "the write (" + describeWrite(write_) + ")";
    if (write_.kind != WriteKind::Raw) return acknowledged(written, what);
    // A raw send is done once anything sound answers it; what answered is its result.
    const ReplyKind kind = written.reply.kind;
    if (kind == ReplyKind::Frame || kind == ReplyKind::MeterError)
        return settle(WriteStatus::Verified, what + " was answered with a " + replyKindName(kind));
    if (acknowledged(written, what)) settle(WriteStatus::Verified, what + " was acknowledged");
    return false;
}

void WriteRun::verifyAt(const MeterTarget& target, const std::string& shows) {
    const MeterReadout after = master_.readMeter(target, stop_);
    if (!failedReading(after)) return;
    if (!sound(after)) {
        settle(WriteStatus::NotVerified, "acknowledged, but the reading of " + targetText(target) +
                                             " since gives " + readoutText(after));
        return;
    }
    remember(after);
    settle(WriteStatus::Verified, shows);
}

void WriteRun::verifyAddress() {
    const int address = write_.primaryAddress;
    const MeterReadout after = master_.readMeter(MeterTarget::primary(address), stop_);
    if (!failedReading(after)) return;
    const std::string at = "primary address " + std::to_string(address);
    if (!sound(after)) {
        settle(WriteStatus::NotVerified,
               "acknowledged, but the reading at " + at + " since gives " + readoutText(after));
        return;
    }
    if (before_.hasSecondary &&
        (!after.hasSecondary || !fitsMask(after.secondary, before_.secondary))) {
        settle(WriteStatus::NotVerified, "acknowledged, but " + meterText(after) + " answers at " +
                                             at + ", not " +
                                             formatSecondaryAddress(before_.secondary));
        return;
    }
    remember(after);
    outcome_.primaryAddress = address;
    settle(WriteStatus::Verified, meterText(after) + " answers at " + at + " now");
}

void WriteRun::verifyRate() {
    const int oldRate = master_.settings().timing.baudRate;
    const int newRate = write_.baudRate;
    const std::string oldText = std::to_string(oldRate) + " baud";
    const std::string newText = std::to_string(newRate) + " baud";
    if (!master_.setBaudRate(newRate)) {
        const std::string why = master_.failure();
        master_.setBaudRate(oldRate);
        settle(WriteStatus::NotVerified, "acknowledged, but the line refuses " + newText + " (" +
                                             why + "); it stays at " + oldText);
        return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.confirmWithinMs);
    MeterReadout after;
    do {
        after = master_.readMeter(meter_, stop_);
        if (!failedReading(after)) return;
        if (sound(after)) {
            remember(after);
            settle(WriteStatus::Verified, "the meter answers at " + newText + " now");
            return;
        }
    } while (Clock::now() < deadline);
    // Not confirmed: back to the rate it had, to tell whether it is still there.
    const int ms = options_.confirmWithinMs;
    const std::string within =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    if (!master_.setBaudRate(oldRate)) {
        settle(WriteStatus::LineFailed, master_.failure());
        return;
    }
    const MeterReadout back = master_.readMeter(meter_, stop_);
    if (!failedReading(back)) return;
    std::string message = "acknowledged, but no reading at " + newText + " answered within " +
                          within + " (last: " + readoutText(after) + "); back at " + oldText +
                          " the meter ";
    if (sound(back)) {
        remember(back);
        message += "answers: it did not take the new rate, or went back to it";
    } else {
        message += "does not answer either: it may be at " + newText;
    }
    settle(WriteStatus::NotVerified, message);
}

void WriteRun::verifyClock() {
    const MeterReadout after = master_.readMeter(meter_, stop_);
    if (!failedReading(after)) return;
    if (!sound(after)) {
        settle(WriteStatus::NotVerified,
               "acknowledged, but the reading since gives " + readoutText(after));
        return;
    }
    remember(after);
    const std::string written = mbus::meterTimeText(write_.clock);
    for (const Bytes& telegram : after.telegrams) {
        const std::size_t at = mbus::clockRecordAt(telegram.data(), telegram.size());
        if (at == 0) continue;
        mbus::MeterTime shown{};
        mbus::decodeMeterTime(&shown, telegram.data() + at, 4);
        std::int64_t shownMinutes = 0, writtenMinutes = 0;
        mbus::meterTimeMinutes(write_.clock, writtenMinutes);
        const bool valid = mbus::meterTimeMinutes(shown, shownMinutes);
        // A clock written at the end of a minute may show the next one when it is read.
        if (valid && std::llabs(shownMinutes - writtenMinutes) <= 1) {
            settle(WriteStatus::Verified, "the meter's clock shows " + mbus::meterTimeText(shown));
            return;
        }
        settle(WriteStatus::NotVerified,
               "acknowledged, but the meter's clock shows " +
                   (valid ? mbus::meterTimeText(shown) : std::string("no valid time")) + ", not " +
                   written);
        return;
    }
    settle(WriteStatus::NotVerified,
           "acknowledged, but the reading since shows no date and time (DIF 04 VIF 6D)");
}

void WriteRun::verifyIdentification() {
    const SecondaryAddress renamed =
        renamedAddress(meter_.byPrimary ? before_.secondary : meter_.secondaryAddress, write_);
    const MeterReadout after = master_.readMeter(MeterTarget::secondary(renamed), stop_);
    if (!failedReading(after)) return;
    if (!sound(after)) {
        settle(WriteStatus::NotVerified, "acknowledged, but the selection of " +
                                             formatSecondaryAddress(renamed) + " since gives " +
                                             readoutText(after));
        return;
    }
    remember(after);
    settle(WriteStatus::Verified, "the meter answers as " + meterText(after) + " now");
}

WriteOutcome WriteRun::run() {
    std::string problem;
    if (!writeApplicationData(write_, ci_, data_, problem)) {
        settle(WriteStatus::Refused, "nothing written: " + problem);
        return outcome_;
    }
    if (write_.kind == WriteKind::BaudRate && !master_.lineCarriesSettings()) {
        settle(WriteStatus::Refused,
               "nothing written: the line cannot change its rate (a raw gateway's serial side "
               "keeps its own), so the meter could not be read at the new one; use an rfc2217:// "
               "gateway or a serial port");
        return outcome_;
    }
    if (write_.kind != WriteKind::Raw && !identify()) return outcome_;
    if (write_.kind == WriteKind::PrimaryAddress && !checkAddressFree()) return outcome_;
    if (write_.kind == WriteKind::Identification && !checkIdentificationFree()) return outcome_;
    if (!send()) return outcome_;
    switch (write_.kind) {
        case WriteKind::PrimaryAddress:
            verifyAddress();
            break;
        case WriteKind::BaudRate:
            verifyRate();
            break;
        case WriteKind::Clock:
            verifyClock();
            break;
        case WriteKind::Identification:
            verifyIdentification();
            break;
        case WriteKind::Reset:
            verifyAt(meter_, "the meter answers after its reset");
            break;
        case WriteKind::Raw:
            break;  // settled by the answer
    }
    return outcome_;
}

}  // namespace

const char* writeStatusText(WriteStatus status) {
    switch (status) {
        case WriteStatus::Verified:
            return "verified";
        case WriteStatus::NotAcknowledged:
            return "not acknowledged";
        case WriteStatus::NotVerified:
            return "not verified";
        case WriteStatus::Refused:
            return "refused";
        case WriteStatus::LineFailed:
            return "line failed";
        case WriteStatus::Stopped:
            return "stopped";
    }
    return "";
}

WriteOutcome writeMeter(BusMaster& master, const MeterTarget& target, const MeterWrite& write,
                        const WriteOptions& options, std::stop_token stop) {
    return WriteRun(master, target, write, options, stop).run();
}

}  // namespace bus
