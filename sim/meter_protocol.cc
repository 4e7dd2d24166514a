/*
 * Plays one wired M-Bus meter: it buffers received bytes, cuts checked frames out of them and
 * returns the answers as transmissions with pauses. receive() first settles an overdue baud rate
 * change, then answerFrames() passes short and long frames to their handlers, which decide by
 * address whether the frame concerns this meter. Long frames select the meter or carry a write,
 * which takeWrite() applies to the identity, link settings, telegrams and clock. Short frames
 * reset the link or ask for data; answerDataRequest() picks a telegram by the FCB and distorts a
 * copy of it by the fault mode. Selection, FCB position and the pending rate change last between
 * calls, so the order of frames matters.
 */
#include "sim/meter_protocol.h"

#include "mbus/frame_bytes.h"
#include "mbus/hex_bytes.h"
#include "mbus/meter_time.h"
#include "sim/meter_writes.h"
#include "sim/telegram_stamp.h"

namespace sim {
namespace {

using mbus::frame::kAck;

constexpr unsigned char kWrongAck = 0xA2;
constexpr unsigned char kSecondaryAddress = 0xFD;
constexpr unsigned char kSelectSlave = 0x52;
constexpr unsigned char kBroadcastWithReply = 0xFE;
constexpr unsigned char kBroadcastNoReply = 0xFF;
constexpr unsigned char kSndNke = 0x40;
constexpr unsigned char kReqUd2 = 0x5B;
constexpr unsigned char kSndUd = 0x53;
constexpr unsigned char kFcbBit = 0x20;
// The nine bytes of long frame overhead plus the eight address bytes that selectionMatches()
// reads.
constexpr std::size_t kSelectionSize = 17;
constexpr std::size_t kLongFrameOverhead = 9;  // 68 L L 68 C A CI ... CS 16
constexpr std::size_t kBurstSize = 20;
constexpr int kBurstPauseMs = 500;
constexpr std::size_t kOversizeHead = 20;
// Counts the head too: after a head of 20 bytes the second piece has 1080.
constexpr std::size_t kOversizeTotal = 1100;

// Bytes a line may pick up before a frame; none of them is 0x68 or 0xE5.
const std::vector<unsigned char> kNoise = {0x00, 0xFF, 0x3C, 0x10, 0xA5, 0x7E};

// The frame checksum, a sum modulo 256. In a short frame it covers C and A, in a long one C up to
// the last data byte. For 40 05 it is 45; for 5B FE it wraps to 59.
unsigned char sum(const unsigned char* bytes, std::size_t count) {
    unsigned char s = 0;
    for (std::size_t i = 0; i < count; ++i) s = static_cast<unsigned char>(s + bytes[i]);
    return s;
}

// Both arguments must already be reduced to four bits, since the wildcard is compared with 0xF.
bool nibbleMatches(unsigned char selected, unsigned char own) {
    return selected == 0xF || selected == own;
}

void appendHex(std::string& text, unsigned char byte) {
    const char* digits = "0123456789ABCDEF";
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
}

/// A write as the log shows it: "CI 51 01 7A 07".
std::string writeText(unsigned char ci, const unsigned char* data, std::size_t size) {
    std::vector<unsigned char> bytes = {ci};
    bytes.insert(bytes.end(), data, data + size);
    return "CI " + mbus::hexBytesText(bytes);
}

// Counts from midnight on 1 January 2000, so 1440 is the start of 2 January. takeWrite() and
// clockNow() both convert through this origin and must keep sharing it, or a written time would
// come back shifted.
std::chrono::system_clock::time_point timeOfMinutes(std::int64_t minutes) {
    using namespace std::chrono;
    return system_clock::time_point(sys_days(year{2000} / January / 1) +
                                    std::chrono::minutes(minutes));
}

}  // namespace

// The position of a name is its enum value, because parseFaultMode() casts the index. A new mode
// needs its entry here at the same place as in FaultMode.
const std::vector<std::pair<std::string, std::string>>& faultModeNames() {
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"none", "answers like a sound meter"},
        {"silence", "answers nothing at all"},
        {"wrong-ack", "answers the selection with 0xA2 instead of 0xE5"},
        {"noise", "sends noise bytes before the reply frame"},
        {"bursts", "sends the reply in bursts of 20 bytes, 500 ms apart"},
        {"ack-once", "answers the first data request with a lone 0xE5"},
        {"ack-always", "answers every data request with a lone 0xE5"},
        {"bad-checksum", "sends the reply with a wrong checksum"},
        {"oversize", "sends the start of the reply, then a flood past 1024 bytes"},
        {"hang-up", "hangs up the line in the middle of the reply"},
        {"read-only", "acknowledges no write"},
        {"keeps-rate", "acknowledges a baud rate change but keeps its rate"},
    };
    return names;
}

