/*
 * Moves bytes between a TCP socket and two queues, one for decoded input and one for encoded
 * output. Received bytes pass through takeIn into the input queue, which read empties; written
 * bytes pass through encodeOut into the output queue, which flushOut hands to the socket. A
 * derived class changes the protocol by overriding those two hooks. No thread runs behind it, so
 * queued output moves only when a caller writes, reads, counts or purges input.
 */
#include "line/tcp_line.h"

#include <algorithm>
#include <cstdio>

namespace line {
namespace {

// Size of one receive step, not a limit on a pump, which repeats until the socket is empty.
constexpr std::size_t kReceiveChunk = 4096;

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
    // Leftovers of an earlier connection must not be read as input from, or sent to, the new one.
    in_.clear();
    out_.clear();
    peerClosed_ = false;
    LineError error;
    if (!socket_.connect(endpoint_, options_.connectTimeoutMs, name_, error))
        return fail(error.fault, error.message);
    return true;
}

bool TcpLine::configure(const LineSettings&) {
    if (!isOpen()) return fail(LineFault::NotOpen, name_ + " is not connected");
    return true;
}

void TcpLine::takeIn(const unsigned char* bytes, std::size_t count) {
    in_.insert(in_.end(), bytes, bytes + count);
}

void TcpLine::encodeOut(const unsigned char* bytes, std::size_t count,
                        std::vector<unsigned char>& out) {
    out.insert(out.end(), bytes, bytes + count);
}

// True means no error, not an empty queue. With 10 bytes queued and room for 6, the first send
// leaves 4, the next sends 0, and those 4 stay at the front in order.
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

// Skips encodeOut, so the bytes must already be in wire form. They join the end of the queue and
// cannot cut into data that is still waiting.
bool TcpLine::sendRaw(const std::vector<unsigned char>& bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return flushOut();
}

bool TcpLine::pump() {
    if (!isOpen()) return fail(LineFault::NotOpen, name_ + " is not connected");
    if (!flushOut()) return false;
    unsigned char chunk[kReceiveChunk];
    // The flag stops further receives after a close; receive resets it on each call.
    while (!peerClosed_) {
        std::size_t got = 0;
        LineError error;
        if (!socket_.receive(chunk, sizeof chunk, got, peerClosed_, error))
            return fail(error.fault, error.message);
        if (got == 0) break;
        takeIn(chunk, got);
    }
    return true;
}

bool TcpLine::write(const unsigned char* bytes, std::size_t count, std::size_t& written) {
    written = 0;
    if (!isOpen()) return fail(LineFault::NotOpen, name_ + " is not connected");
    if (!flushOut()) return false;
    // Refusing new data here keeps the queue from growing with each write while the peer is slow.
    if (!out_.empty()) return true;  // the earlier bytes still wait for room
    encodeOut(bytes, count, out_);
    // Counts data bytes accepted, not bytes sent: encoding may lengthen them, so a partly sent
    // queue could not be expressed as a share of the input. The caller must not offer them again,
    // even if some remain queued.
    written = count;
    return flushOut();
}

bool TcpLine::bytesWaiting(std::size_t& count) {
    count = 0;
    if (!pump()) return false;
    count = in_.size();
    // The close becomes a failure only when the input queue is empty, so the last bytes remain
    // readable.
    if (count == 0 && peerClosed_) return fail(LineFault::HungUp, name_ + " closed the connection");
    return true;
}

Readiness TcpLine::waitReadable(int timeoutMs) {
    // poll sees only what the kernel holds, so bytes already queued here would be waited for in
    // vain. After a close the answer is also Readable, which leads the caller to the read that
    // reports it.
    if (!in_.empty() || peerClosed_) return Readiness::Readable;
    LineError error;
    Readiness ready = socket_.waitReadable(timeoutMs, error);
    if (ready == Readiness::Failed) fail(error.fault, error.message);
    return ready;
}

bool TcpLine::read(unsigned char* bytes, std::size_t capacity, std::size_t& got) {
    got = 0;
    if (!pump()) return false;
    // With 5 bytes queued and a capacity of 3, 3 are copied and removed, and 2 stay for the next
    // read.
    got = std::min(capacity, in_.size());
    std::copy_n(in_.begin(), got, bytes);
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(got));
    if (got == 0 && peerClosed_) return fail(LineFault::HungUp, name_ + " closed the connection");
    return true;
}

bool TcpLine::purge(PurgeQueue which) {
    if (which == PurgeQueue::Output) return true;
    // Pumping first brings in what the kernel has already received, which would otherwise turn up
    // after the purge.
    if (!pump()) return false;
    in_.clear();
    return true;
}

void TcpLine::close() {
    socket_.close();
    in_.clear();
    out_.clear();
    peerClosed_ = false;
}

}  // namespace line
