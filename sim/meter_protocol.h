#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "mbus/value_codec.h"

namespace sim {

/// How the simulated meter misbehaves.
enum class FaultMode {
    None,
    Silence,      ///< answers nothing at all
    WrongAck,     ///< answers the selection with 0xA2 instead of 0xE5
    Noise,        ///< sends a few noise bytes before the reply frame
    Bursts,       ///< sends the reply in bursts, with pauses shorter than the time-out
    AckOnce,      ///< answers the first data request with a lone 0xE5
    AckAlways,    ///< answers every data request with a lone 0xE5
    BadChecksum,  ///< sends the reply with its checksum off by one
    Oversize,     ///< sends the start of the reply, then a flood past 1024 bytes
    HangUp,       ///< hangs up the line in the middle of the reply
    ReadOnly,     ///< acknowledges no write
    KeepsRate,    ///< acknowledges a baud rate change but keeps its rate
};

/// The fault modes for --fault as (name, description) pairs, in enum order, None first.
const std::vector<std::pair<std::string, std::string>>& faultModeNames();

/// The fault mode of that name; false when the name is unknown.
bool parseFaultMode(const std::string& name, FaultMode& mode);

/// The secondary address of a meter. A field that is not known matches any selection.
struct Identity {
    unsigned char id[4] = {0, 0, 0, 0};  ///< BCD, least significant byte first
    bool idKnown = false;
    unsigned char manufacturer[2] = {0, 0};
    bool manufacturerKnown = false;
    unsigned char version = 0;
    bool versionKnown = false;
    unsigned char medium = 0;
    bool mediumKnown = false;
};

/// The identity that a reply's header gives: id, manufacturer, version and medium of a
/// variable data structure (CI 0x72), id and medium of a fixed one (CI 0x73), nothing else.
Identity identityFromReply(const std::vector<unsigned char>& reply);

/// Reads one to eight decimal digits as BCD, least significant byte first, with leading
/// zeros; false for anything else.
bool parseMeterNumber(const std::string& digits, unsigned char id[4]);

/// True when the selection's secondary address (8 bytes: id, manufacturer, version, medium)
/// names `identity`: each id nibble 0xF, a manufacturer of FF FF, a version or medium of FF
/// is a wildcard.
bool selectionMatches(const Identity& identity, const unsigned char* address);

/// One piece of an answer on the wire.
struct Transmission {
    std::vector<unsigned char> bytes;
    int pauseBeforeMs = 0;
    bool hangUpAfter = false;
};

/// No primary address: the meter answers only when selected by its secondary address.
constexpr int kNoPrimaryAddress = -1;

/// How a meter takes part in a bus beyond answering its selection with one telegram.
struct MeterLink {
    /// 0 to 250: it also answers SND_NKE and REQ_UD2 to this address.
    int primaryAddress = kNoPrimaryAddress;
    /// Telegrams after the first, sent in turn as the FCB toggles (then the first again).
    std::vector<std::vector<unsigned char>> moreTelegrams;
    /// Sends the first telegram whatever the FCB says.
    bool ignoresFcb = false;
    /// The rate it talks at; a line at another rate is garbage to it.
    int baudRate = 2400;
    /// After a baud rate change, how long it waits for a frame to it at the new rate before it
    /// goes back to the old one, as some makers' meters do; 0: a change holds at once.
    int baudConfirmMs = 0;
};

/// The link and application behaviour of a wired meter, without any I/O: feed it the bytes
/// that arrive and send what it answers. It answers frames to its primary address, to 253
/// while selected and to the broadcast address 254 (255 is never answered). SND_NKE and a
/// selection reset its FCB: the next REQ_UD2 brings the first telegram, each one with the FCB
/// toggled the next telegram, one with the FCB unchanged the same telegram again.
///
/// It takes the writes of a commissioning tool (see `readMeterWrite`) as a real meter does:
/// a new primary address, identification or clock shows in its later replies (the clock runs
/// on from the time written); a new baud rate takes effect once the 0xE5 has gone at the old
/// one. A write it cannot take is not acknowledged. What it did with each write is kept as a
/// note for the simulator's log.
class MeterProtocol {
  public:
    using Clock = std::chrono::steady_clock;

    MeterProtocol(const Identity& identity, std::vector<unsigned char> reply, FaultMode fault,
                  MeterLink link = {});

    /// Takes received bytes (any chunking), heard at `now`, and returns the answers to the
    /// frames they complete, in order. Bytes that form no frame are skipped, as a meter
    /// resynchronises on the next start character.
    std::vector<Transmission> receive(const unsigned char* bytes, std::size_t count,
                                      Clock::time_point now = Clock::now());

    /// The rate it talks at, at `now`: a baud rate change that no frame to it confirmed in
    /// time has been undone by then (with a note).
    int baudRate(Clock::time_point now = Clock::now());
    bool selected() const { return selected_; }
    const Identity& identity() const { return identity_; }
    int primaryAddress() const { return link_.primaryAddress; }
    /// Data requests answered while selected.
    int dataRequests() const { return dataRequests_; }
    /// Sound frames received, answered or not.
    int framesReceived() const { return framesReceived_; }
    /// The 16 hexadecimal characters of its secondary address, FF for a part it does not know.
    std::string secondaryText() const;
    /// Its secondary address, primary address (-1 for none) and rate, and the time its first
    /// telegram shows when it has a clock: "123456782D2C0804 5 2400 2026-12-22T14:30".
    std::string describe(Clock::time_point now = Clock::now());
    /// What it did with the writes heard since the last call, one line each, oldest first.
    std::vector<std::string> takeNotes();

  private:
    void answerFrames(Clock::time_point now, std::vector<Transmission>& out);
    void answerShortFrame(const unsigned char* frame, std::vector<Transmission>& out);
    void answerLongFrame(const unsigned char* frame, std::size_t size, Clock::time_point now,
                         std::vector<Transmission>& out);
    void answerDataRequest(bool fcb, std::vector<Transmission>& out);
    /// Takes a write of `ci` with `data` to it; true when it acknowledges it.
    bool takeWrite(unsigned char ci, const unsigned char* data, std::size_t size,
                   Clock::time_point now);
    /// The telegram for a REQ_UD2 with this FCB, stepping on when it toggled.
    const std::vector<unsigned char>& nextTelegram(bool fcb);
    /// Writes the primary address and identification into every telegram.
    void stampTelegrams();
    /// The time its clock shows now; false when its first telegram has no clock.
    bool clockNow(mbus::MeterTime& time) const;
    /// A frame to it at its rate: a baud rate change waiting to be confirmed holds.
    void heardAtOwnRate() { awaitingConfirmation_ = false; }
    void resetLink();

    Identity identity_;
    std::vector<unsigned char> reply_;
    FaultMode fault_;
    MeterLink link_;
    /// The telegram sent last (0 the first reply, then `moreTelegrams`), -1 after a reset.
    int sentTelegram_ = -1;
    bool lastFcb_ = false;
    std::vector<unsigned char> pending_;
    bool selected_ = false;
    int dataRequests_ = 0;
    int framesReceived_ = 0;
    /// The clock runs this far from the system clock once a time was written.
    bool clockWritten_ = false;
    std::chrono::system_clock::duration clockOffset_{};
    /// A baud rate change since `changedAt_`, from `previousBaudRate_`, that waits for a frame
    /// at the new rate.
    bool awaitingConfirmation_ = false;
    int previousBaudRate_ = 0;
    Clock::time_point changedAt_;
    std::vector<std::string> notes_;
};

}  // namespace sim
