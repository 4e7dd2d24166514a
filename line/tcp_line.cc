/*
 * Keeps two byte queues between the caller and a non-blocking socket. A write encodes into the
 * outgoing queue and sends what the socket will take; reading, counting and purging input go
 * through pump, which first sends leftovers and then takes in at most one chunk. Received bytes
 * pass through the virtual takeIn and written ones through encodeOut, so a derived line can change
 * the wire format and keep the queue handling. No thread works in the background: output left in
 * the queue moves on only during a later call.
 */
#include "line/tcp_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace line {
namespace {

// Serves both as the size of one receive and as the level at which pump stops receiving. With 4095
// bytes waiting one more full chunk may still come in, so a raw line holds at most 8191.
constexpr std::size_t kReceiveChunk = 4096;
/// What may wait to go out: far more than requests and negotiation answers ever need.
constexpr std::size_t kMaxQueuedOut = 64 * 1024;
/// What a purge drops from the socket at most; a line that sends faster keeps the rest.
constexpr int kPurgeChunks = 16;

}  // namespace

TcpLine::TcpLine(TcpEndpoint endpoint, std::string name, NetworkOptions options)
    : endpoint_(std::move(endpoint)), name_(std::move(name)), options_(std::move(options)) {}

TcpLine::~TcpLine() { TcpLine::close(); }

void TcpLine::warn(const std::string& message) const {
    if (options_.warn)
        options_.warn(message);
    else
        std::fprintf(stderr, "duvaro: %s\n", message.c_str());
}

bool TcpLine::open() {
    if (isOpen()) return true;
    clearError();
    in_.clear();
    out_.clear();
    peerClosed_ = false;
    outputStuck_ = false;
    LineError error;
    if (!socket_.connect(endpoint_, options_.connectTimeoutMs, name_, error, options_.stop))
        return fail(error.fault, error.message);
    return true;
}

bool TcpLine::configure(const LineSettings&) {
    if (!isOpen()) return fail(LineFault::NotOpen, name_ + " is not connected");
    return true;
}

bool TcpLine::takeIn(const unsigned char* bytes, std::size_t count) {
    in_.insert(in_.end(), bytes, bytes + count);
    return true;
}

void TcpLine::encodeOut(const unsigned char* bytes, std::size_t count,
                        std::vector<unsigned char>& out) {
    out.insert(out.end(), bytes, bytes + count);
}

// True means no error, not that everything went out; a caller that needs an empty queue has to
// look at out_ itself, as write does.
bool TcpLine::flushOut() {
    while (!out_.empty()) {
        std::size_t sent = 0;
        LineError error;
        if (!socket_.send(out_.data(), out_.size(), sent, error))
            return fail(error.fault, error.message);
        if (sent == 0) return true;  // the socket is full; the rest goes at the next pump
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    return true;
}

bool TcpLine::failStuck() {
    return fail(LineFault::Io, name_ + " takes nothing of what is sent (" +
                                   std::to_string(out_.size()) + " bytes waiting)");
}

bool TcpLine::sendRaw(const std::vector<unsigned char>& bytes) {
    // The bound is tested before anything is added, so a refused message is never queued in part:
    // 65000 bytes waiting plus 600 new ones exceed 65536, and the 600 are left out. The flag then
    // stays set until open or close resets it.
    if (out_.size() + bytes.size() > kMaxQueuedOut) outputStuck_ = true;
    if (outputStuck_) return failStuck();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return flushOut();
}

bool TcpLine::receiveChunk(bool& got) {
    got = false;
    // The socket's receive sets peerClosed_ afresh at each call, so returning here keeps a close
    // once seen from being overwritten.
    if (peerClosed_) return true;
    unsigned char chunk[kReceiveChunk];
    std::size_t count = 0;
    LineError error;
    if (!socket_.receive(chunk, sizeof chunk, count, peerClosed_, error))
        return fail(error.fault, error.message);
    if (count == 0) return true;
    got = true;
    return takeIn(chunk, count);
}

bool TcpLine::pump() {
    if (!isOpen()) return fail(LineFault::NotOpen, name_ + " is not connected");
    if (outputStuck_) return failStuck();
    // Output goes first, ahead of the test on waiting input, so a reader that lags behind does not
    // hold back what is queued to send.
    if (!flushOut()) return false;
    // A peer that sends faster than the reader takes would otherwise keep this call going
    // and what waits growing without end.
    if (in_.size() >= kReceiveChunk) return true;
    bool got = false;
    return receiveChunk(got);
}

bool TcpLine::write(const unsigned char* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    if (!isOpen()) return fail(LineFault::NotOpen, name_ + " is not connected");
    if (!flushOut()) return false;
    // Success with nothing written tells the caller to offer the same bytes again. Data are taken
    // whole or not at all, because the encoded length may differ from count and a part sent could
    // not be expressed in the caller's bytes.
    if (!out_.empty()) return true;  // the earlier bytes still wait for room
    encodeOut(bytes, count, out_);
    // Counts bytes accepted into the queue; some may still be there after the flush below.
    written = count;
    return flushOut();
}

bool TcpLine::bytesWaiting(std::size_t& count) {
    count = 0;
    if (!pump()) return false;
    count = in_.size();
    // The close is reported only once the queue is empty: with 10 bytes left the call succeeds
    // with 10, and fails after they have been read.
    if (count == 0 && peerClosed_) return fail(LineFault::HungUp, name_ + " closed the connection");
    return true;
}

Readiness TcpLine::waitReadable(int timeoutMs) {
    // A closed peer counts as readable, so the caller goes on to read and learns of the hang-up
    // there instead of sitting out the time-out.
    if (!in_.empty() || peerClosed_) return Readiness::Readable;
    LineError error;
    Readiness ready = socket_.waitReadable(timeoutMs, error);
    if (ready == Readiness::Failed) fail(error.fault, error.message);
    return ready;
}

bool TcpLine::read(unsigned char* bytes, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (!pump()) return false;
    got = std::min(capacity, in_.size());
    std::copy_n(in_.begin(), got, bytes);
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(got));
    if (got == 0 && peerClosed_) return fail(LineFault::HungUp, name_ + " closed the connection");
    return true;
}

bool TcpLine::purge(PurgeQueue which) {
    if (which == PurgeQueue::Output) return true;
    if (!pump()) return false;
    in_.clear();
    // Pump may have skipped its receive because enough data waited, so the socket is emptied here
    // too. The chunks still pass through takeIn, which lets a derived line act on whatever else
    // they carry before the data are dropped.
    for (int chunk = 0; chunk < kPurgeChunks; ++chunk) {
        bool got = false;
        if (!receiveChunk(got)) return false;
        in_.clear();
        if (!got) break;
    }
    return true;
}

void TcpLine::close() {
    socket_.close();
    in_.clear();
    out_.clear();
    peerClosed_ = false;
    outputStuck_ = false;
}

}  // namespace line
