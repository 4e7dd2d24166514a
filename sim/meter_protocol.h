#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
};

/// The link and application behaviour of a wired meter, without any I/O: feed it the bytes
/// that arrive and send what it answers. It answers frames to its primary address, to 253
/// while selected and to the broadcast address 254 (255 is never answered). SND_NKE and a
/// selection reset its FCB: the next REQ_UD2 brings the first telegram, each one with the FCB
/// toggled the next telegram, one with the FCB unchanged the same telegram again.
class MeterProtocol {
  public:
    MeterProtocol(const Identity& identity, std::vector<unsigned char> reply, FaultMode fault,
                  MeterLink link = {});

    /// Takes received bytes (any chunking) and returns the answers to the frames they
    /// complete, in order. Bytes that form no frame are skipped, as a meter resynchronises
    /// on the next start character.
    std::vector<Transmission> receive(const unsigned char* bytes, std::size_t count);

    bool selected() const { return selected_; }
    const Identity& identity() const { return identity_; }
    int primaryAddress() const { return link_.primaryAddress; }
    /// Data requests answered while selected.
    int dataRequests() const { return dataRequests_; }
    /// Sound frames received, answered or not.
    int framesReceived() const { return framesReceived_; }

  private:
    void answerFrames(std::vector<Transmission>& out);
    void answerShortFrame(const unsigned char* frame, std::vector<Transmission>& out);
    void answerLongFrame(const unsigned char* frame, std::size_t size,
                         std::vector<Transmission>& out);
    void answerDataRequest(bool fcb, std::vector<Transmission>& out);
    /// The telegram for a REQ_UD2 with this FCB, stepping on when it toggled.
    const std::vector<unsigned char>& nextTelegram(bool fcb);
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
};

}  // namespace sim
