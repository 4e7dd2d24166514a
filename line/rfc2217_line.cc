#include "line/rfc2217_line.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "line/line_text.h"

namespace line {
namespace {

using Client = ComPortClient;

// SET-CONTROL values.
constexpr unsigned char kControlNoFlow = 1;
constexpr unsigned char kControlHardwareFlow = 3;
constexpr unsigned char kControlDtrOff = 9;
constexpr unsigned char kControlRtsOff = 12;

constexpr unsigned char kPurgeReceive = 1;

/// How long an answer to SET-CONTROL is awaited.
constexpr int kControlAnswerMs = 250;
/// A gateway that has repeated requests has settled once it stays this long without
/// repeating more (and without a sub-negotiation left open).
constexpr int kSettleQuietMs = 100;
/// The longest wait between two looks at a stop request.
constexpr int kLongestWaitMs = 50;
/// Past these a gateway is caught in a loop: one that crosses its own offers with ours
/// repeats a handful of requests, and COM port answers are a few bytes each.
constexpr int kMostRepeatedRequests = 256;
constexpr std::size_t kLongestSubnegotiation = 4096;
/// The data kept while the line negotiates: a reply's worth.
constexpr std::size_t kMostDataWhileNegotiating = 1024;

// These are the numbers sent on the wire, and parityName() turns the same numbers back into words
// for the warnings.
unsigned char parityCode(Parity parity) {
    switch (parity) {
        case Parity::None:
            return 1;
        case Parity::Odd:
            return 2;
        case Parity::Even:
            return 3;
        case Parity::Mark:
            return 4;
        case Parity::Space:
            return 5;
    }
    return 0;  // "ask": a value outside the list is not sent as one
}

// The codes do not follow the size: two stop bits are 2 and one and a half are 3. A result of 0
// makes configure() refuse the settings.
unsigned char stopSizeCode(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::One:
            return 1;
        case StopBits::Two:
            return 2;
        case StopBits::OnePointFive:
            return 3;
    }
    return 0;
}

// The parity an RFC 2217 code stands for, in words; the codes 1 to 5 follow `Parity`'s order.
const char* parityCodeName(unsigned char code) {
    if (code < 1 || code > 5) return "unknown";
    return parityName(static_cast<Parity>(code - 1));
}

// The bytes 00 00 25 80 give 0x2580, which is 9600. An empty answer gives 0, and of more than four
// bytes only the last four count.
std::uint32_t readBigEndian(const std::vector<unsigned char>& bytes) {
    std::uint32_t value = 0;
    for (unsigned char b : bytes) value = value << 8 | b;
    return value;
}

}  // namespace

Rfc2217Line::Rfc2217Line(TcpEndpoint endpoint, std::string name, NetworkOptions options)
    : TcpLine(std::move(endpoint), std::move(name), std::move(options)) {}

bool Rfc2217Line::takeIn(const unsigned char* bytes, std::size_t count) {
    std::vector<unsigned char> reply;
    client_.receive(bytes, count, data(), reply);
    if (!reply.empty() && !sendRaw(reply)) return false;
    if (client_.repeatedRequests() > kMostRepeatedRequests ||
        client_.subnegotiationBytes() > kLongestSubnegotiation)
        return failUnsettled();
    return true;
}

bool Rfc2217Line::failUnsettled() {
    return fail(LineFault::Io,
                name_ + " does not settle its Telnet negotiation (" +
                    std::to_string(client_.repeatedRequests()) + " repeated requests" +
                    (client_.inSubnegotiation() ? ", a sub-negotiation without end" : "") +
                    "): is it an RFC 2217 gateway?");
}

void Rfc2217Line::encodeOut(const unsigned char* bytes, std::size_t count,
                            std::vector<unsigned char>& out) {
    client_.encodeData(bytes, count, out);
}

template <typename Done>
bool Rfc2217Line::waitFor(Done done, int timeoutMs) {
    return waitUntil(done, Clock::now() + std::chrono::milliseconds(timeoutMs));
}

template <typename Done>
bool Rfc2217Line::waitUntil(Done done, Clock::time_point deadline) {
    for (;;) {
        if (options_.stop.stop_requested())
            return fail(LineFault::Stopped, "stopped while negotiating with " + name_);
        // Data that arrive meanwhile stay queued for the reader while they are no more than a
        // reply's worth. The line takes no more from the socket while a chunk's worth waits,
        // so the data of a noisy line would hold the gateway's answers back; nothing has been
        // asked of the meters yet, and the bus and the scan drop what came before a request,
        // so past that much they are dropped whole.
        if (data().size() > kMostDataWhileNegotiating) data().clear();
        std::size_t ignored = 0;
        if (!bytesWaiting(ignored)) return false;
        if (done()) return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return true;
        LineError error;
        const int wait = static_cast<int>(std::min<long long>(left.count(), kLongestWaitMs));
        if (socket_.waitReadable(wait, error) == Readiness::Failed)
            return fail(error.fault, error.message);
    }
}

bool Rfc2217Line::settled(Clock::time_point& quietSince, int& repeats) const {
    const auto now = Clock::now();
    if (client_.repeatedRequests() != repeats) {
        repeats = client_.repeatedRequests();
        quietSince = now;
    }
    return !client_.inSubnegotiation() &&
           (repeats == 0 || now - quietSince >= std::chrono::milliseconds(kSettleQuietMs));
}