bool parseFaultMode(const std::string& name, FaultMode& mode) {
    const auto& names = faultModeNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].first == name) {
            // "noise" is found at index 3, which is FaultMode::Noise. An unknown name leaves mode
            // untouched.
            mode = static_cast<FaultMode>(i);
            return true;
        }
    }
    return false;
}

// Reads the header at fixed offsets: data starts after 68 L L 68 C A CI, and the 15 bytes required
// make data[7] the last one readable. A reply that is too short or has another CI gives an
// identity with nothing known, which matches every selection. The checksum is not looked at.
Identity identityFromReply(const std::vector<unsigned char>& reply) {
    Identity identity;
    if (reply.size() < 15 || reply[0] != 0x68) return identity;
    const unsigned char* data = reply.data() + 7;
    unsigned char ci = reply[6];
    if (ci != 0x72 && ci != 0x73) return identity;
    for (int i = 0; i < 4; ++i) identity.id[i] = data[i];
    identity.idKnown = true;
    // Maker, version and medium are filled in for CI 0x72 alone; after 0x73 they stay unknown and
    // so act as matching in a selection.
    if (ci == 0x72) {
        identity.manufacturer[0] = data[4];
        identity.manufacturer[1] = data[5];
        identity.version = data[6];
        identity.medium = data[7];
        identity.manufacturerKnown = identity.versionKnown = identity.mediumKnown = true;
    }
    return identity;
}

// Pads to eight digits first, so "1234567" becomes "01234567" and is stored as 67 45 23 01. The
// checks come before the first store, so id is unchanged on failure.
bool parseMeterNumber(const std::string& digits, unsigned char id[4]) {
    if (digits.empty() || digits.size() > 8) return false;
    std::string padded = std::string(8 - digits.size(), '0') + digits;
    for (char c : padded)
        if (c < '0' || c > '9') return false;
    for (int i = 0; i < 4; ++i) {
        // The last two digits are the first byte.
        int high = padded[6 - 2 * i] - '0';
        int low = padded[7 - 2 * i] - '0';
        id[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

// Compares part by part and skips what the meter does not know. The number goes nibble by nibble,
// least significant byte first: FF FF 34 12 selects every known number that starts with 1234.
bool selectionMatches(const Identity& identity, const unsigned char* address) {
    if (identity.idKnown) {
        for (int i = 0; i < 4; ++i) {
            if (!nibbleMatches(address[i] >> 4, identity.id[i] >> 4) ||
                !nibbleMatches(address[i] & 0xF, identity.id[i] & 0xF))
                return false;
        }
    }
    // The maker is a wildcard only when both bytes are FF; a single FF is compared like another
    // value.
    bool anyManufacturer = address[4] == 0xFF && address[5] == 0xFF;
    if (identity.manufacturerKnown && !anyManufacturer &&
        (address[4] != identity.manufacturer[0] || address[5] != identity.manufacturer[1]))
        return false;
    if (identity.versionKnown && address[6] != 0xFF && address[6] != identity.version) return false;
    if (identity.mediumKnown && address[7] != 0xFF && address[7] != identity.medium) return false;
    return true;
}

MeterProtocol::MeterProtocol(const Identity& identity, std::vector<unsigned char> reply,
                             FaultMode fault, MeterLink link)
    : identity_(identity), reply_(std::move(reply)), fault_(fault), link_(std::move(link)) {}

// More than a getter: it undoes a rate change whose waiting time has run out, so reading the rate
// can change it and add a note. At exactly baudConfirmMs the new rate still holds.
int MeterProtocol::baudRate(Clock::time_point now) {
    if (awaitingConfirmation_ &&
        now - changedAt_ > std::chrono::milliseconds(link_.baudConfirmMs)) {
        awaitingConfirmation_ = false;
        // Written before the old rate is restored, because the text names both rates.
        notes_.push_back(secondaryText() + ": back at " + std::to_string(previousBaudRate_) +
                         " baud: nothing came to it at " + std::to_string(link_.baudRate) +
                         " baud within " + std::to_string(link_.baudConfirmMs) + " ms");
        link_.baudRate = previousBaudRate_;
    }
    return link_.baudRate;
}

// The number is stored low byte first and printed from byte 3 down, so 78 56 34 12 reads 12345678.
// The maker bytes keep their stored order.
std::string MeterProtocol::secondaryText() const {
    std::string text;
    for (int i = 3; i >= 0; --i) appendHex(text, identity_.idKnown ? identity_.id[i] : 0xFF);
    for (int i = 0; i < 2; ++i)
        appendHex(text, identity_.manufacturerKnown ? identity_.manufacturer[i] : 0xFF);
    appendHex(text, identity_.versionKnown ? identity_.version : 0xFF);
    appendHex(text, identity_.mediumKnown ? identity_.medium : 0xFF);
    return text;
}

std::string MeterProtocol::describe(Clock::time_point now) {
    std::string text = secondaryText() + " " + std::to_string(link_.primaryAddress) + " " +
                       std::to_string(baudRate(now));
    mbus::MeterTime time{};
    if (clockNow(time)) text += " " + mbus::meterTimeText(time);
    return text;
}

// The swap empties notes_, so a note is handed out once.
std::vector<std::string> MeterProtocol::takeNotes() {
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

// The first telegram decides whether there is a clock, even after a time was written. Until a
// write the time is the telegram's own and stands still; after it the system clock plus
// clockOffset_ is shown in whole minutes.
bool MeterProtocol::clockNow(mbus::MeterTime& time) const {
    if (!telegramClock(reply_, time)) return false;
    if (!clockWritten_) return true;
    using namespace std::chrono;
    const auto shown = system_clock::now() + clockOffset_;
    const auto since = shown - timeOfMinutes(0);
    time = mbus::meterTimeOfMinutes(duration_cast<minutes>(since).count());
    return true;
}

// Must run after link_ and identity_ hold the new values, since it reads them there. A meter
// without a primary address keeps the A field of its first reply (byte 5), so writing just an
// identification does not alter that field.
void MeterProtocol::stampTelegrams() {
    const unsigned char* id = identity_.idKnown ? identity_.id : nullptr;
    const int primary = link_.primaryAddress >= 0 ? link_.primaryAddress
                        : reply_.size() > 5       ? reply_[5]
                                                  : 0;
    stampTelegram(reply_, id, nullptr, primary);
    for (std::vector<unsigned char>& telegram : link_.moreTelegrams)
        stampTelegram(telegram, id, nullptr, primary);
}

// With -1 the next request steps to telegram 0 whatever its FCB, so lastFcb_ needs no reset.
void MeterProtocol::resetLink() { sentTelegram_ = -1; }

// With three telegrams after a reset, FCB 1, 0, 0, 1, 0 brings telegrams 0, 1, 1, 2, 0: the
// repeated 0 is taken as a retry. The reference points into the meter's own storage, so the caller
// copies it before changing bytes.
const std::vector<unsigned char>& MeterProtocol::nextTelegram(bool fcb) {
    int count = 1 + static_cast<int>(link_.moreTelegrams.size());
    if (link_.ignoresFcb) {
        sentTelegram_ = 0;
    } else if (sentTelegram_ < 0 || fcb != lastFcb_) {
        sentTelegram_ = (sentTelegram_ + 1) % count;
    }
    lastFcb_ = fcb;
    return sentTelegram_ == 0 ? reply_ : link_.moreTelegrams[sentTelegram_ - 1];
}

std::vector<Transmission> MeterProtocol::receive(const unsigned char* bytes, std::size_t count,
                                                 Clock::time_point now) {
    baudRate(now);  // a change that waited too long is undone first
    pending_.insert(pending_.end(), bytes, bytes + count);
    std::vector<Transmission> out;
    answerFrames(now, out);
    return out;
}

// Walks through pending_ and stops at a frame start whose end has not arrived, leaving those bytes
// for the next call. A failed check moves on by one byte rather than a whole frame, so a real
// frame inside garbage is still found: 00 10 40 05 45 16 drops the 00 and takes the other five
// bytes.
void MeterProtocol::answerFrames(Clock::time_point now, std::vector<Transmission>& out) {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        const unsigned char* p = pending_.data() + pos;
        std::size_t left = pending_.size() - pos;
        if (p[0] == 0x10) {
            if (left < 5) break;
            if (p[4] == 0x16 && sum(p + 1, 2) == p[3]) {
                // Counted before the address is looked at, so frames for other meters count as
                // well.
                ++framesReceived_;
                answerShortFrame(p, out);
                pos += 5;
                continue;
            }
        } else if (p[0] == 0x68) {
            if (left < 4) break;
            // L counts C, A, CI and the data; the other six bytes are 68 L L 68, the checksum and
            // 16. A selection has L = 11, hence 17 bytes.
            std::size_t size = static_cast<std::size_t>(p[1]) + 6;
            // L of at least 3 guarantees that C, A and CI exist. answerLongFrame() relies on it
            // when it reads frame[6] and subtracts the overhead of nine from the size, which would
            // otherwise wrap around.
            if (p[1] == p[2] && p[3] == 0x68 && p[1] >= 3) {
                if (left < size) break;
                if (p[size - 1] == 0x16 && sum(p + 4, p[1]) == p[size - 2]) {
                    ++framesReceived_;
                    answerLongFrame(p, size, now, out);
                    pos += size;
                    continue;
                }
            }
        }
        ++pos;  // not the start of a sound frame: look for the next start character
    }
    // Erased after the loop because the handlers work on pointers into pending_.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void MeterProtocol::answerShortFrame(const unsigned char* frame, std::vector<Transmission>& out) {
    unsigned char address = frame[2];
    bool own = (link_.primaryAddress >= 0 && address == link_.primaryAddress) ||
               address == kBroadcastWithReply;
    bool toSelected = address == kSecondaryAddress;
    unsigned char control = frame[1];
    // Whatever the control byte, a frame that reaches this meter confirms a new rate, even when
    // the meter then stays silent.
    if (own || (toSelected && selected_)) heardAtOwnRate();
    if (control == kSndNke && (own || toSelected || address == kBroadcastNoReply)) {
        // SND_NKE resets the link; to 253 it also ends the selection, and only the selected
        // meter confirms that. A broadcast to 255 is never answered.
        bool answers = (own || selected_) && address != kBroadcastNoReply;
        resetLink();
        // The answer is decided above, before selected_ is cleared; the other way round the
        // selected meter would not confirm the end of its own selection.
        if (toSelected || address == kBroadcastNoReply) selected_ = false;
        if (answers && fault_ != FaultMode::Silence) out.push_back({{kAck}});
    } else if ((control & ~kFcbBit) == kReqUd2 && (own || (toSelected && selected_))) {
        // The mask lets 0x5B and 0x7B through alike; the bit it removes is passed on to choose the
        // telegram.
        if (fault_ != FaultMode::Silence) answerDataRequest((control & kFcbBit) != 0, out);
    }
}

void MeterProtocol::answerLongFrame(const unsigned char* frame, std::size_t size,
                                    Clock::time_point now, std::vector<Transmission>& out) {
    const unsigned char control = frame[4], address = frame[5], ci = frame[6];
    if ((control & ~kFcbBit) != kSndUd) return;
    if (address == kSecondaryAddress && ci == kSelectSlave) {
        // A selection of another length is ignored and leaves the present selection as it was.
        if (size != kSelectionSize) return;
        // A selection that names another meter deselects this one, which then stays quiet.
        selected_ = selectionMatches(identity_, frame + 7);
        if (!selected_) return;
        heardAtOwnRate();
        // A silent meter has still changed its selected state by now, but keeps its FCB position.
        if (fault_ == FaultMode::Silence) return;
        resetLink();
        out.push_back({{fault_ == FaultMode::WrongAck ? kWrongAck : kAck}});
        return;
    }
    // Unlike in a short frame, 255 counts as own here: the write is carried out, and the
    // acknowledgement is held back at the end.
    const bool own = (link_.primaryAddress >= 0 && address == link_.primaryAddress) ||
                     (address == kSecondaryAddress && selected_) ||
                     address == kBroadcastWithReply || address == kBroadcastNoReply;
    if (!own) return;
    // Has to come before takeWrite(): that call may start a new wait for confirmation, which this
    // would end at once.
    heardAtOwnRate();
    if (fault_ == FaultMode::Silence) return;
    const bool acknowledged = takeWrite(ci, frame + 7, size - kLongFrameOverhead, now);
    if (acknowledged && address != kBroadcastNoReply) out.push_back({{kAck}});
}

// Refuses before it changes anything, so a rejected write leaves just a note. An accepted one may
// set several things, applied in turn below.
bool MeterProtocol::takeWrite(unsigned char ci, const unsigned char* data, std::size_t size,
                              Clock::time_point now) {
    // Built before the identity changes, so the note carries the address the meter had when the
    // write arrived.
    const std::string heard = secondaryText() + ": " + writeText(ci, data, size) + ": ";
    if (fault_ == FaultMode::ReadOnly) {
        notes_.push_back(heard + "not acknowledged: the meter takes no writes");
        return false;
    }
    MeterWrite write;
    std::string why;
    if (!readMeterWrite(ci, data, size, write, why)) {
        notes_.push_back(heard + "not acknowledged: " + why);
        return false;
    }
    std::string done = describeMeterWrite(write);
    if (write.primaryAddress >= 0) link_.primaryAddress = write.primaryAddress;
    if (write.setsIdentification) {
        std::copy(write.identification, write.identification + 4, identity_.id);
        identity_.idKnown = true;
    }
    if (write.primaryAddress >= 0 || write.setsIdentification) stampTelegrams();
    if (write.setsClock) {
        std::int64_t minutes = 0;
        mbus::meterTimeMinutes(write.clock, minutes);
        // Stores a distance, not a time, so the clock runs on: 14:30 written when the system clock
        // has 14:00 gives +30 minutes, and ten minutes later the meter shows 14:40.
        clockOffset_ = timeOfMinutes(minutes) - std::chrono::system_clock::now();
        clockWritten_ = true;
    }
    // Zero means the write sets no rate. Writing the present rate starts no wait, and with
    // baudConfirmMs at 0 a change is final immediately.
    if (write.baudRate != 0) {
        if (fault_ == FaultMode::KeepsRate) {
            done += ", but it keeps " + std::to_string(link_.baudRate) + " baud";
        } else if (write.baudRate != link_.baudRate) {
            previousBaudRate_ = link_.baudRate;
            link_.baudRate = write.baudRate;
            awaitingConfirmation_ = link_.baudConfirmMs > 0;
            changedAt_ = now;
        }
    }
    if (write.reset) resetLink();
    notes_.push_back(heard + "acknowledged: " + done);
    return true;
}

// Works on a copy, so neither the clock stamp nor a fault reaches the stored telegrams. The
// telegram is chosen before the fault applies, so a request answered with a lone 0xE5 still moves
// the FCB position.
void MeterProtocol::answerDataRequest(bool fcb, std::vector<Transmission>& out) {
    ++dataRequests_;
    std::vector<unsigned char> reply = nextTelegram(fcb);
    mbus::MeterTime time{};
    if (clockWritten_ && clockNow(time)) stampClock(reply, time);
    switch (fault_) {
        case FaultMode::AckOnce:
            // dataRequests_ was already raised, so 1 means the first request. A link reset does
            // not clear it, so this happens once in the meter's life.
            if (dataRequests_ == 1) return out.push_back({{kAck}});
            break;
        case FaultMode::AckAlways:
            return out.push_back({{kAck}});
        case FaultMode::Noise:
            reply.insert(reply.begin(), kNoise.begin(), kNoise.end());
            break;
        case FaultMode::Bursts:
            // A reply of 50 bytes leaves as 20, 20 and 10, with pauses of 0, 500 and 500 ms before
            // them.
            for (std::size_t at = 0; at < reply.size(); at += kBurstSize) {
                std::size_t end = std::min(reply.size(), at + kBurstSize);
                out.push_back({{reply.begin() + static_cast<std::ptrdiff_t>(at),
                                reply.begin() + static_cast<std::ptrdiff_t>(end)},
                               at == 0 ? 0 : kBurstPauseMs});
            }
            return;
        case FaultMode::BadChecksum:
            // The checksum is the last byte but one. Adding one makes it wrong in every case, as
            // FF wraps to 00.
            if (reply.size() >= 2) ++reply[reply.size() - 2];
            break;
        case FaultMode::Oversize: {
            std::size_t head = std::min(kOversizeHead, reply.size());
            std::vector<unsigned char> rest(reply.begin() + static_cast<std::ptrdiff_t>(head),
                                            reply.end());
            // Fills up with zeros behind the remaining reply: of 50 bytes, 20 go first, then 30
            // more with 1050 zeros.
            rest.resize(kOversizeTotal - head, 0x00);
            out.push_back({{reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(head)}});
            out.push_back({rest, 200});
            return;
        }
        case FaultMode::HangUp: {
            std::size_t half = reply.size() / 2;
            out.push_back({{reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(half)}});
            // An empty piece that carries only the 200 ms wait and the hang-up, so the first half
            // goes out before the line drops.
            out.push_back({{}, 200, true});
            return;
        }
        // The modes left over act elsewhere: silence is caught before this call, the wrong
        // acknowledgement belongs to the selection, and the other two concern writes. Their data
        // replies go out whole.
        default:
            break;
    }
    out.push_back({reply});
}

}  // namespace sim