bool Rfc2217Line::failOpen() {
    close();  // the reason stays in lastError
    return false;
}

bool Rfc2217Line::open() {
    if (isOpen()) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(options_.connectTimeoutMs);
    client_ = ComPortClient();
    if (!TcpLine::open()) return false;
    std::vector<unsigned char> offer;
    client_.offer(offer);
    if (!sendRaw(offer)) return failOpen();
    if (!waitUntil([this] { return client_.comPort() != Client::Agreement::Asked; },
                   std::min(deadline, Clock::now() + std::chrono::milliseconds(
                                                         options_.negotiationTimeoutMs))))
        return failOpen();
    client_.giveUpAsking();
    // A gateway that keeps repeating requests, or never ends a sub-negotiation, is not one
    // to read a meter through.
    auto quietSince = Clock::now();
    int repeats = 0;
    if (!waitUntil([&] { return settled(quietSince, repeats); }, deadline)) return failOpen();
    if (!settled(quietSince, repeats)) {
        failUnsettled();
        return failOpen();
    }
    if (!comPortAgreed()) {
        warn(name_ +
             " does not take the COM port option (RFC 2217); the line settings stay "
             "as the gateway has them, and the line is used as a raw one");
    }
    return true;
}

bool Rfc2217Line::sendCommand(Client::Command code, const std::vector<unsigned char>& value) {
    std::vector<unsigned char> bytes;
    client_.command(code, value, bytes);
    return sendRaw(bytes);
}

bool Rfc2217Line::configure(const LineSettings& settings) {
    if (!isOpen()) return fail(LineFault::NotOpen, name_ + " is not connected");
    if (!comPortAgreed()) return true;
    const unsigned char parity = parityCode(settings.parity);
    const unsigned char stopSize = stopSizeCode(settings.stopBits);
    if (settings.baudRate <= 0 || parity == 0 || stopSize == 0 || settings.dataBits < 5 ||
        settings.dataBits > 8)
        return fail(LineFault::BadSettings,
                    name_ + ": line settings outside what RFC 2217 can say");
    const auto baud = static_cast<std::uint32_t>(settings.baudRate);
    bool sent =
        sendCommand(Client::kSetBaudRate,
                    {static_cast<unsigned char>(baud >> 24), static_cast<unsigned char>(baud >> 16),
                     static_cast<unsigned char>(baud >> 8), static_cast<unsigned char>(baud)}) &&
        sendCommand(Client::kSetDataSize, {static_cast<unsigned char>(settings.dataBits)}) &&
        sendCommand(Client::kSetParity, {parity}) && sendCommand(Client::kSetStopSize, {stopSize});
    if (!sent) return false;
    // The settings first: some gateways take one command at a time.
    auto settingsAnswered = [this] {
        return client_.answered(Client::kSetBaudRate) && client_.answered(Client::kSetDataSize) &&
               client_.answered(Client::kSetParity) && client_.answered(Client::kSetStopSize);
    };
    if (!waitFor(settingsAnswered, options_.negotiationTimeoutMs)) return false;
    if (!settingsAnswered()) {
        warn(name_ + " did not confirm the line settings; going on with them as asked");
    } else {
        const std::uint32_t gotBaud = readBigEndian(client_.answer(Client::kSetBaudRate));
        if (gotBaud != baud)
            warn(name_ + " set " + std::to_string(gotBaud) + " baud instead of " +
                 std::to_string(baud));
        const unsigned char gotParity =
            client_.answer(Client::kSetParity).empty() ? 0 : client_.answer(Client::kSetParity)[0];
        if (gotParity != parity)
            warn(name_ + " set parity " + parityCodeName(gotParity) + " instead of " +
                 parityCodeName(parity));
    }

    // Flow control and the modem lines. Every SET-CONTROL answer has the same code, so they
    // are sent and awaited one by one.
    const unsigned char controls[] = {settings.hardwareFlow ? kControlHardwareFlow : kControlNoFlow,
                                      kControlDtrOff, kControlRtsOff};
    for (unsigned char control : controls) {
        if (control == kControlRtsOff && settings.hardwareFlow) continue;
        if (!sendCommand(Client::kSetControl, {control})) return false;
        // A gateway that has modem lines answers at once; one without them may never answer.
        if (!waitFor([this] { return client_.answered(Client::kSetControl); },
                     std::min(options_.negotiationTimeoutMs, kControlAnswerMs)))
            return false;
        const std::vector<unsigned char>& answer = client_.answer(Client::kSetControl);
        const bool confirmed =
            client_.answered(Client::kSetControl) && answer.size() == 1 && answer[0] == control;
        if (!confirmed) {
            if (!controlWarned_)
                warn(name_ +
                     " does not confirm flow control or DTR/RTS (a port without modem "
                     "lines?); going on without them");
            controlWarned_ = true;
            break;  // it will not answer the others either
        }
    }
    return true;
}

// The gateway is asked to drop its received bytes before the base class purges its side. No answer
// is awaited, and a purge of the output alone sends the gateway nothing.
bool Rfc2217Line::purge(PurgeQueue which) {
    if (comPortAgreed() && which != PurgeQueue::Output &&
        !sendCommand(Client::kPurgeData, {kPurgeReceive}))
        return false;
    return TcpLine::purge(which);
}

}  // namespace line
